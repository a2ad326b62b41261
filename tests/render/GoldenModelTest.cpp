// Models loaded from the sample game's model files through the model cache,
// made into render objects with their materials and drawn on the GL back end.
#include "support/TestPaths.h"
#include "render/GoldenFrameFixture.h"

#include <cctype>
#include <cstdlib>

#include "platform/dshow.h"
#include "render/CMParser.h"
#include "render/RE_RenderObject.h"
#include "render/RE_VideoRenderer.h"
#include "render/RE_Viewports.h"
#include "scene/RE_LOD.h"

namespace {

class GoldenModelTest : public vltest::GoldenFrameFixture {
 protected:
  // A model part drawing the named objects of the sample model file.
  MeshClass* Part(const std::string& file, const std::vector<std::string>& objects) {
    auto* unit = TBaseRenderUnit::Create<MeshClass>(root);
    unit->LoadFromCM(DataRoot + file, file, file);
    for (const std::string& o : objects) unit->AddROFromCM(DataRoot + file, o);
    return unit;
  }
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    LuaMachine()->RunScript("Scripts/materials.lua");
    root->hasEnvironment = true;
    D3DCOLORVALUE sun{1.0f, 1.0f, 1.0f, 1.0f};
    root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(0.5f, -0.4f, -0.75f), sun);
    DeviceSetRenderState(D3DRS_AMBIENT, 0x00404040);
  }
};

TEST_F(GoldenModelTest, LoadedModelsAreDrawnLitWithTheirMaterials) {
  const struct {
    const char* golden;
    const char* file;
    std::vector<std::string> objects;
    D3DXVECTOR3 eye;
    int objectCount;
    bool red;  // the red wings' material shows
  } cases[] = {
      {"model_ship", "models/ship.cm", {"hull", "wing_l", "wing_r"}, D3DXVECTOR3(-8, 14, 9), 3, true},
      {"model_asteroid", "models/asteroid.cm", {"asteroid"}, D3DXVECTOR3(-50, -20, 25), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    camera_->SetPosAndTarget(c.eye, D3DXVECTOR3(0, 0, 0));
    MeshClass* unit = Part(c.file, c.objects);
    ASSERT_EQ(unit->RenderObjectCount(), c.objectCount);
    root->AddChild(unit);
    vltest::Image img = Frame();
    ASSERT_EQ(img.width, kWidth);
    EXPECT_EQ(vltest::CompareWithGolden(c.golden, img), "");
    // The model covers the centre, lit above the ambient term; the corner is the clear colour.
    const uint8_t* centre = img.At(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 0x50);
    EXPECT_NEAR(img.At(1, 1)[2], 0x26, 2);
    int red = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) red += img.At(x, y)[0] > img.At(x, y)[1] + 60;
    EXPECT_EQ(red > 0, c.red);
    if (c.red) {
      // The ship's upper hull faces the light: its outside is drawn there, lit (inside-out faces
      // would be culled and leave the dark inner walls showing).
      for (auto [x, y] : {std::pair{78, 56}, std::pair{86, 56}}) {
        const uint8_t* top = img.At(x, y);
        EXPECT_GT(top[0] + top[1] + top[2], 3 * 0x80) << x << "," << y;
      }
    }
    unit->MarkForRelease();
    root->CleanChildLists();
    DestroyManager().Process();
  }
}

TEST_F(GoldenModelTest, TheCachedModelKeepsOneRenderObjectPerObject) {
  camera_->SetPosAndTarget(D3DXVECTOR3(-14, -8, 9), D3DXVECTOR3(0, 0, 0));
  MeshClass* a = Part("models/ship.cm", {"hull"});
  MeshClass* b = Part("models/ship.cm", {"hull"});
  CMTreeClass* tree = CMTreeManager().GetCMTree(vltest::GameDir() + "/data/models/ship.cm");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->RegisteredRenderObjects(), 1u);
  // The hull covers the centre, the corner keeps the clear colour (blue 0x26).
  auto hullShows = [](const vltest::Image& img) {
    const uint8_t* c = img.At(kWidth / 2, kHeight / 2);
    return img.width == kWidth && c[0] + c[1] + c[2] > 3 * 0x50 && std::abs(img.At(1, 1)[2] - 0x26) <= 2;
  };
  root->AddChild(a);
  root->AddChild(b);
  EXPECT_TRUE(hullShows(Frame()));
  // Freeing one unit leaves the shared object to the model: the other still draws it.
  a->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  EXPECT_EQ(tree->RegisteredRenderObjects(), 1u);
  EXPECT_TRUE(hullShows(Frame()));
}

// The sample's screen model shows a clip upright: a clip whose top is white
// and whose bottom is blue, played through the video renderer into the
// texture the screen's material shows, seen face on from the screen's front
// (-x, the picture's top up).
TEST_F(GoldenModelTest, TheScreenModelShowsTheClipUpright) {
  vltest::TempDir dir;
  const std::string clip = dir.File("topbottom.avi");
  ASSERT_TRUE(vltest::WriteTwoBandClip(clip, 32, 24, 12, 0xFAFAFA, 0x1428E6));
  platform::SetVideoClock([] { return 0.0; });
  auto* video = new VideoRendererClass();
  video->Load(clip);
  std::string clipKey = DataRoot + "TEXTURES/CLIP";
  for (char& c : clipKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ITextureNode* node = nullptr;
  ASSERT_TRUE(TextureManager().RE_FindTextureByFileName(clipKey, node));
  node->SetTexture(video->GetTexture());
  // The screen is 16 x 12 about its centre; from 14 units away it fills the
  // middle of the frame.
  camera_->SetPosAndTarget(D3DXVECTOR3(-14, 0, 0), D3DXVECTOR3(0, 0, 0));
  MeshClass* unit = Part("models/screen.cm", {"base"});
  root->AddChild(unit);
  const vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  auto white = [&](int x, int y) {
    const uint8_t* p = img.At(x, y);
    return p[0] > 160 && p[1] > 160 && p[2] > 160;
  };
  auto blue = [&](int x, int y) {
    const uint8_t* p = img.At(x, y);
    return p[2] > 120 && p[0] < 90 && p[1] < 120;
  };
  for (int x : {kWidth / 2 - 20, kWidth / 2, kWidth / 2 + 20}) {
    EXPECT_TRUE(white(x, kHeight / 2 - 15)) << "the top at " << x;
    EXPECT_TRUE(blue(x, kHeight / 2 + 15)) << "the bottom at " << x;
  }
  unit->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  video->Free();
  platform::SetVideoClock(nullptr);
}

}  // namespace
