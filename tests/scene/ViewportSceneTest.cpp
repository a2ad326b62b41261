// Multirole units: a viewport scene drawn into its own rectangle over the
// frame, a part built from a model object, and the placeholder of moved
// children.
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "core/Handles.h"
#include "core/misc.h"
#include "scene/CA_CameraAdapter.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_Light.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Animator.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Preview.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Ship.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

class ViewportScene : public vltest::GoldenFrameFixture {
 protected:
  // The viewport's rectangle on the 160 x 120 frame.
  static constexpr DWORD kX = 80, kY = 20, kW = 64, kH = 48;

  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    RunSampleScripts();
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
    tree = GameModel(EvalLuaString("mesh.blob.path") + "/asteroid.cm");
    ASSERT_NE(tree, nullptr);
    modelFile = tree->GetFileName();
    part = AddMultiroleFromCM("base", scene, tree, nullptr, 0);
    scene->AddChild(part);
    part->SetVisible(true);
    scene->SetLayerTree(BRU_LAYER_PREVIEW);
  }
  void TearDown() override {
    if (sceneCamera) root->Viewports().SetCamera(viewport, nullptr);
    // The units go before the model whose render objects they draw.
    if (root) ReleaseRootUnits();
    // Every model a test may have loaded (loaded first when it was not).
    if (tree)
      for (const char* name : {"asteroid.cm", "ship.cm", "pilot.cm", "pilot.cma", "exp_decor_antenna.cm",
                               "cargo_pod.cm", "items_scene.cm", "radar_post.cm", "radar.cma"}) {
        std::string file;
        if (GameFile(EvalLuaString("mesh.blob.path") + "/" + name, file) && CMTreeManager().GetCMTree(file))
          CMTreeManager().ReleaseCMTree(file);
      }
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

TEST_F(ViewportScene, FogAndClipPlanesSwitchedOffForAPartAreOnAgainAfterIt) {
  part->SetFog(false);
  part->_Include2(BRUO_PORTALMESH);
  DeviceSetRenderState(D3DRS_FOGENABLE, TRUE);
  DeviceSetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  // The part was drawn; the states it switched off hold their old values.
  const uint8_t* c = img.At(kX + kW / 2, kY + kH / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x20);
  DWORD fog = 0, clip = 0;
  d3dd->GetRenderState(D3DRS_FOGENABLE, &fog);
  d3dd->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
  EXPECT_EQ(fog, static_cast<DWORD>(TRUE));
  EXPECT_EQ(clip, 1u);
  DeviceSetRenderState(D3DRS_FOGENABLE, FALSE);
  DeviceSetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

// A glow of the scene as the sprite renderer draws it.
struct SceneGlow final : ISpriteRender {
  float GetSize() override { return 8; }
  ITextureNode* GetTexture() override { return nullptr; }
  D3DXVECTOR3 GetPosition() override { return D3DXVECTOR3(0, 0, 10); }
  D3DCOLOR GetColor() override { return 0xFFFFFFFF; }
  const D3DXMATRIX& GetMatrix() override { return matrix; }
  void SetDistance(float d) override { distance = d; }
  float GetDistance() override { return distance; }
  int32_t GetRenderMode() override { return 5; }
  D3DXMATRIX matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  float distance = 0;
};

TEST_F(ViewportScene, TheScenesSpritesAreDrawnInItsViewportAndNotInTheNextFrame) {
  SpritesRendererDRClass* sprites = root->SpriteOps() ? root->SpriteOps()->GetSpritesRendererDR() : nullptr;
  ASSERT_NE(sprites, nullptr);
  SceneGlow glow;
  // A sprite listed while the scene is drawn.
  root->SortChilds();
  root->SmartTransform(nullptr);
  root->BeginScene();
  root->RenderScene();
  sprites->AddClient(&glow);
  RenderViewport(scene);
  root->EndScene();
  EXPECT_EQ(sprites->ClientCount(), 0);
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

// A part's key track is looked up in the animation tree it is given, and in
// that tree only; without one, in its model: the radar post's model holds
// the dish's track itself (the dish 32 up), the radar's animation file holds
// another (9 up), the pilot's none of that name.
TEST_F(ViewportScene, APartTakesItsTrackFromTheAnimationTreeGivenAndFromThatTreeOnly) {
  const std::string models = EvalLuaString("mesh.blob.path") + "/";
  CMTreeClass* post = GameModel(models + "radar_post.cm");
  CMTreeClass* radarTracks = GameModel(models + "radar.cma");
  CMTreeClass* pilotTracks = GameModel(models + "pilot.cma");
  ASSERT_TRUE(post && radarTracks && pilotTracks);
  const struct {
    const char* name;
    CMTreeClass* tracks;
    float top;  // the dish's height at its first key; 0: no track
  } cases[] = {{"the radar's animation file", radarTracks, 9},
               {"no animation tree", nullptr, 32},
               {"an animation tree without the dish", pilotTracks, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MultiroleBRUClass* dish = AddMultiroleFromCM("dish", scene, post, c.tracks, 0);
    scene->AddChild(dish);
    SimpleKeyAnimationClass* track = KeyAnimationOf(dish);
    D3DXMATRIX key;
    EXPECT_EQ(track && track->GetMatrix(key) ? key._43 : 0.0f, c.top);
  }
}

// The head preview of the sample pilot, in the viewport scene.
class HeadPreview : public ViewportScene {
 protected:
  void SetUp() override {
    ViewportScene::SetUp();
    if (HasFatalFailure()) return;
    // The scene shows the head alone.
    scene->RemoveChild(part);
    part->MarkForRelease();
    part->SetParent(root);
    root->AddChild(part);
    for (auto& r : vltest::Reports([&] { head = AddHead(scene, "pilot", "vpSelf_Head", viewport, ""); }))
      ADD_FAILURE() << r;
  }
  TBaseRenderUnit* Child(TBaseRenderUnit* unit, const std::string& name) { return unit->FindChildBRU(name); }
  TMorphedAnimatedObjClass* head = nullptr;
};

TEST_F(HeadPreview, TheHeadWearsItsPartsAndTheSceneTakesItsBadgeBackgroundAndLight) {
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Parent(), scene);
  EXPECT_TRUE(head->TestAnimFlags(MAO_PLAYING));
  EXPECT_TRUE(head->_Is2(BRUO_KEEPLIGHTS));
  EXPECT_EQ(head->GetViewport(), viewport);
  // The first eye follows its track; the second, without one, the face.
  TBaseRenderUnit* eye1 = Child(head, "eye1");
  TBaseRenderUnit* eye2 = Child(head, "eye2");
  ASSERT_NE(eye1, nullptr);
  ASSERT_NE(eye2, nullptr);
  EXPECT_NE(eye1->GetKeyAnimation(), nullptr);
  EXPECT_FALSE(eye1->_Is2(BRUO_MORPHPART));
  EXPECT_TRUE(eye2->_Is2(BRUO_MORPHPART));
  EXPECT_TRUE(eye1->_Is(BRU_VISIBLE) && eye1->_Is2(BRUO_KEEPLIGHTS));
  // The headset stands where its vertices are; the antenna at its placeholder.
  TBaseRenderUnit* mic = Child(head, "headset_mic");
  ASSERT_NE(mic, nullptr);
  D3DXMATRIX m;
  mic->GetTransformMatrix(m);
  EXPECT_EQ(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  TBaseRenderUnit* antenna = Child(head, "base");
  ASSERT_NE(antenna, nullptr);
  antenna->GetTransformMatrix(m);
  EXPECT_FLOAT_EQ(m._43, 6.0f);
  EXPECT_TRUE(antenna->_Is2(BRUO_MORPHPART) && antenna->_Is2(BRUO_KEEPLIGHTS));
  // The antenna's tip: a lamp of its model's light and one of its flare.
  int tips = 0;
  for (TBaseRenderUnit* c : *antenna->Children()) tips += c && c->GetName() == "antenna_tip";
  EXPECT_EQ(tips, 2);
  // The scene: the badge of the mesh entry, the background, the cabin light.
  EXPECT_NE(Child(scene, "pilot_badge"), nullptr);
  EXPECT_TRUE(Child(scene, "pilot_badge")->_Is(BRU_VISIBLE));
  ASSERT_NE(Child(scene, "background"), nullptr);
  EXPECT_TRUE(Child(scene, "background")->_Is2(BRUO_KEEPLIGHTS));
  EXPECT_NE(dynamic_cast<TLampClass*>(Child(scene, "cabin_light")), nullptr);
  EXPECT_NE(KeyAnimationOf(head), nullptr);
}

TEST_F(HeadPreview, TheHeadIsDrawnIntoItsViewport) {
  scene->GetLightsComponent()->AddPointLight("front", D3DXVECTOR3(60, 0, 20), 0xFFFFFF, 0xFFFFFF, 1, 0);
  sceneCamera->SetPosAndTarget(D3DXVECTOR3(20, -4, 4), D3DXVECTOR3(0, 0, 1));
  head->Tick(500);
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(Rgb(img, 10, 10), kSceneClearColor & 0xFFFFFF);
  const uint8_t* c = img.At(kX + kW / 2, kY + kH / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x20);
  EXPECT_EQ(vltest::CompareWithGolden("head_preview", img), "");
}

TEST_F(HeadPreview, AFlareTextureIsFoundAgainByItsHandleNeverByAnAddress) {
  const std::string field = "mesh.exp_decor_antenna.flares[1].texture_interface";
  const std::string first = EvalLuaString(field);
  auto* node = ObjectFromHandleText<TextureNodeClass>(first);
  ASSERT_NE(node, nullptr) << first;
  EXPECT_NE(LowerCase(node->GetFileName()).find("glow"), std::string::npos);
  // A second unit of the entry reuses the texture and its handle text.
  auto* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(scene);
  scene->AddChild(unit);
  AddFlaresFromMeshTable(unit, nullptr, "exp_decor_antenna");
  EXPECT_EQ(EvalLuaString(field), first);
  // Text that names no live texture (a stale handle, an address, another
  // object) is never used: the texture is loaded and its handle written.
  for (const std::string& text :
       {std::string("999999"), std::string("$0040A0F0"), std::to_string(HandleRegistry().HandleOf(unit))}) {
    LuaMachine()->RunCommand(field + " = " + LuaQuote(text));
    AddFlaresFromMeshTable(unit, nullptr, "exp_decor_antenna");
    EXPECT_EQ(ObjectFromHandleText<TextureNodeClass>(EvalLuaString(field)), node) << text;
  }
}

TEST_F(HeadPreview, AnItemTurnsBeforeTheItemsSceneWhateverItsSecondKey) {
  TMorphedAnimatedObjClass* item = nullptr;
  for (auto& r : vltest::Reports([&] { item = AddItemModel(scene, "cargo_pod", "vpSelf_Item", viewport, "pilot"); }))
    ADD_FAILURE() << r;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), "vpSelf_Item");
  EXPECT_NE(item->GetModel(), nullptr);
  EXPECT_NE(LowerCase(item->GetCMTree()->GetFileName()).find("items_scene.cm"), std::string::npos);
  EXPECT_EQ(RotatorOf(item)->Mode(), ROT_Z);
  EXPECT_TRUE(item->TestAnimFlags(MAO_PLAYING | MAO_LOOP));
  // Its background comes from the items' scene: a second one in the scene.
  int backgrounds = 0;
  for (TBaseRenderUnit* c : *scene->Children()) backgrounds += c && c->GetName() == "background";
  EXPECT_EQ(backgrounds, 2);
}

TEST_F(ViewportScene, AShipPreviewIsDrawnIntoItsViewportOverThePictureBehind) {
  scene->RemoveChild(part);
  part->MarkForRelease();
  part->SetParent(root);
  root->AddChild(part);
  // The builder reads the environment the ship's materials take.
  UsePlainEnvironment();
  ShipClass* ship = nullptr;
  for (auto& r : vltest::Reports([&] { ship = AddShipPreview(scene, "ship", viewport); })) ADD_FAILURE() << r;
  ASSERT_NE(ship, nullptr);
  vltest::Image img = FrameWithViewport();
  ASSERT_EQ(img.width, kWidth);
  // The preview root keeps the frame behind it; the ship stands in the middle.
  EXPECT_EQ(Rgb(img, kX + 1, kY + 1), kSceneClearColor & 0xFFFFFF);
  int lit = 0;
  for (DWORD y = kY; y < kY + kH; ++y)
    for (DWORD x = kX; x < kX + kW; ++x)
      lit += Rgb(img, static_cast<int>(x), static_cast<int>(y)) != (kSceneClearColor & 0xFFFFFF);
  EXPECT_GT(lit, 100);
  EXPECT_EQ(vltest::CompareWithGolden("ship_preview", img), "");
}

}  // namespace
