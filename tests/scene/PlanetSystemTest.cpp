// The sample planet system: its sky, generated stars, sun and planets, drawn
// behind the scene from a fixed camera, and the rules of star generation and
// planet spin.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

#include "core/RE_Pause.h"
#include "core/misc.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "platform/d3d9types.h"
#include "render/CMTestModel.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_Buffers.h"
#include "render/RE_Fog.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Dust.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Lensflare.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Stars.h"
#include "scene/SceneTestFixture.h"
#include "scene/WE_Location.h"
#include "support/TestSupport.h"
#include "tests/core/LogTestSupport.h"

namespace {

class PlanetSystem : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    CreateGameRoot();
    CreateGameLists();
  }
  void TearDown() override {
    ReleaseSamplePlanetSystem();
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    GoldenFrameFixture::TearDown();
  }
  // The sample system with its stars made again from a fixed seed.
  TEnvironmentClass* Build() {
    BuildSamplePlanetSystem(root);
    TEnvironmentClass* env = RE_GetEnvironment();
    if (!env) return nullptr;
    Stars(env)->Generate(7, Stars(env)->RenderObjectCount() ? SkyTexture() : "");
    return env;
  }
  static TStarsClass* Stars(TEnvironmentClass* env) {
    TBaseRenderUnit* s = env->FindChildBRU("stars");
    return dynamic_cast<TStarsClass*>(s);
  }
  static std::string SkyTexture() { return DataRoot + "Textures/space/space_sky.bmp"; }
  // The planet placed by the environment model's object of that name.
  static PlanetClass* Planet(TEnvironmentClass* env, const std::string& place) {
    for (PlanetClass* p : Planets(env))
      if (p->MaxName() == place) return p;
    return nullptr;
  }
  static std::vector<PlanetClass*> Planets(TEnvironmentClass* env) {
    std::vector<PlanetClass*> out;
    for (TBaseRenderUnit* u : *env->Children())
      if (auto* p = dynamic_cast<PlanetClass*>(u)) out.push_back(p);
    return out;
  }
};

TEST_F(PlanetSystem, SampleSystemIsDrawnBehindTheSceneFromAFixedCamera) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->GetName(), "Environment");
  EXPECT_EQ(env->GetSkyLuaMeshName(), "sample_sky");
  ASSERT_EQ(env->Set().suns->size(), 1u);
  EXPECT_EQ(Planets(env).size(), 2u);
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 25, 18), D3DXVECTOR3(0, 0, 0));
  // One tick of no time: the sun's flare starts dark (its own test shows it come up).
  root->MakeTicks(0);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("planet_system", img), "");
  // No pixel shows the plain clear colour: the sky covers the background.
  int clear = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) clear += img.At(x, y)[0] == 0x0D && img.At(x, y)[1] == 0x1A && img.At(x, y)[2] == 0x26;
  EXPECT_EQ(clear, 0);
}

}  // namespace
namespace {

TEST_F(PlanetSystem, SmallStarsFallIntoTheirClassesByTheDraw) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  TStarsClass* stars = Stars(env);
  ASSERT_NE(stars->ROStars(), nullptr);
  EXPECT_EQ(stars->SmallStarCount(), 1500);  // mesh.sample_sky.Stars.maxstars
  EXPECT_EQ(stars->BigStarCount(), 80);
  stars->Generate(11, "");
  const StarCounts& c = stars->Counts();
  // Draws of 0..20: 20 is class 0, 18-19 class 1, 0-15 class 2, and 16-17
  // repeat the last class, so the classes settle at 1/19, 2/19 and 16/19.
  const struct {
    int32_t count;
    double share;
  } cases[] = {{c.smallByClass[0], 1.0 / 19}, {c.smallByClass[1], 2.0 / 19}, {c.smallByClass[2], 16.0 / 19}};
  for (const auto& k : cases) EXPECT_NEAR(k.count / 1500.0, k.share, 0.03) << k.count;
  EXPECT_EQ(c.smallByClass[0] + c.smallByClass[1] + c.smallByClass[2], 1500);
  // Big stars: class 0 only for a draw of 20.
  EXPECT_EQ(c.bigByClass[0] + c.bigByClass[1], 80);
  EXPECT_LT(c.bigByClass[0], 15);
  // Without a map nothing is rejected.
  EXPECT_EQ(c.rejected, 0);
  EXPECT_EQ(c.missing, 0);
}

TEST_F(PlanetSystem, TheBigStarsTextureIsLoadedUncompressed) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  ASSERT_NE(Stars(env)->ROBigStars(), nullptr);
  ITextureNode* tex = nullptr;
  Stars(env)->ROBigStars()->GetMaterial(0)->GetStageTexture(0, tex);
  ASSERT_NE(tex, nullptr);
  EXPECT_NE(LowerCase(tex->GetPath()).find("stars/skystar"), std::string::npos) << tex->GetPath();
  // Block compression would keep four grey levels a 4 x 4 block of its gradient.
  EXPECT_EQ(tex->GetLevelDesc().Format, D3DFMT_A8R8G8B8);
}

TEST_F(PlanetSystem, ADarkDensityMapEndsGenerationWithTheStarsLeftOut) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  TStarsClass* stars = Stars(env);
  vltest::TempDir dir;
  vltest::Image black;
  black.width = black.height = 8;
  black.rgb.assign(8 * 8 * 3, 0);
  ASSERT_TRUE(vltest::WriteBmp(dir.File("dark_alpha.bmp"), black));
  // The map is read beside the sky texture; every candidate falls on black.
  stars->Generate(3, dir.File("dark.bmp"));
  const StarCounts& c = stars->Counts();
  EXPECT_EQ(c.missing, 1500 + 80);
  EXPECT_EQ(c.rejected, int64_t(1500 + 80) * TStarsClass::kTriesPerStar);
  EXPECT_EQ(stars->ROStars()->GetMaterial(0)->GetPrimitiveCount(), 0);
  // The sample's own map thins the stars but leaves none out.
  stars->Generate(3, SkyTexture());
  EXPECT_GT(stars->Counts().rejected, 0);
  EXPECT_EQ(stars->Counts().missing, 0);
}

TEST_F(PlanetSystem, PlanetsTurnByTheirRateAndStandStillWhilePaused) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  PlanetClass* red = Planet(env, "planet_red");
  ASSERT_NE(red, nullptr);
  AtmosphereClass* a = red->Atmosphere();
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->Phase(), 0.0f);
  // spacemodel.red.rps = 0.01: 0.01 turns a second, after 5 s a twentieth of a turn.
  red->Tick(5000);
  EXPECT_NEAR(a->Phase(), 0.05f * 6.2831853f, 1e-5);
  const struct {
    float phase, rate, ms, expected;
  } cases[] = {{0, 1, 250, 1.5707963f},            // a quarter turn in a quarter second
               {7.0f, 0, 0, 7.0f - 6.2831853f},   // above 2 pi
               {-0.5f, 0, 0, -0.5f + 6.2831853f},  // below 0
               {6.0f, 1, 100, 6.0f + 0.62831853f - 6.2831853f}};
  for (const auto& c : cases) {
    a->SetPhase(c.phase);
    a->SetTurnRate(c.rate);
    a->Rotate(c.ms);
    EXPECT_NEAR(a->Phase(), c.expected, 1e-5) << c.phase << " " << c.ms;
  }
  // The spin turns about the local x axis.
  D3DXVECTOR3 y(0, 1, 0), out;
  D3DXVec3TransformNormal(&out, &y, &a->GetSpinMatrix());
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, std::cos(a->Phase()), 1e-5);
  // Paused: the phase keeps.
  RenderPauseClass* savedPause = RenderPause();
  struct Paused : RenderPauseClass {
    bool IsPaused() override { return true; }
  } paused;
  RenderPause() = &paused;
  const float before = a->Phase();
  a->SetTurnRate(1);
  red->Tick(500);
  RenderPause() = savedPause;
  EXPECT_FLOAT_EQ(a->Phase(), before);
}

TEST_F(PlanetSystem, PlanetScreenDiscDecidesWhetherItIsDrawn) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  PlanetClass* red = Planet(env, "planet_red");
  ASSERT_NE(red, nullptr);
  root->SmartTransform(nullptr);
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 25, 18), D3DXVECTOR3(0, 0, 0));
  camera_->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
  // The red planet (50000, -5000, -12000) lies ahead, left of the middle.
  EXPECT_TRUE(red->IsInView());
  D3DXVECTOR3 s;
  red->GetScreenPosition(s);
  EXPECT_GT(s.x, 0);
  EXPECT_LT(s.x, 512);
  EXPECT_GT(red->GetScreenDepth(), 0);
  // Looking away: its centre is behind the camera.
  camera_->SetPosAndTarget(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-50000, 5000, 12000));
  EXPECT_FALSE(red->IsInView());
  // Inside twice its scaled world radius: visible, depth 9999.
  camera_->SetPosAndTarget(D3DXVECTOR3(50000, -5000, -4000), D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(red->IsInView());
  EXPECT_EQ(red->GetScreenDepth(), 9999);
}

}  // namespace
namespace {

TEST_F(PlanetSystem, ANewEnvironmentMarksTheOldOneDeadUntilTheCleanUp) {
  TEnvironmentClass* first = Build();
  ASSERT_NE(first, nullptr);
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  TEnvironmentClass* second = system->CreateEnvironment(DataRoot + "models/space/sample_system.cm");
  ASSERT_NE(first, second);
  EXPECT_EQ(first->GetName(), "Environment_DEAD");
  EXPECT_TRUE(first->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_EQ(root->FindChildBRU("Environment"), second);
  EXPECT_EQ(RE_GetEnvironment(), second);
  EXPECT_EQ(second->GetLayer(), BRU_LAYER_BACKGROUND);
  // The sun list and the light view follow the new environment.
  ASSERT_NE(RE_GetEnvironmentView(), nullptr);
  EXPECT_EQ(RE_GetEnvironmentView()->suns.size(), 1u);
  EXPECT_EQ(RE_GetEnvironmentView()->ambient, 0xFF606070u);  // the model's scene colour
  // The clean-up pass takes the dead one out.
  root->CleanChildLists();
  DestroyManager().Process();
  EXPECT_EQ(root->FindChildBRU("Environment_DEAD"), nullptr);
  // Without a planet system there is no current environment.
  Env()->SetPlanetSystem(nullptr);
  EXPECT_EQ(RE_GetEnvironment(), nullptr);
  EXPECT_EQ(RE_GetEnvironmentSet(), nullptr);
  EXPECT_EQ(RE_GetEnvironmentView(), nullptr);
  Env()->SetPlanetSystem(system);
}

}  // namespace
namespace {

TEST_F(PlanetSystem, DustStreaksGrowWithTheCameraSpeed) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  DustClass* dust = env->Dust();
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(root->FindChildBRU("dust"), dust);
  EXPECT_FLOAT_EQ(dust->DustLen(), 15.0f);  // mesh.sample_sky.DustParticles
  EXPECT_EQ(dust->BaseColor(), 0xFFB0A890u);
  // The camera flies along x; each tick is 10 ms.
  const struct {
    float step, ms, streak;
  } cases[] = {{1, 10, 1.5f},    // 0.1 units per ms, times DustLen
               {4, 10, 6.0f},    // four times as fast: four times as long
               {0, 10, 0.0f},    // standing still
               {50, 200, 0.0f}}; // after a long frame no streaks show
  float x = 0;
  camera_->SetPosAndTarget(D3DXVECTOR3(x, 0, 0), D3DXVECTOR3(x + 100, 0, 0));
  dust->Tick(10);
  for (const auto& c : cases) {
    x += c.step;
    camera_->SetPosAndTarget(D3DXVECTOR3(x, 0, 0), D3DXVECTOR3(x + 100, 0, 0));
    camera_->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
    dust->Tick(c.ms);
    EXPECT_NEAR(dust->StreakLength(), c.streak, 1e-4) << c.step << " " << c.ms;
  }
  // Two lines for each point between the inner and outer radius.
  EXPECT_GT(dust->LineCount(), 0);
  EXPECT_LE(dust->LineCount(), 2 * 5000);
  EXPECT_EQ(dust->LineCount() % 2, 0);
  // The dust goes with its environment.
  RE_SetDustMode(false);
  EXPECT_FALSE(dust->_Is(BRU_VISIBLE));
  RE_SetDustMode(true);
  EXPECT_TRUE(dust->_Is(BRU_VISIBLE));
}

// The eight cells gather round the grid point nearest the camera; a camera
// half way between two points goes to the even one.
TEST_F(PlanetSystem, DustCellsRoundHalvesToTheEvenNeighbour) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  DustClass* dust = env->Dust();
  ASSERT_NE(dust, nullptr);
  // Cells of 500 (outer radius 250).
  const struct {
    float x, z;
    std::array<int32_t, 3> cell;
  } cases[] = {{250, -250, {0, 0, 0}},   // both halves go to 0
               {-750, 750, {-2, 0, 2}},  // -1.5 and 1.5 go to -2 and 2
               {1250, 1249, {2, 0, 2}},  // 2.5 goes to 2; just under it too
               {1251, 0, {3, 0, 0}}};    // just over 2.5
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    camera_->SetPosAndTarget(D3DXVECTOR3(c.x, 0, c.z), D3DXVECTOR3(c.x + 100, 0, c.z));
    camera_->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
    dust->Tick(10);
    EXPECT_EQ(dust->CameraCell(), c.cell);
  }
}

}  // namespace
namespace {

// The brightest pixel sum in a square around a point of the image.
int Brightest(const vltest::Image& img, int cx, int cy, int half) {
  int best = 0;
  for (int y = std::max(0, cy - half); y < std::min(img.height, cy + half); ++y)
    for (int x = std::max(0, cx - half); x < std::min(img.width, cx + half); ++x)
      best = std::max(best, img.At(x, y)[0] + img.At(x, y)[1] + img.At(x, y)[2]);
  return best;
}

TEST_F(PlanetSystem, TheSunsFlareFadesInAndFadesOutBehindAPlanet) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  auto* flare = dynamic_cast<LensflareClass*>(root->FindChildBRU("Lensflare"));
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->Sun(), (*env->Set().suns)[0]);
  ASSERT_EQ(flare->Children()->size(), 5u);  // fx.SUNLIGHT_1.lens
  auto* first = static_cast<LensClass*>((*flare->Children())[0]);
  EXPECT_FLOAT_EQ(first->Size(), 300.0f);  // 600 x RelativeSize 0.5
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 25, 18), D3DXVECTOR3(0, 0, 0));
  // Frames of 100 ms: the flare needs 0.3 s to come up.
  auto frames = [&](int n) {
    vltest::Image img;
    for (int i = 0; i < n; ++i) {
      root->MakeTicks(100);
      img = Frame();
    }
    return img;
  };
  vltest::Image shown = frames(4);
  EXPECT_FLOAT_EQ(first->Fade(), 0.3f);
  EXPECT_EQ(first->Direction(), -1.0f);  // fading in
  EXPECT_EQ(vltest::CompareWithGolden("lens_flare_visible", shown), "");

  // A camera behind the red planet, looking at the sun: the planet's body hides it.
  PlanetClass* red = Planet(env, "planet_red");
  ASSERT_NE(red, nullptr);
  D3DXVECTOR3 sun, planet;
  (*env->Set().suns)[0]->GetTransformPosition(sun);
  red->GetPosition(planet);
  const D3DXVECTOR3 eye = planet + (planet - sun) * 0.5f;
  camera_->SetPosAndTarget(eye, sun);
  EXPECT_TRUE(flare->IsOccluded());
  // The fade turns at the first hidden frame and takes 0.3 s, then one more tick shows it.
  vltest::Image hidden = frames(6);
  EXPECT_NEAR(first->Fade(), 0.0f, 1e-6);
  EXPECT_EQ(first->Direction(), 1.0f);  // fading out
  EXPECT_NEAR(first->CurrentColor()[0], 0.0f, 1e-6);  // faded to black
  EXPECT_FLOAT_EQ(first->CurrentColor()[3], 0.3f);     // the alpha stays
  EXPECT_EQ(vltest::CompareWithGolden("lens_flare_hidden", hidden), "");
  // The visible flare brightened the screen's middle, where its elements pass.
  EXPECT_GT(Brightest(shown, kWidth / 2, kHeight / 2, 20), Brightest(hidden, kWidth / 2, kHeight / 2, 20));
}

}  // namespace
namespace {

// Vertex positions of a render object (position first in each vertex).
std::vector<D3DXVECTOR3> Positions(TRenderObject* ro) {
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  std::vector<D3DXVECTOR3> out;
  void* data = nullptr;
  if (!vb || vb->Lock(data, 0, vb->GetVertCount(), 0) != D3D_OK) return out;
  for (UINT i = 0; i < vb->GetVertCount(); ++i)
    out.push_back(*reinterpret_cast<const D3DXVECTOR3*>(static_cast<uint8_t*>(data) + size_t(i) * vb->GetStride()));
  vb->Unlock();
  return out;
}

TEST_F(PlanetSystem, AHaloBendsTowardsTheRimWithDistanceAndGetsItsVerticesBack) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  // A planet whose air layer is a halo ("oreol" given).
  ASSERT_TRUE(LuaMachine());
  LuaMachine()->RunCommand(
      "spacemodel.halo = { mesh = 'planet_blue', base_geomobject = 'body', "
      "atmosphere = { { geomobject = 'air', oreol = 1 }, { oreol = 1 } } }");
  TBaseGameObject* obj = FindObjectByPath("obj");
  TBaseGameObject* o = FindGameClass("TBaseGameObjectList")->create("halo_planet", obj);
  FindGameClass("TGameObjectStringParam")->create("max_name", o)->stringUpdate("planet_blue");
  FindGameClass("TGameObjectStringParam")->create("spacemodel", o)->stringUpdate("halo");
  PlanetClass* planet = env->AddPlanet("halo_planet");
  ASSERT_NE(planet, nullptr);
  // The entry without a geomobject made no layer.
  ASSERT_EQ(planet->Children()->size(), 1u);
  auto* halo = static_cast<PlanetClass*>((*planet->Children())[0]);
  EXPECT_TRUE(halo->_Is(BRU_ATMOSPHERE | BRU_BLENDED));
  AtmosphereClass* a = halo->Atmosphere();
  ASSERT_EQ(a->GetKind(), AtmosphereClass::kHalo);
  root->SmartTransform(nullptr);
  const float s = std::sqrt(halo->WorldMatrix()._11 * halo->WorldMatrix()._11 +
                            halo->WorldMatrix()._12 * halo->WorldMatrix()._12 +
                            halo->WorldMatrix()._13 * halo->WorldMatrix()._13);
  const D3DXVECTOR3 centre(0, 0, 0);
  // At the distance of the body's scale the halo is drawn unbent.
  TRenderObject* ro = a->Select(D3DXVECTOR3(s, 0, 0), centre, 100);
  ASSERT_NE(ro, nullptr);
  a->RestoreVertices(ro);
  const std::vector<D3DXVECTOR3> source = Positions(ro);
  ASSERT_FALSE(source.empty());
  a->Select(D3DXVECTOR3(s, 0, 0), centre, 100);
  std::vector<D3DXVECTOR3> bent = Positions(ro);
  for (size_t i = 0; i < source.size(); ++i) EXPECT_NEAR(D3DXVec3Length(&(bent[i] -= source[i])), 0, 1e-4) << i;
  // Far away each vertex turns by nearly a right angle about v x (0, 0, -1), keeping its length.
  a->Select(D3DXVECTOR3(s * 1e6f, 0, 0), centre, 100);
  bent = Positions(ro);
  int turned = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    EXPECT_NEAR(D3DXVec3Length(&bent[i]), D3DXVec3Length(&source[i]), 1e-3);
    D3DXVECTOR3 axis;
    const D3DXVECTOR3 back(0, 0, -1);
    if (D3DXVec3Length(D3DXVec3Cross(&axis, &source[i], &back)) < 1e-3f) continue;  // on the axis: unmoved
    const float c = D3DXVec3Dot(&bent[i], &source[i]) / D3DXVec3LengthSq(&source[i]);
    EXPECT_NEAR(c, 0.0f, 1e-3) << i;
    ++turned;
  }
  EXPECT_GT(turned, 0);
  // After drawing the source vertices are put back.
  a->RestoreVertices(ro);
  bent = Positions(ro);
  for (size_t i = 0; i < source.size(); ++i) EXPECT_NEAR(D3DXVec3Length(&(bent[i] -= source[i])), 0, 1e-6) << i;
}

// An air layer is lit from its centre outwards; one whose object's name
// holds "ring_" in any case is drawn unlit. Neither writes depth: what lies
// behind a layer still shows through it.
TEST_F(PlanetSystem, ARingLayerIsDrawnUnlitAndNoLayerWritesDepth) {
  ASSERT_NE(Build(), nullptr);
  vltest::TempDir models;
  CMTreeClass tree;
  cmtest::ModelBytes model;
  model.Scene("ringed");
  for (const char* object : {"air", "Ring_dust"}) model.GeomObject(object, cmtest::Triangle(), {0, 1, 2});
  scenetest::LoadModel(models, "ringed.cm", model.Bytes(), tree);
  const float emissive[4] = {0, 0, 0, 1};
  const struct {
    const char* object;
    DWORD lighting;
  } layers[] = {{"air", 0xFFFFFFFFu}, {"Ring_dust", 0}};
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.object);
    auto* unit = TBaseRenderUnit::Create<PlanetClass>(nullptr);
    const AtmosphereClass atmosphere(unit, &tree, layer.object, AtmosphereClass::kLayer, emissive,
                                     "spacemodel.blue.atmosphere[1]");
    ASSERT_EQ(unit->RenderObjectCount(), 1);
    IRenderStatesInterface* states = nullptr;
    dynamic_cast<TRenderObject*>(unit->RenderObject(0))->GetRenderStates(states);
    auto* manager = dynamic_cast<RenderStateManagerClass*>(states);
    ASSERT_NE(manager, nullptr);
    auto set = [&](D3DRENDERSTATETYPE state) -> std::string {
      for (const TRSType& e : manager->SetList())
        if (e.state == state) return std::to_string(e.value);
      return "none";
    };
    EXPECT_EQ(set(D3DRS_LIGHTING), std::to_string(layer.lighting));
    EXPECT_EQ(set(D3DRS_ZWRITEENABLE), "0");
    EXPECT_EQ(set(D3DRS_ZENABLE), "1");
    unit->Free();
    DestroyManager().Process();
  }
}

// As a halo is built, each of its vertex positions goes to the engine log,
// one line "(x;y;z)" a vertex in the order of its levels and vertices; a
// plain air layer (no "oreol") writes none.
TEST_F(PlanetSystem, AHaloWritesEachVertexPositionToTheEngineLogAndAPlainLayerNone) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  const struct {
    const char* name;
    const char* entry;
    int32_t kind;
  } cases[] = {{"halo", "{ geomobject = 'air', oreol = 1 }", AtmosphereClass::kHalo},
               {"layer", "{ geomobject = 'air' }", AtmosphereClass::kLayer}};
  for (const auto& c : cases) {
    vltest::ScopedLogs logs(true);
    vltest::ScopedEngineLog engineLog;
    const std::string model = std::string("logged_") + c.name;
    LuaMachine()->RunCommand("spacemodel." + model + " = { mesh = 'planet_blue', base_geomobject = 'body', "
                             "atmosphere = { " + c.entry + " } }");
    TBaseGameObject* o = FindGameClass("TBaseGameObjectList")->create(model, FindObjectByPath("obj"));
    FindGameClass("TGameObjectStringParam")->create("max_name", o)->stringUpdate("planet_blue");
    FindGameClass("TGameObjectStringParam")->create("spacemodel", o)->stringUpdate(model);
    PlanetClass* planet = env->AddPlanet(model);
    ASSERT_NE(planet, nullptr) << c.name;
    ASSERT_EQ(planet->Children()->size(), 1u) << c.name;
    auto* layer = static_cast<PlanetClass*>((*planet->Children())[0]);
    ASSERT_EQ(layer->Atmosphere()->GetKind(), c.kind) << c.name;
    engineLog.Flush();
    // The vector lines of the log.
    std::vector<std::string> logged;
    std::istringstream lines(logs.Read("engine_log.txt"));
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 2 && line.front() == '(' && line.back() == ')' && std::count(line.begin(), line.end(), ';') == 2)
        logged.push_back(line);
    std::vector<std::string> expected;
    int offAxes = 0;  // vertices with no coordinate 0, each logged with its fractions
    if (c.kind == AtmosphereClass::kHalo)
      for (int32_t i = 0; i < layer->RenderObjectCount(); ++i)
        for (const D3DXVECTOR3& v : Positions(dynamic_cast<TRenderObject*>(layer->RenderObject(i)))) {
          expected.push_back(VectorToStr(v));
          if (v.x != 0 && v.y != 0 && v.z != 0) ++offAxes;
        }
    EXPECT_EQ(logged, expected) << c.name;
    if (c.kind == AtmosphereClass::kHalo) {
      EXPECT_GT(offAxes, 0);
    }
  }
}

}  // namespace

namespace {

// A ship built while the planet system stands takes the local fog its sky's
// mesh entry gives ("LocalSkyFog"); a sky without one leaves the fog off.
TEST_F(PlanetSystem, AShipTakesTheLocalFogOfTheSkysMeshEntry) {
  ASSERT_NE(Build(), nullptr);
  const struct {
    const char* fog;
    bool applied;
  } cases[] = {{"{ fogMode = 'linear', fogDist = 3000, fogColor = '203040' }", true}, {"nil", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fog);
    LuaMachine()->RunCommand(std::string("mesh.sample_sky.LocalSkyFog = ") + c.fog);
    TBaseRenderUnit* ship = root->CreateMeshBRU("ship", "ship");
    ASSERT_NE(ship, nullptr);
    IEngineObject* fog = nullptr;
    ASSERT_TRUE(ship->GetFog(fog));
    auto* settings = dynamic_cast<FogClass*>(fog);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->Mode(), c.applied ? D3DFOG_LINEAR : D3DFOG_EXP);
    EXPECT_FLOAT_EQ(settings->End(), c.applied ? 3000.0f : 4050.0f);
    EXPECT_EQ(settings->Color(), c.applied ? 0x203040u : 0u);
    ship->MarkForRelease();
  }
}

}  // namespace
namespace {

// The cosine of the angle between the way from the eye to p and the view
// direction of a camera at eye looking at target.
float CosToView(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& p) {
  D3DXVECTOR3 a = p - eye, d = target - eye;
  return D3DXVec3Dot(&a, &d) / (D3DXVec3Length(&a) * D3DXVec3Length(&d));
}

TEST_F(PlanetSystem, TheFlaresElementsLieOnTheLineThroughTheCentreAndFadeByWhereTheSunIsAndWhatHidesIt) {
  TEnvironmentClass* env = Build();
  ASSERT_NE(env, nullptr);
  auto* flare = dynamic_cast<LensflareClass*>(root->FindChildBRU("Lensflare"));
  ASSERT_NE(flare, nullptr);
  // fx.SUNLIGHT_1.lens of the sample: the elements' relative positions.
  const float relative[] = {0, 0.2f, 0.35f, 0.5f, 0.7f};
  ASSERT_EQ(flare->Children()->size(), std::size(relative));
  D3DXVECTOR3 sun;
  flare->GetPosition(sun);
  const D3DXVECTOR3 eye(-60, 25, 18);
  D3DXVECTOR3 toSun = sun - eye;
  D3DXVec3Normalize(&toSun, &toSun);
  const D3DXVECTOR3 across(-toSun.y, toSun.x, 0);  // at a right angle to the way to the sun
  struct Case {
    const char* name;
    D3DXVECTOR3 eye, target;
    bool shipInTheWay;  // the sample ship between the eye and the sun
    float direction;    // -1 fading in, +1 fading out
  } cases[] = {
      {"the sun ahead, off the axis", eye, eye + toSun * 10.0f + across * 2.0f, false, -1},
      {"the sun behind the camera", eye, eye - toSun * 10.0f + across * 2.0f, false, 1},
      {"the sun ahead, off the viewport", eye, eye + toSun * 4.0f + across * 10.0f, false, 1},
      {"the sun ahead, hidden by a ship", eye, eye + toSun * 10.0f + across * 2.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_->SetPosAndTarget(c.eye, c.target);
    TBaseRenderUnit* ship = nullptr;
    if (c.shipInTheWay) {
      // Built by the game's ship builder from the sample mesh entry, thirty
      // units along the way to the sun.
      root->hasEnvironment = true;  // the scene's units are drawn
      ship = root->CreateMeshBRU("ship", "flare_blocker");
      ASSERT_NE(ship, nullptr);
      ASSERT_TRUE(ship->_Is(BRU_SHIP));
      // On the way to where the flare stands now.
      D3DXVECTOR3 flareAt, way;
      flare->GetPosition(flareAt);
      const D3DXVECTOR3 toFlare = flareAt - c.eye;
      D3DXVec3Normalize(&way, &toFlare);
      D3DXMATRIX at;
      const D3DXVECTOR3 p = c.eye + way * 30.0f;
      D3DXMatrixTranslation(&at, p.x, p.y, p.z);
      ship->SetBaseMatrix(at);
    }
    // A ship's spheres follow where it was drawn, moved once a render frame:
    // the flare sees a new ship from the frame after its first.
    for (int i = 0; i < (ship ? 3 : 1); ++i) {
      ++RenderFrameNumber();
      Frame();
    }
    if (ship) {
      EXPECT_TRUE(flare->IsOccluded());
      ship->MarkForRelease();
    } else {
      EXPECT_FALSE(flare->IsOccluded());
    }
    const float f = CosToView(c.eye, c.target, sun);
    for (TBaseRenderUnit* u : *flare->Children()) EXPECT_EQ(static_cast<LensClass*>(u)->Direction(), c.direction);
    if (f <= 0) continue;  // behind the camera the elements keep their last spread
    const D3DVIEWPORT9* vp = flare->GetViewportRect();
    ASSERT_NE(vp, nullptr);
    const float cx = float(vp->Width) * 0.5f, cy = float(vp->Height) * 0.5f;
    const D3DXMATRIX& first = (*flare->Children())[0]->WorldMatrix();
    const float sx = first._41, sy = first._42;  // relative position 0: the sun's point
    const float lx = cx - sx, ly = cy - sy, length2 = lx * lx + ly * ly;
    ASSERT_GT(length2, 1.0f) << "the sun stands at the centre";
    // Every element lies on the line from the sun's point through the centre,
    // at its relative position times one spread for all, 2 x delta, where
    // delta = 3 - 1.5 f lies between 1.5 and 3 for a sun in front.
    float spread = 0;
    for (size_t i = 1; i < std::size(relative); ++i) {
      const D3DXMATRIX& m = (*flare->Children())[i]->WorldMatrix();
      const float qx = m._41 - sx, qy = m._42 - sy;
      EXPECT_NEAR((qx * ly - qy * lx) / std::sqrt(length2), 0.0f, 0.05f) << i;  // off the line
      const float delta = (qx * lx + qy * ly) / length2 / (2 * relative[i]);
      if (i == 1) spread = delta;
      EXPECT_NEAR(delta, spread, 1e-3) << i;
    }
    EXPECT_GT(spread, 1.5f);
    EXPECT_LT(spread, 3.0f);
  }
  // The centre itself: relative position 0.25 at delta 2 (f = 2/3).
  auto* lens = static_cast<LensClass*>((*flare->Children())[1]);
  lens->SetRelativePos(0.25f);
  lens->SetDelta(2);
  lens->SetPosition(D3DXVECTOR3(10, 20, 0));
  const D3DVIEWPORT9* vp = flare->GetViewportRect();
  EXPECT_NEAR(lens->WorldMatrix()._41, float(vp->Width) * 0.5f, 1e-3);
  EXPECT_NEAR(lens->WorldMatrix()._42, float(vp->Height) * 0.5f, 1e-3);
}

TEST_F(PlanetSystem, AFlareReadsAtMostAHundredElementsAndReportsAnElementsMissingKey) {
  ASSERT_NE(Build(), nullptr);
  LuaMachine()->RunCommand(
      "fx.many = { lens = {} } for n = 1, 105 do fx.many.lens[n] = { RelativePos = n / 200, RelativeSize = 0.1, "
      "texture = 'lens.bmp' } end "
      "fx.nosize = { lens = { { RelativePos = 0.1, texture = 'lens.bmp' } } } "
      "fx.notexture = { lens = { { RelativePos = 0.1, RelativeSize = 0.1 } } }");
  BoundingSphereStruct sphere{};
  sphere.radius = 1;
  struct Case {
    const char* light;
    const char* report;  // "" when none
    size_t elements;
  } cases[] = {{"many", "", 100}, {"nosize", "RelativeSize", 0}, {"notexture", "texture", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    auto* flare = TBaseRenderUnit::Create<LensflareClass>(root);
    root->AddChild(flare);
    EXPECT_EQ(ReportKeepingDevice([&] { flare->Load(sphere, c.light, 0xFFFFFFFF); }), c.report);
    if (!*c.report) {
      ASSERT_NE(flare->Children(), nullptr);
      EXPECT_EQ(flare->Children()->size(), c.elements);
      EXPECT_FLOAT_EQ(static_cast<LensClass*>(flare->Children()->back())->Size(), 60.0f);  // 600 x 0.1
    }
  }
}

}  // namespace
