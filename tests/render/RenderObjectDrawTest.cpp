// A lit, textured and fogged render object drawn on the GL back end: its
// material from the `materials` table, its fog from the `mesh` table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "render/TextureTestFiles.h"
#include "support/ReportCapture.h"
#include "tests/platform/GLTestDevice.h"

namespace {

// Draws one square through the full render object path on a GL-backed device and judges it by the
// colour of the centre pixel. The tables below supply the material and the fog, SetUp writes the
// texture file that the material names, and the fixture points d3dd and DataRoot at the test's own
// device and folder. A test calls MakeSquare, then SetScene, then DrawAndRead as often as it
// changes something. The numbers are chosen so that texture, light and fog can each be worked out
// by hand.
const char* kTables = R"(
function length(t) if t == nil then return 0 end local n = 0 for _ in pairs(t) do n = n + 1 end return n end
materials = {
  checker = { id = 1, texture_technique = 10, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "000000", emissive_color = "000000", power = 0 },
  lit = { id = 2, texture_technique = 30, diffuse_color = "808080",
          diffuse_map = { name = "green.bmp", mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
}
mesh = { box = { fog = { fogMode = "linear", fogDist = 100, fogColor = "0000FF" } } }
)";

class RenderObjectDrawTest : public vltest::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before dev_ is used.
    if (HasFatalFailure()) return;
    vltest::HaltAtOnceForReports();
    d3dd = dev_;
    // The state cache outlives a single test, so it is reset once d3dd points at the new device.
    StateCacheReset();
    LuaInit();
    LuaMachine()->RunCommand(kTables);
    oldRoot_ = DataRoot;
    // The trailing slash is needed because file names are appended to the root as they are.
    DataRoot = dir_.Path() + "/";
    std::filesystem::create_directories(dir_.File("Textures"));
    std::vector<uint8_t> green;
    for (int i = 0; i < 4; ++i) green.insert(green.end(), {0, 255, 0, 255});
    ASSERT_TRUE(vltest::WriteImage(dir_.File("Textures/green.bmp"), "bmp", 2, 2, green));
  }
  void TearDown() override {
    if (ro_) ro_->Free();
    // The object goes first, then the pending destroys, then the shared buffers and textures. All
    // of it happens while d3dd still points at a live device, which the base TearDown ends.
    DestroyManager().Process();
    BuffersManager().ReleaseAll();
    TextureManager().FreeAll();
    DataRoot = oldRoot_;
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }

  // A square over the whole view at depth 50, facing the viewer, wound for the material's culling.
  void MakeSquare() {
    ro_ = new TRenderObject();
    ro_->Init(D3DPOOL_MANAGED, 0, 0, 0, 0, 0, 0);
    ro_->SetName("box");
    ro_->PrimitiveType = D3DPT_TRIANGLELIST;
    IVertexBuffer* vb = nullptr;
    BuffersManager().GetVB(6, FVF_XYZ_NORMAL_TEX1, D3DPOOL_MANAGED, 0, nullptr, vb);
    ro_->SetVertexBuffer(vb);
    const float xy[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    void* data = nullptr;
    ASSERT_EQ(ro_->LockVertices(data, 0, 6, 0), D3D_OK);
    auto* v = static_cast<TVertexXyzNormalTex1*>(data);
    // Depth 50 is halfway through the 0 to 100 projection. The normal points against the light
    // direction, so the diffuse term is full, and the single texture coordinate is enough because
    // the image is one colour.
    for (int i = 0; i < 6; ++i) v[i] = {xy[i][0], xy[i][1], 50, 0, 0, -1, 0.5f, 0.5f};
    ro_->UnlockVertices();
    ROMaterialClass* m = ro_->AddMaterial();
    m->SetMaterialFromLua("lit", "checker");
    m->SetPrimitiveCount(2);
  }
  void SetScene(bool lit) {
    D3DXMATRIX identity, proj;
    D3DXMatrixOrthoLH(&proj, 2, 2, 0, 100);
    dev_->SetTransform(D3DTS_WORLD, &identity);
    dev_->SetTransform(D3DTS_VIEW, &identity);
    dev_->SetTransform(D3DTS_PROJECTION, &proj);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, lit ? TRUE : FALSE);
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    // With no ambient light the directional light is the only source, so switching it off must
    // turn the square black.
    dev_->SetRenderState(D3DRS_AMBIENT, 0);
  }
  vltest::Rgba DrawAndRead() {
    // The white background differs from the colours the square can take in these tests, so a
    // square that was not drawn cannot pass for a black one.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    dev_->BeginScene();
    ro_->Draw();
    dev_->EndScene();
    return Pixel(kSize / 2, kSize / 2);
  }

  vltest::TempDir dir_;
  std::string oldRoot_;
  TRenderObject* ro_ = nullptr;
};

TEST_F(RenderObjectDrawTest, LitTexturedAndFogged) {
  MakeSquare();
  SetScene(true);
  // Green texture x half-grey lit material.
  EXPECT_RGB(DrawAndRead(), 0, 128, 0);

  IFogOperationsInterface* fog = nullptr;
  ro_->GetFog(fog);
  // The two names select mesh.box.fog in the tables. Half of the surface colour (0, 128, 0) plus
  // half of the fog colour (0, 0, 255) gives about (0, 64, 128).
  fog->FogLoadFromLua("box", "fog");
  // Linear fog from 0 to 100 at depth 50: half the blue fog colour.
  EXPECT_RGB(DrawAndRead(), 0, 64, 128);

  // The restore list switched fog off after the draw.
  DWORD fogEnable = 1;
  // fogEnable starts at 1 so that the check fails if the call writes nothing.
  dev_->GetRenderState(D3DRS_FOGENABLE, &fogEnable);
  EXPECT_EQ(fogEnable, 0u);

  // The fog has to go before the unlit draw, or half of its blue would be mixed into the expected
  // black.
  fog->Remove();
  SetScene(false);  // no light reaches the surface
  EXPECT_RGB(DrawAndRead(), 0, 0, 0);
}

// The flag is set on an otherwise complete and lit square, so the white pixel can only come from
// Draw skipping it.
TEST_F(RenderObjectDrawTest, HiddenObjectLeavesTheBackground) {
  MakeSquare();
  SetScene(true);
  ro_->SetFlags(RO_HIDDEN);
  EXPECT_RGB(DrawAndRead(), 255, 255, 255);
}

}  // namespace
