// The render root's frame on the recording device: scene state, the clear
// and render-to-texture paths, the frame copy with screenshots and capture,
// the clean-up pass after the frame, and the per-frame counters.
#include <unistd.h>

#include <filesystem>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/SettingsRecord.h"
#include "render/RE_Buffers.h"
#include "render/RE_Capture.h"
#include "render/RE_PPEngine.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RE_TextureMan.h"
#include "render/RenderUnitTestFixture.h"
#include "support/TestSupport.h"

namespace rutest {
namespace {

class FrameRootTest : public RenderUnitTest {
 protected:
  // The base SetUp comes first because it provides root, d3dd and log. The 64 x 48 viewport is
  // given to both the device and the root, and the sizes expected in the tests derive from it.
  // Clearing the log last keeps these set-up calls out of the counts.
  void SetUp() override {
    RenderUnitTest::SetUp();
    // Screenshots go to the current folder: a fresh one per test.
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    D3DVIEWPORT9 r{0, 0, 64, 48, 0.0f, 1.0f};
    d3dd->SetViewport(&r);
    root->Viewports().SetRect(0, r);
    log->Clear();
  }
  // The old folder is restored here, before the dir_ member is destroyed, so the process does not
  // stand in a temporary folder that is going away.
  void TearDown() override {
    RenderUnitTest::TearDown();
    BuffersManager().ReleaseAll();
    std::filesystem::current_path(oldDir_);
  }
  // One whole frame in the order the root needs. Tests that call RenderScene or Present alone
  // leave out the rest deliberately.
  void Frame() {
    root->BeginScene();
    root->RenderScene();
    root->EndScene();
    root->Present();
  }
  vltest::TempDir dir_;
  std::filesystem::path oldDir_;
};

// A missing folder counts as 0, because directory_iterator would throw on it. The empty braces
// make the end iterator. Subfolders are counted as entries but not entered.
size_t FilesIn(const std::string& folder) {
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The counts show that a repeated begin or end stops at the root's flag and never reaches the
// device a second time.
TEST_F(FrameRootTest, SceneBeginAndEndAreIdempotent) {
  root->BeginScene();
  root->BeginScene();
  EXPECT_TRUE(root->TestStateFlag(TE_SCENEBEGUN));
  root->EndScene();
  root->EndScene();
  EXPECT_FALSE(root->TestStateFlag(TE_SCENEBEGUN));
  EXPECT_EQ(log->Count("BeginScene"), 1u);
  EXPECT_EQ(log->Count("EndScene"), 1u);
}

TEST_F(FrameRootTest, RenderToTextureSkipsTheColourClearAndShowsTheTextureOnAQuad) {
  struct Case {
    bool toTexture;
    size_t targetClears, targetSwitches, quads;
  };
  for (const Case& c : {Case{false, 1, 0, 0}, Case{true, 0, 2, 1}}) {
    root->EnableRenderToTexture(c.toTexture);
    // Cleared after the switch, so the calls that create the texture are not counted. After the
    // loop the log still holds the texture case alone, which is why the list below has just two
    // target switches.
    log->Clear();
    root->RenderScene();
    // The second argument is the clear flag of Direct3D 9: 1 is the colour target, 2 the depth
    // buffer. Depth is cleared once in both cases; colour only without the texture.
    EXPECT_EQ(log->Count("Clear(0,1,"), c.targetClears) << c.toTexture;
    EXPECT_EQ(log->Count("Clear(0,2,0,1000,"), 1u) << c.toTexture;
    EXPECT_EQ(log->Count("SetRenderTarget"), c.targetSwitches) << c.toTexture;
    // The quad is a screen-quad render object: a strip of two triangles.
    EXPECT_EQ(log->Count("DrawPrimitive(5,0,2)"), c.quads) << c.toTexture;
  }
  // Into the texture first, then back to the device's own target.
  EXPECT_EQ(log->Matching("SetRenderTarget"),
            (std::vector<std::string>{"SetRenderTarget(0,1)", "SetRenderTarget(0,0)"}));
  // The texture is made once, the size of the viewport.
  root->EnableRenderToTexture(false);
  // The log has not been cleared since the texture case began, so a texture created by switching
  // off and on again would show up here.
  root->EnableRenderToTexture(true);
  EXPECT_EQ(log->Count("CreateTexture(64,48,1,"), 0u);
  ASSERT_NE(root->RenderTargetTexture(), nullptr);
}

TEST_F(FrameRootTest, RenderTargetsAreTextureNodesOnTwoScreenQuads) {
  root->EnableRenderToTexture(true);
  ASSERT_NE(root->PostEffectQuad(), nullptr);
  ASSERT_NE(root->SecondQuad(), nullptr);
  struct Case {
    TRenderObject* quad;
    const char* name;
    int32_t technique;
    D3DCOLOR color;
  };
  for (const Case& c : {Case{root->PostEffectQuad(), "renderTarget.avi", 133, 0xFFFFFFFF},
                        Case{root->SecondQuad(), "renderTarget2.avi", 20, 0x80808080}}) {
    ITextureNode* found = nullptr;
    ASSERT_TRUE(TextureManager().RE_FindTextureByFileName(c.name, found)) << c.name;
    ITextureNode* onStage = nullptr;
    // The node found by file name and the one on stage 0 must be the same object, so the quad
    // samples the registered target and not a copy.
    c.quad->GetMaterial(0)->GetStageTexture(0, onStage);
    EXPECT_EQ(onStage, found) << c.name;
    EXPECT_EQ(c.quad->GetMaterial(0)->GetTexturingTechnique(), c.technique) << c.name;
    EXPECT_TRUE(c.quad->TestFlags(RO_SCREENQUAD));
    // Four corners of the viewport, texel centres on pixel centres.
    void* data = nullptr;
    // Vertex 3 is the far corner. Direct3D 9 puts pixel centres on whole coordinates, so the quad
    // is shifted by half a pixel: 64 - 0.5 = 63.5 and 48 - 0.5 = 47.5.
    ASSERT_EQ(c.quad->LockVertices(data, 0, 4, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const TVertexXyzrhwDiffuseSpecularTex1*>(data);
    EXPECT_FLOAT_EQ(v[3].x, 63.5f);
    EXPECT_FLOAT_EQ(v[3].y, 47.5f);
    EXPECT_FLOAT_EQ(v[3].tu, 1.0f);
    EXPECT_EQ(v[0].diffuse, c.color) << c.name;
    c.quad->UnlockVertices();
  }
  // The two nodes must hold different textures, because a pass cannot read the target it is
  // drawing into.
  IDirect3DTexture9* second = nullptr;
  ITextureNode* node = nullptr;
  TextureManager().RE_FindTextureByFileName("renderTarget2.avi", node);
  node->GetTexture(second);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, root->RenderTargetTexture());
}

// Serving the request clears the request flag but not the copy flag. The second frame is therefore
// read back once more and writes no file.
TEST_F(FrameRootTest, ScreenshotIsServedAtTheNextPresentAndTheCopyStaysOn) {
  root->RequestScreenshot();
  Frame();
  ASSERT_NE(root->Capture(), nullptr);
  EXPECT_EQ(FilesIn("screenshots"), 1u);
  EXPECT_FALSE(root->ScreenshotRequested());
  EXPECT_TRUE(root->CopyToTexture());
  // The frame is read back before it is presented, into CPU memory.
  const auto& calls = log->calls;
  // If the read-back were never logged, find would give end(), which is not less than any
  // position, so the comparison would fail as well. The surface is in system memory because
  // GetRenderTargetData requires that of its destination.
  auto copy = std::find(calls.begin(), calls.end(), "GetRenderTargetData()");
  auto present = std::find(calls.begin(), calls.end(), "Present()");
  EXPECT_LT(copy, present);
  EXPECT_EQ(log->Count(platform::CallText("CreateOffscreenPlainSurface", 64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM)), 1u);
  log->Clear();
  Frame();
  EXPECT_EQ(log->Count("GetRenderTargetData"), 1u);
  EXPECT_EQ(FilesIn("screenshots"), 1u);  // no further request, no further file
}

TEST_F(FrameRootTest, CaptureSwitchesTheFrameCopy) {
  root->StopCapture();  // no capture yet: nothing
  EXPECT_FALSE(root->CopyToTexture());
  // Recording switched off by the settings: only the copy switches.
  LuaInit();
  LuaMachine()->RunCommand("ini = { capture_init = \"0\" }");
  root->StartCapture();
  EXPECT_TRUE(root->CopyToTexture());
  ASSERT_NE(root->Capture(), nullptr);
  EXPECT_FALSE(root->Capture()->Recording());
  root->StopCapture();
  EXPECT_FALSE(root->CopyToTexture());
  // The setting is removed again so that it does not reach code that later reads the same Lua
  // state.
  LuaMachine()->RunCommand("ini = nil");
  log->Clear();
  root->Present();
  EXPECT_EQ(log->Count("GetRenderTargetData"), 0u);
}

TEST_F(FrameRootTest, UnitsMarkedDuringTheFrameLeaveTheTreeAfterIt) {
  TestUnit* keep = Unit(root, "keep", BRU_OPAQUE, 1);
  TestUnit* gone = Unit(root, "gone", BRU_OPAQUE, 2);
  // Taken after both units exist, so the final count may differ only by the one marked unit. It is
  // compared after Process, since release and deletion are separate steps.
  const int32_t live = LiveBRUCount();
  gone->MarkForRelease();
  Frame();
  ASSERT_NE(root->Children(), nullptr);
  EXPECT_EQ(*root->Children(), std::vector<TBaseRenderUnit*>{keep});
  EXPECT_TRUE(gone->IsReleased());
  DestroyManager().Process();
  EXPECT_EQ(LiveBRUCount(), live - 1);
}

TEST_F(FrameRootTest, FrameDropsTheSpriteClientsOfTheFrame) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  ASSERT_NE(dr, nullptr);
  // A minimal sprite that stores the distance it is given. It lives on the stack, so a renderer
  // that kept it past the frame would hold a dangling pointer.
  struct Still final : ISpriteRender {
    float GetSize() override { return 1; }
    ITextureNode* GetTexture() override { return nullptr; }
    D3DXVECTOR3 GetPosition() override { return {5, 0, 0}; }
    D3DCOLOR GetColor() override { return 0xFFFFFFFF; }
    const D3DXMATRIX& GetMatrix() override { return m; }
    void SetDistance(float v) override { d = v; }
    float GetDistance() override { return d; }
    int32_t GetRenderMode() override { return 1; }
    D3DXMATRIX m;
    float d = 0;
  } sprite;
  // The same sprite joins two renderers, and one RenderScene must empty both. Clients therefore
  // have to be added anew for each frame.
  dr->AddClient(&sprite);
  root->SpriteOps()->Renderer(kFamilyLamp)->AddClient(&sprite);
  root->RenderScene();
  EXPECT_EQ(dr->ClientCount(), 0);
  EXPECT_EQ(root->SpriteOps()->Renderer(kFamilyLamp)->ClientCount(), 0);
}

TEST_F(FrameRootTest, TimesAndPostProcessSwitch) {
  root->Tick(16.5f);
  root->Tick(20.0f);
  EXPECT_FLOAT_EQ(root->LastFrameTime(), 20.0f);
  EXPECT_FLOAT_EQ(root->TotalTime(), 36.5f);
  // The settings and the failure flag outlive the test, so the old setting is kept and put back at
  // the end.
  const uint8_t saved = Settings().postProcess;
  struct Case {
    uint8_t setting;
    bool failed, enabled;
  };
  // Only when the settings allow it and the effect file loaded.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{1, false, true}}) {
    // Switched off before each row, so that an enabled state can only come from the call in that
    // row.
    PostProcessManager().Disable();
    Settings().postProcess = c.setting;
    PostProcessFailed() = c.failed;
    root->SetPostProcessEnabled(true);
    EXPECT_EQ(root->PostProcessEnabled(), c.enabled) << int(c.setting) << c.failed;
  }
  PostProcessManager().Disable();
  PostProcessFailed() = false;
  Settings().postProcess = saved;
}

}  // namespace
}  // namespace rutest
