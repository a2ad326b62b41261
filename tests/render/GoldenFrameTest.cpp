// Whole frames through the render root on the GL back end compared with
// reference images.
#include "support/TestPaths.h"
#include <SDL.h>

#include <filesystem>

#include "render/GoldenFrameFixture.h"
#include "render/RE_Capture.h"
#include "render/RE_PPEngine.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"

namespace {

using GoldenFrameTest = vltest::GoldenFrameFixture;

TEST_F(GoldenFrameTest, SampleSceneOfLitModelsAndSprites) {
  BuildSampleScene(root);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("sample_scene", img), "");
  // The corner shows the clear colour; the centre is the lit ship.
  EXPECT_NEAR(img.At(1, 1)[2], 0x26, 2);
  const uint8_t* c = img.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x30);
  // The beacon, drawn through its vertex shader above and left of the ship:
  // its orange and its blue tips.
  int orange = 0, blue = 0;
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = kWidth / 4; x < kWidth / 2; ++x) {
      const uint8_t* p = img.At(x, y);
      orange += p[0] > 0xE0 && p[1] > 0x90 && p[2] < 0x80;
      blue += p[2] > 0xE0 && p[1] > 0x90 && p[0] < 0x80;
    }
  EXPECT_GT(orange, 4);
  EXPECT_GT(blue, 4);
}

// A glowing sprite that draws itself straight at the camera.
class Dot final : public ISpriteRender {
 public:
  Dot(float x, D3DCOLOR color, float size) : pos_(x, 0, 0), color_(color), size_(size) {}
  float GetSize() override { return size_; }
  ITextureNode* GetTexture() override { return tex; }
  D3DXVECTOR3 GetPosition() override { return pos_; }
  D3DCOLOR GetColor() override { return color_; }
  const D3DXMATRIX& GetMatrix() override { return matrix; }
  void SetDistance(float d) override { distance_ = d; }
  float GetDistance() override { return distance_; }
  int32_t GetRenderMode() override { return 4; }
  ITextureNode* tex = nullptr;
  D3DXMATRIX matrix;

 private:
  D3DXVECTOR3 pos_;
  D3DCOLOR color_;
  float size_;
  float distance_ = 0;
};

TEST_F(GoldenFrameTest, SpriteBatchIsDrawnBackToFront) {
  root->hasEnvironment = true;
  camera_->SetPosAndTarget(D3DXVECTOR3(-50, 0, 0), D3DXVECTOR3(0, 0, 0));
  IDirect3DTexture9* white = MakeCheckerTexture(8, 0xE0FFFFFF, 0xE0FFFFFF);
  ITextureNode* node = nullptr;
  TextureManager().AddTexture("white", white, node);
  white->Release();
  // Three overlapping half-transparent squares, given nearest first; they
  // are placed facing the camera (looking along +x, up +z).
  Dot dots[3] = {{-10, 0xFFFF2020, 6}, {0, 0xFF20FF20, 9}, {10, 0xFF2020FF, 12}};
  for (int i = 0; i < 3; ++i) {
    dots[i].tex = node;
    D3DXMATRIX& m = dots[i].matrix;
    m = D3DXMATRIX(0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, dots[i].GetPosition().x, 3.0f * (i - 1), 2.0f * (i - 1), 1);
  }
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  ASSERT_NE(dr, nullptr);
  // The clients come while the frame is drawn: a unit of the opaque pass adds them.
  struct Adder : TBaseRenderUnit {
    VL_BRU_CLASS(Adder)
    void RenderSelf() override {
      for (Dot* d : list) EngineRoot()->SpriteOps()->GetSpritesRendererDR()->AddClient(d);
    }
    std::vector<Dot*> list;
  };
  auto* adder = TBaseRenderUnit::Create<Adder>(root);
  adder->_Include(BRU_OPAQUE);
  adder->list = {&dots[0], &dots[1], &dots[2]};
  root->AddChild(adder);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("sprites_depth", img), "");
  // The screen centre is covered by all three: the nearest (red) is on top.
  const uint8_t* c = img.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(c[0], c[1]);
  EXPECT_GT(c[0], c[2]);
}

// With render to texture the scene does not clear the target: a background
// unit does it, as the sky will.
void AddSky(TBaseRenderUnit* root) {
  struct Sky : TBaseRenderUnit {
    VL_BRU_CLASS(Sky)
    void RenderSelf() override { EngineRoot()->ClearTarget(kSceneClearColor); }
  };
  auto* sky = TBaseRenderUnit::Create<Sky>(root);
  sky->_Include(BRU_OPAQUE);
  sky->SetLayer(BRU_LAYER_BACKGROUND);
  root->AddChild(sky);
}

TEST_F(GoldenFrameTest, RenderToTextureShowsTheSameFrameThroughItsQuad) {
  AddSky(root);
  BuildSampleScene(root);
  root->EnableRenderToTexture(true);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("sample_scene", img), "");
}

TEST_F(GoldenFrameTest, AScreenshotOfTheSampleSceneIsABmpFileThatOpens) {
  vltest::TempDir dir;
  const auto oldDir = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  BuildSampleScene(root);
  root->RequestScreenshot();
  vltest::Image frame = Frame();
  std::filesystem::current_path(oldDir);
  ASSERT_TRUE(std::filesystem::exists(dir.File("screenshots")));
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("screenshots"))) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("Veloran_", 0), 0u);
  SDL_Surface* s = SDL_LoadBMP(files[0].c_str());
  ASSERT_NE(s, nullptr) << SDL_GetError();
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(s);
  ASSERT_EQ(rgb->w, kWidth);
  ASSERT_EQ(rgb->h, kHeight);
  // The file holds the presented frame: the clear colour in the corner, the ship in the middle.
  for (auto [x, y] : {std::pair{1, 1}, std::pair{kWidth / 2, kHeight / 2}}) {
    const uint8_t* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 3;
    EXPECT_EQ(p[0], frame.At(x, y)[0]) << x << "," << y;
    EXPECT_EQ(p[1], frame.At(x, y)[1]) << x << "," << y;
    EXPECT_EQ(p[2], frame.At(x, y)[2]) << x << "," << y;
  }
  SDL_FreeSurface(rgb);
}

TEST_F(GoldenFrameTest, PostEffectModesPickTheQuadsShader) {
  // The shaders are the sample game's, read from its folder.
  const auto oldDir = std::filesystem::current_path();
  std::filesystem::current_path(vltest::GameDir());
  ShadersManager() = new ShadersManagerClass(d3dd, &PixelShaderClass::New);
  auto* controller = new PostEffectControllerClass();
  controller->Init(root);
  root->SetPostEffectController(controller);
  AddSky(root);
  BuildSampleScene(root);
  struct Case {
    const char* mode;
    bool toTexture;
    const char* shader;
    bool grey;
  };
  const Case cases[] = {
      {"grayscale", true, kPostShaderGrayscale, true},
      {"Grayscale", true, kPostShaderSimple, false},  // names count their case
      {"simple", true, kPostShaderSimple, false},
      {"none", false, kPostShaderSimple, false},      // the shader stays as it was
  };
  for (const Case& c : cases) {
    controller->SetMode(c.mode);
    EXPECT_EQ(root->RenderToTexture(), c.toTexture) << c.mode;
    EXPECT_EQ(controller->ShaderFile(), c.shader) << c.mode;
    vltest::Image img = Frame();
    ASSERT_EQ(img.width, kWidth);
    // The clear colour (13, 26, 38) is blue-green; in grey its channels meet.
    const uint8_t* corner = img.At(1, 1);
    if (c.grey) {
      EXPECT_NEAR(corner[0], corner[2], 1) << c.mode;
      EXPECT_NEAR(corner[1], 23, 2) << c.mode;  // 0.299 x 13 + 0.587 x 26 + 0.114 x 38
    } else {
      EXPECT_EQ(vltest::CompareWithGolden("sample_scene", img), "") << c.mode;
    }
  }
  root->SetPostEffectController(nullptr);
  controller->Free();
  // The quad lets go of the manager's shader before the manager goes.
  root->PostEffectQuad()->GetMaterial(0)->SetShaderObject(nullptr);
  delete ShadersManager();
  ShadersManager() = nullptr;
  std::filesystem::current_path(oldDir);
}

}  // namespace
