// Multirole units: a viewport scene drawn into its own rectangle over the
// frame, a part built from a model object, and the placeholder of moved
// children.
#include <gtest/gtest.h>

#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_Light.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_Multirole.h"
#include "script/RE_LUA.h"
#include "support/TestSupport.h"

namespace {

class ViewportScene : public vltest::GoldenFrameFixture {
 protected:
  // The viewport's rectangle on the 160 x 120 frame.
  static constexpr DWORD kX = 80, kY = 20, kW = 64, kH = 48;

  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
    root->hasEnvironment = true;
    // The scene's camera looks at the origin from the side.
    sceneCamera = new CameraClass();
    sceneCamera->SetFOV(60);
    sceneCamera->SetViewportSize(kW, kH);
    sceneCamera->SetPosAndTarget(D3DXVECTOR3(0, -80, 30), D3DXVECTOR3(0, 0, 10));
    const D3DVIEWPORT9 rect{kX, kY, kW, kH, 0.0f, 1.0f};
    viewport = root->Viewports().AddViewport(&rect, sceneCamera);
    scene = TBaseRenderUnit::Create<MultiroleBRUClass>(root);
    root->AddChild(scene);
    InitViewportScene(scene, viewport, 0);
    scene->SetLightsComponent(LightClass::Init(scene));
    scene->GetLightsComponent()->AddPointLight("scenelight", D3DXVECTOR3(0, -60, 30), 0xFFFFFF, 0xFFFFFF, 1, 0);
    modelFile = EvalLuaString("mesh.blob.path") + "/asteroid.cm";
    tree = CMTreeManager().GetCMTree(modelFile);
    ASSERT_NE(tree, nullptr);
    part = AddMultiroleFromCM("base", scene, tree, nullptr, 0);
    scene->AddChild(part);
    part->SetVisible(true);
    scene->SetLayerTree(BRU_LAYER_PREVIEW);
  }
  void TearDown() override {
    if (sceneCamera) root->Viewports().SetCamera(viewport, nullptr);
    // The units go before the model whose render objects they draw.
    if (root && root->Children())
      for (TBaseRenderUnit* c : *root->Children())
        if (c) c->MarkForRelease();
    if (root) root->CleanChildLists();
    DestroyManager().Process();
    if (tree) CMTreeManager().ReleaseCMTree(modelFile);
    GoldenFrameFixture::TearDown();
    if (sceneCamera) sceneCamera->Free();
  }

  // The frame, then the viewport scene drawn over it.
  vltest::Image FrameWithViewport() {
    root->SortChilds();
    root->SmartTransform(nullptr);
    root->EnableCopyRenderDataToTexture(true);
    root->BeginScene();
    root->RenderScene();
    RenderViewport(scene);
    root->EndScene();
    root->Present();
    DestroyManager().Process();
    return root->FrameCopy() ? vltest::ImageFromSurface(root->FrameCopy()) : vltest::Image{};
  }
  static uint32_t Rgb(const vltest::Image& img, int x, int y) {
    const uint8_t* p = img.At(x, y);
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }

  CameraClass* sceneCamera = nullptr;
  int32_t viewport = 0;
  MultiroleBRUClass* scene = nullptr;
  MultiroleBRUClass* part = nullptr;
  CMTreeClass* tree = nullptr;
  std::string modelFile;
};

TEST_F(ViewportScene, TheSceneIsDrawnIntoItsRectangleOnly) {
  EXPECT_TRUE(scene->_Is(BRU_VIEWPORTSCENE | BRU_MULTIROLE));
  EXPECT_FLOAT_EQ(scene->GetSortValue(), 1000000.0f);
  EXPECT_EQ(part->GetLayer(), BRU_LAYER_PREVIEW);
  EXPECT_TRUE(part->_Is(BRU_VIEWPORTRESET));
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  // Outside the rectangle the frame's own clear colour; inside it black
  // behind the lit model.
  EXPECT_EQ(Rgb(img, 10, 10), kSceneClearColor & 0xFFFFFF);
  EXPECT_EQ(Rgb(img, kX + 1, kY + 1), 0u);
  const uint8_t* c = img.At(kX + kW / 2, kY + kH / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x20);
  EXPECT_EQ(vltest::CompareWithGolden("viewport_scene", img), "");
  // The main frame never lists the preview layer.
  root->EnableCopyRenderDataToTexture(true);
  vltest::Image plain = Frame();
  EXPECT_EQ(Rgb(plain, kX + kW / 2, kY + kH / 2), kSceneClearColor & 0xFFFFFF);
}

TEST_F(ViewportScene, AViewportRootKeepsThePictureBehindIt) {
  scene->_Include2(BRUO_VIEWPORTROOT);
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(Rgb(img, kX + 1, kY + 1), kSceneClearColor & 0xFFFFFF);
  const uint8_t* c = img.At(kX + kW / 2, kY + kH / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x20);
}

TEST_F(ViewportScene, APartWithoutItsOwnDrawingFlagShowsOnlyItsChildren) {
  // The model moves to a child; the part itself draws nothing.
  MultiroleBRUClass* child = AddMultiroleFromCM("base", part, tree, nullptr, 0);
  part->AddChild(child);
  child->SetVisible(true);
  child->SetLayer(BRU_LAYER_PREVIEW);
  child->SetPosition(D3DXVECTOR3(0, 0, 30));
  part->_Exclude(BRU_VIEWPORTRESET);
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(Rgb(img, kX + kW / 2, kY + kH / 2 + 10), 0u) << "the part's own model";
  int lit = 0;
  for (DWORD y = kY; y < kY + kH / 2; ++y)
    for (DWORD x = kX; x < kX + kW; ++x) lit += Rgb(img, static_cast<int>(x), static_cast<int>(y)) != 0;
  EXPECT_GT(lit, 20) << "the child above it";
}

TEST_F(ViewportScene, ACopyKeepsAmbientAndFogAndThePlaceholderIsAMultiroleUnit) {
  scene->SetAmbientColor(0xFF204060);
  scene->SetFog(false);
  auto* copy = dynamic_cast<MultiroleBRUClass*>(scene->CreateCopy(scene->GetClass(), root));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetAmbientColor(), 0xFF204060u);
  EXPECT_TRUE(copy->NoFog());
  root->AddChild(copy);
  copy->MarkForRelease();
  scene->RemoveChild(part);
  const TBaseRenderUnit* null = scene->Children()->front();
  EXPECT_NE(dynamic_cast<const MultiroleBRUClass*>(null), nullptr);
  EXPECT_EQ(null->GetName(), "null");
  EXPECT_TRUE(null->_Is(BRU_MARKEDFORRELEASE));
  part->MarkForRelease();
  part->SetParent(root);
  root->AddChild(part);
}

}  // namespace
