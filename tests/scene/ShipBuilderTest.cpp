// Ships built from a mesh entry and its model by the render unit builder:
// their levels of detail, helpers, spheres, sphere tree and rings; the ships
// lookups by string identity; scene units ticked only after being drawn and
// never while the game is paused.
#include "render/GoldenFrameFixture.h"

#include <utility>

#include "apps/compose/EngineServices.h"
#include "core/GameIniTable.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Sphere.h"
#include "support/FXTemplateRelease.h"

#include "core/Core.h"
#include "core/Handles.h"
#include "core/RE_Pause.h"
#include "render/CMParser.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_Light.h"
#include "render/RE_Viewports.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Preview.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Scene.h"
#include "scene/RE_Ship.h"
#include "scene/RE_ShipsOps.h"
#include "core/LuaEval.h"

namespace {

// A mesh table on the sample models: a ship with two rings (one turning
// about Y, placed on its body), the rings' own entry, a plain ship and a ship
// listing sub-objects of its model (one it lacks, and an empty name that ends
// the list before "hull").
constexpr const char* kMeshFixture =
    "mesh = { fighter = { path = 'data/models', name = 'ship', defect = '',"
    "  cylinders = { { mesh = 'spinner', frequency = 0.5, type = 'Y', onship_object = 'base' },"
    "                { mesh = 'spinner', frequency = 0.5, type = 'w', onship_object = 'base' } } },"
    "  spinner = { path = 'data/models', name = 'station_ring' },"
    "  plain = { path = 'data/models', name = 'ship' },"
    "  parts = { path = 'data/models', name = 'ship', adsubobjects = { 'wing_l', 'nosuch', 'wing_r', '', 'hull' } } }";

class ShipBuilderTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunCommand(kMeshFixture);
    UsePlainEnvironment();
    D3DCOLORVALUE sun{1.0f, 1.0f, 1.0f, 1.0f};
    root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(0.5f, -0.4f, -0.75f), sun);
    DeviceSetRenderState(D3DRS_AMBIENT, 0x00404040);
  }
  ShipClass* Build(const std::string& name) {
    return static_cast<ShipClass*>(root->CreateMeshBRU("fighter", name));
  }
  static size_t Spheres(BSpheresContainerClass* tree) {
    size_t n = 0;
    int32_t i = 0;
    while (tree && tree->NextChildSphere(i)) ++n;
    return n;
  }
};

TEST_F(ShipBuilderTest, AShipGetsItsLevelsHelpersSpheresTreeAndRings) {
  ShipClass* ship = Build("alpha");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->GetName(), "alpha");
  EXPECT_EQ(ship->Parent(), root);
  // Levels of "base": the coarse one at 5, the object itself at 100.
  ASSERT_EQ(ship->GetLOD()->Levels().size(), 2u);
  EXPECT_EQ(ship->GetLOD()->Levels()[0].name, "base_lod_5");
  EXPECT_EQ(ship->GetLOD()->Levels()[1].name, "base");
  EXPECT_EQ(ship->RenderObjectCount(), 2);
  TBaseRenderUnit* helper = nullptr;
  EXPECT_TRUE(ship->GetHelper("nozzle_r", helper));
  ASSERT_NE(ship->GetBSphereList(), nullptr);
  EXPECT_EQ(ship->GetBSphereList()->size(), 4u);
  EXPECT_EQ(Spheres(BSContainerOf(ship)), 4u);
  // The rings: "Y" turns about Y, any other letter not at all.
  auto* ring = dynamic_cast<TCylinder*>(ship->FindChildBRU("spinner"));
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(RotatorOf(ring), nullptr);
  EXPECT_EQ(RotatorOf(ring)->Mode(), ROT_Y);
  ring->MakeTicks(500);
  EXPECT_NEAR(RotatorOf(ring)->AngleY(), 3.14159265f / 2, 1e-4);
  int rings = 0;
  for (TBaseRenderUnit* c : *ship->Children())
    if (auto* r = dynamic_cast<TCylinder*>(c)) {
      ++rings;
      if (r != ring) { EXPECT_EQ(RotatorOf(r)->Mode(), 0); }
    }
  EXPECT_EQ(rings, 2);
  // The ships ops know it by its string identity.
  EXPECT_EQ(GameOpsOf(root)->GetShipsOps()->GetCreatedShips().size(), 1u);
}

TEST_F(ShipBuilderTest, TheSecondShipOfAMeshCopiesTheStoredSphereTree) {
  ShipClass* first = Build("first");
  const std::string link = EvalLuaString("mesh.fighter.BSContainer");
  ASSERT_FALSE(link.empty());
  auto* stored = ObjectFromHandleText<BSpheresContainerClass>(link);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Parent(), root);  // the kept copy lives under the render root
  ShipClass* second = Build("second");
  EXPECT_EQ(EvalLuaString("mesh.fighter.BSContainer"), link);  // not built again
  BSpheresContainerClass* copy = BSContainerOf(second);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, BSContainerOf(first));
  EXPECT_NE(copy, stored);
  EXPECT_EQ(copy->Parent(), second);
  EXPECT_EQ(Spheres(copy), 4u);
}

TEST_F(ShipBuilderTest, AWingGetsOneBaseObjectAndNoLevels) {
  auto* wing = TBaseRenderUnit::Create<ShipClass>(root);
  root->AddChild(wing);
  BRUBuilderClass(wing, kWingBuildFlags, "fighter", "wing").Build();
  EXPECT_EQ(wing->RenderObjectCount(), 1);
  EXPECT_TRUE(wing->GetLOD()->Levels().empty());
  EXPECT_EQ(BSContainerOf(wing) ? Spheres(BSContainerOf(wing)) : 0u, 0u);  // no tree
}

TEST_F(ShipBuilderTest, BuilderErrorsAreReported) {
  auto* unit = TBaseRenderUnit::Create<ShipClass>(root);
  root->AddChild(unit);
  EXPECT_EQ(ReportKeepingDevice([&] {
              BRUBuilderClass(unit, BRUB_CREATE_BASE | BRUB_CREATE_LODS, "fighter", "both").Build();
            }),
            "IsFlagSet(BRUB_CREATE_BASE)and (IsFlagSet(BRUB_CREATE_LODS): both");
  LuaMachine()->RunCommand("mesh.fighter.rays = { guns = { 'base' } }");
  EXPECT_EQ(ReportKeepingDevice([&] { BRUBuilderClass(unit, 0, "fighter", "rays").Build(); }),
            "ShipClass.CreateRays: invalid ray mesh name: base");
  BRUMakers().environment = nullptr;
  EXPECT_EQ(ReportKeepingDevice([&] { BRUBuilderClass(unit, 0, "fighter", "noenv").Build(); }),
            "BRUBuilderClass.Build: RE_GetEnvironmentSet(pEnvSet)");
}

TEST_F(ShipBuilderTest, ModelNamesAreGameFolderFilesInAnyCaseWithEitherSeparator) {
  // Data written for a file system that ignores case and takes a backslash as well.
  const struct {
    const char* path;
    const char* name;
    const char* report;  // "" when the ship is built from data/models/ship.cm
  } cases[] = {
      {"data/models", "ship", ""},
      {"Data\\Models", "SHIP", ""},
      {"DATA/MODELS/", "Ship", ""},
      {"data/models", "nosuch", "CMTreeClass.LoadFromFile: File not found: "},
      {"../game/data/models", "ship", "CMTreeClass.LoadFromFile: not a file of the game folder: ../game/data/models/ship.cm"},
      {"/data/models", "ship", "CMTreeClass.LoadFromFile: not a file of the game folder: /data/models/ship.cm"},
  };
  CMTreeClass* expected = GameModel("data/models/ship.cm");
  ASSERT_NE(expected, nullptr);
  const size_t cached = CMTreeManager().Count();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    LuaMachine()->RunCommand(std::string("mesh.named = { path = ") + LuaQuote(c.path) + ", name = " + LuaQuote(c.name) +
                             " }");
    auto* unit = TBaseRenderUnit::Create<ShipClass>(root);
    root->AddChild(unit);
    const std::string report = ReportKeepingDevice([&] { BRUBuilderClass(unit, kShipBuildFlags, "named", "named").Build(); });
    EXPECT_EQ(report.substr(0, std::string(c.report).size()), c.report);
    if (*c.report) {
      EXPECT_EQ(unit->RenderObjectCount(), 0);
      continue;
    }
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_EQ(GameOpsOf(unit)->GetCMTree(), expected);  // one cached model for every spelling
    EXPECT_EQ(unit->GetLOD()->Levels().size(), 2u);
  }
  EXPECT_EQ(CMTreeManager().Count(), cached);
}

TEST_F(ShipBuilderTest, TheListedSubObjectsOfTheModelBecomeVisiblePartsWhenTheFlagsAskForThem) {
  const struct {
    uint32_t flags;
    std::vector<std::string> parts;
  } cases[] = {{kShipBuildFlags, {"wing_l", "wing_r"}},
               {kWingBuildFlags, {"wing_l", "wing_r"}},
               {kShipBuildFlags & ~BRUB_SUBOBJECTS, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto* unit = TBaseRenderUnit::Create<ShipClass>(root);
    root->AddChild(unit);
    BRUBuilderClass(unit, c.flags, "parts", "withparts").Build();
    std::vector<std::string> made;
    if (unit->Children())
      for (TBaseRenderUnit* child : *unit->Children()) {
        auto* part = dynamic_cast<MultiroleBRUClass*>(child);
        if (!part) continue;
        made.push_back(part->GetName());
        EXPECT_TRUE(part->_Is(BRU_VISIBLE));
        EXPECT_TRUE(part->_Is(BRU_VIEWPORTRESET));
        EXPECT_EQ(part->RenderObjectCount(), 1);
        EXPECT_FALSE(part->NoFog());  // only rays draw their parts without fog
      }
    EXPECT_EQ(made, c.parts);
    unit->MarkForRelease();
  }
}

TEST(RayMeshName, TheMeshIsTheTextAfterThePrefixWithoutTrailingDigits) {
  const struct {
    const char* ray;
    bool ok;
    const char* mesh;
  } cases[] = {{"mesh:beam07", true, "beam"},  {"MESH:laser12", true, "laser"}, {"mesh:l2aser", true, "l2aser"},
               {"mesh:", true, ""},             {"xmesh:laser", false, ""},      {"laser", false, ""}};
  for (const auto& c : cases) {
    std::string mesh;
    EXPECT_EQ(RayMeshName(c.ray, mesh), c.ok) << c.ray;
    if (c.ok) { EXPECT_EQ(mesh, c.mesh) << c.ray; }
  }
}

TEST_F(ShipBuilderTest, TheShipDrawsTheLevelForItsSizeOnTheScreen) {
  auto* ship = static_cast<ShipClass*>(root->CreateMeshBRU("plain", "lod"));
  const struct {
    const char* golden;
    float distance;
    const char* level;
  } cases[] = {{"ship_lod_near", 20, "base"}, {"ship_lod_far", 200, "base_lod_5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const D3DXVECTOR3 dir(-0.45f, 0.8f, 0.4f);
    camera_->SetPosAndTarget(dir * c.distance, D3DXVECTOR3(0, 0, 0));
    vltest::Image img = Frame();
    ASSERT_NE(ship->LastDrawnLOD(), nullptr);
    EXPECT_EQ(ship->LastDrawnLOD()->GetName(), c.level);
    EXPECT_EQ(vltest::CompareWithGolden(c.golden, img), "");
  }
  // A hidden ship still selects its level but draws none.
  ship->SetVisible(false);
  Frame();
  EXPECT_NE(ship->LastDrawnLOD(), nullptr);
}

TEST_F(ShipBuilderTest, ShipsAreFoundByStringIdentityIgnoringCaseOnlyInTheCachedList) {
  ShipsOpsClass* ops = GameOpsOf(root)->GetShipsOps();
  ShipClass* a = Build("a");
  a->strID = "Alpha";
  EXPECT_EQ(ops->FindByStrID("ALPHA"), a);  // the first search builds the cache
  ShipClass* b = Build("b");
  b->strID = "Bravo";
  EXPECT_EQ(ops->FindByStrID("bravo"), nullptr);  // not in the cache, and not exact
  EXPECT_EQ(ops->FindByStrID("Bravo"), b);        // the rebuilt list, exactly
  EXPECT_EQ(ops->FindByStrIDPart("rav"), b);
  TBaseRenderUnit* found = nullptr;
  EXPECT_TRUE(root->FindBRUByName("alpha", found));
  EXPECT_EQ(found, a);
  TBaseRenderUnit* ref = b;
  EXPECT_TRUE(ops->FindShipBRU(ref));
  b->MarkForRelease();
  EXPECT_FALSE(ops->FindShipBRU(ref));
  EXPECT_EQ(ref, nullptr);
}

TEST_F(ShipBuilderTest, TheCachedListIsKeptPerFlagSet) {
  ShipsOpsClass* ops = GameOpsOf(root)->GetShipsOps();
  ShipClass* ship = Build("s");
  auto* turret = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  turret->_Include(BRU_TURRET);
  root->AddChild(turret);
  const auto& ships = ops->GetShips(BRU_SHIP);
  ASSERT_EQ(ships.size(), 1u);
  EXPECT_EQ(ships[0], ship);
  // Another flag set gets its own list, not the ships of the first call.
  const auto& turrets = ops->GetShips(BRU_TURRET);
  ASSERT_EQ(turrets.size(), 1u);
  EXPECT_EQ(turrets[0], turret);
  EXPECT_EQ(ops->GetShips(BRU_SHIP).size(), 1u);
}

TEST_F(ShipBuilderTest, AShipIsNeverCopied) {
  ShipClass* ship = Build("c");
  EXPECT_EQ(ReportKeepingDevice([&] { ship->CreateCopy(ship->GetClass(), root); }),
            "ShipClass.CreateCopy: NOT SUPPORTED");
}

// A unit counting its ticks.
class Counter : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(Counter)
  void Tick(float ms) override {
    ++ticks;
    TBaseRenderUnit::Tick(ms);
  }
  int ticks = 0;
};

TEST_F(ShipBuilderTest, AScenesSubtreeTicksOnlyInTheFrameAfterItWasTransformedAndNeverWhilePaused) {
  auto* scene = TBaseRenderUnit::Create<SceneClass>(root);
  auto* child = TBaseRenderUnit::Create<Counter>(scene);
  scene->AddChild(child);
  EXPECT_TRUE(scene->_Is(BRU_ROOT));
  uint64_t& frame = RenderFrameNumber();
  scene->Update(20);  // never transformed
  EXPECT_EQ(child->ticks, 0);
  scene->SmartTransform(nullptr);  // drawn in frame N
  scene->Update(20);               // still frame N
  EXPECT_EQ(child->ticks, 0);
  ++frame;
  // Paused in frame N + 1: the subtree stands still.
  struct Paused : RenderPauseClass {
    bool IsPaused() override { return true; }
  } paused;
  RenderPauseClass* const running = std::exchange(RenderPause(), &paused);
  scene->Update(20);
  RenderPause() = running;
  EXPECT_EQ(child->ticks, 0);
  scene->Update(20);  // frame N + 1 going on
  EXPECT_EQ(child->ticks, 1);
  scene->Update(20);  // the same frame again
  EXPECT_EQ(child->ticks, 2);
  ++frame;  // frame N + 2 without a transform
  scene->Update(20);
  EXPECT_EQ(child->ticks, 2);
  // The discard of a parent leaves the scene whole; a scene is never copied.
  EXPECT_FALSE(scene->DiscardBRU());
  EXPECT_EQ(child->Parent(), scene);
  EXPECT_EQ(ReportKeepingDevice([&] { scene->CreateCopy(scene->GetClass(), root); }),
            "SceneClass.CreateCopy: not supported");
  // Its owner tears it down with the base discard.
  if (scene->TBaseRenderUnit::DiscardBRU()) scene->Release();
}

TEST_F(ShipBuilderTest, AShipPreviewTurnsInTheViewportsSceneUnderItsCamera) {
  root->Viewports().SetCamera(0, camera_);
  camera_->IncludeMode(9);
  auto* preview = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(preview);
  ShipClass* ship = AddShipPreview(preview, "fighter", 0);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(preview->GetName(), "vpch_fighter");
  EXPECT_TRUE(preview->_Is2(BRUO_VIEWPORTROOT));
  TBaseRenderUnit* scene = preview->FindChildBRU("scene");
  ASSERT_NE(dynamic_cast<SceneClass*>(scene), nullptr);
  EXPECT_EQ(ship->Parent(), scene);
  EXPECT_EQ(ship->GetLayer(), BRU_LAYER_PREVIEW);
  EXPECT_EQ(RotatorOf(ship)->Mode(), ROT_Z);
  EXPECT_EQ(scene->GetLightsComponent()->Count(), 2);
  // The camera sees the ship from radius x 0.866 on each axis.
  IRenderCamera* camera = root->Viewports().GetCamera(0);
  ASSERT_NE(camera, nullptr);
  D3DXVECTOR3 eye;
  camera->GetPosition(eye);
  EXPECT_NEAR(eye.x, ship->GetRadiusF() * 0.866f, 1e-2);
  EXPECT_NEAR(eye.z, eye.x, 1e-4);
  EXPECT_FALSE(camera->HasMode(1) || camera->HasMode(8));
  // A second preview reuses the scene.
  ShipClass* second = AddShipPreview(preview, "fighter", 0);
  EXPECT_EQ(second->Parent(), scene);
  EXPECT_EQ(scene->GetLightsComponent()->Count(), 4);
  preview->RemoveChild(scene);
  if (scene->TBaseRenderUnit::DiscardBRU()) scene->Release();
}

TEST_F(ShipBuilderTest, ThePreCacheLeavesNoShipInTheTreeButKeepsTheSphereTree) {
  const int32_t ships = LiveShipCount();
  LuaMachine()->RunCommand("engine_AddMeshToCache('plain', 'ShipClass')");
  DestroyManager().Process();
  EXPECT_EQ(LiveShipCount(), ships);
  EXPECT_TRUE(root->ListUnitsWithFlags(BRU_SHIP).empty());
  EXPECT_NE(ObjectFromHandleText<BSpheresContainerClass>(EvalLuaString("mesh.plain.BSContainer")), nullptr);
  const struct {
    const char* call;
    const char* report;
  } cases[] = {{"engine_AddMeshToCache('plain')", "engine_AddMeshToCache(): plain, object class is missing"},
               {"engine_AddMeshToCache('plain', 'MeshClass')",
                "engine_AddMeshToCache(): plain, unknown class name: MeshClass"}};
  for (const auto& c : cases)
    EXPECT_EQ(ReportKeepingDevice([&] { LuaMachine()->RunCommand(c.call); }), c.report) << c.call;
  LuaMachine()->RunCommand("engine_clearCache()");
}

TEST_F(ShipBuilderTest, TheLowPolyDisplayDrawsTheSphereTreesMeshesInsteadOfTheShip) {
  LowPolyDebug = true;
  auto* ship = static_cast<ShipClass*>(root->CreateMeshBRU("plain", "lowpoly"));
  BSpheresContainerClass* tree = BSContainerOf(ship);
  ASSERT_NE(tree, nullptr);
  int32_t i = 0, withRO = 0;
  while (BSphereClass* s = tree->NextChildSphere(i)) withRO += s->LowpolyRO() != nullptr;
  EXPECT_EQ(withRO, 4);  // every sample sphere holds part of the body
  camera_->SetPosAndTarget(D3DXVECTOR3(-16, -9, 8), D3DXVECTOR3(0, 0, 0));
  const vltest::Image img = Frame();
  LowPolyDebug = false;
  EXPECT_EQ(ship->LastDrawnLOD(), nullptr);  // the ship itself is not drawn
  ASSERT_EQ(img.width, kWidth);
  // The body shows: lit pixels well above the clear colour in the middle.
  int lit = 0;
  for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) lit += img.At(x, y)[0] > 0x60;
  EXPECT_GT(lit, 100);
}

// The lit pixels of a frame in the columns from left up to right (the
// middle half of the rows): red above the clear colour, as the spheres'
// meshes draw.
int LitIn(const vltest::Image& img, int left, int right) {
  int lit = 0;
  for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
    for (int x = left; x < right; ++x) lit += img.At(x, y)[0] > 0x60;
  return lit;
}

// Two ships of one mesh in the low-poly display: the first builds the mesh's
// sphere tree, the second gets a copy of it; each draws its spheres' meshes,
// the ship itself hidden, and the tree kept for later copies has nothing to
// draw.
TEST_F(ShipBuilderTest, TheLowPolyDisplayDrawsEveryShipOfAMeshAlsoOnesWithACopiedTree) {
  LowPolyDebug = true;
  auto* first = static_cast<ShipClass*>(root->CreateMeshBRU("plain", "lowpoly_first"));
  auto* second = static_cast<ShipClass*>(root->CreateMeshBRU("plain", "lowpoly_second"));
  auto* stored = ObjectFromHandleText<BSpheresContainerClass>(EvalLuaString("mesh.plain.BSContainer"));
  ASSERT_NE(stored, nullptr);
  const struct {
    const char* tree;
    BSpheresContainerClass* container;
    int withRO;
  } trees[] = {{"built", BSContainerOf(first), 4}, {"copied", BSContainerOf(second), 4}};
  for (const auto& t : trees) {
    ASSERT_NE(t.container, nullptr) << t.tree;
    int32_t i = 0, withRO = 0;
    while (BSphereClass* s = t.container->NextChildSphere(i)) withRO += s->LowpolyRO() != nullptr;
    EXPECT_EQ(withRO, t.withRO) << t.tree;
  }
  // Both ships behind the camera: the tree kept at the origin shows nothing
  // in the view's middle; then each ship in turn there, the other behind.
  camera_->SetPosAndTarget(D3DXVECTOR3(-16, -9, 8), D3DXVECTOR3(0, 0, 0));
  const struct {
    const char* shown;
    ShipClass *ship, *away;
    bool lit;
  } views[] = {{"kept", nullptr, nullptr, false}, {"built", first, second, true}, {"copied", second, first, true}};
  for (const auto& v : views) {
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, -160, -90, 80);
    for (ShipClass* s : {first, second}) s->SetTransformMatrix(at);
    D3DXMatrixIdentity(&at);
    if (v.ship) v.ship->SetTransformMatrix(at);
    ++RenderFrameNumber();  // the meshes follow their ships once a rendered frame
    const vltest::Image img = Frame();
    EXPECT_EQ(img.width, kWidth);
    if (v.ship) {
      EXPECT_EQ(v.ship->LastDrawnLOD(), nullptr) << v.shown;  // the ship itself is not drawn
    }
    if (v.lit)
      EXPECT_GT(LitIn(img, kWidth / 4, kWidth * 3 / 4), 100) << v.shown;
    else
      EXPECT_EQ(LitIn(img, 0, kWidth), 0) << v.shown;
  }
  LowPolyDebug = false;
}

// The sphere display ("showBSpheres" set to "1"): a tree built from a model
// shows its container and each sphere as the effect "fx_testsphere", of the
// sphere's radius, white while the sphere holds a mesh geometry, else green;
// drawn in the low-poly display over the spheres' meshes.
TEST_F(ShipBuilderTest, TheSphereDisplayShowsEachSphereOfATreeAsTheTestSphereEffect) {
  CreateBRUMan();
  LuaMachine()->RunCommand(
      "function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end\n"
      "function GetGameTable(name) local k = {} for key in pairs(_G[name] or {}) do table.insert(k, key) end "
      "table.sort(k) return table.concat(k, '^') .. (#k > 0 and '^' or '') end\n"
      "mesh.fx_sphere = {name = 'fx_sphere', path = 'data/models'}\n"
      "fx = {fx_testsphere = {id = 'fx_testsphere', type = 'sphere', mesh = 'fx_sphere', r = 1, color = '808080',"
      "      opacity = 0.5}}");
  for (const std::string& r : vltest::Reports([] { ReloadFxTemplates(); })) ADD_FAILURE() << r;
  ASSERT_NE(TBaseRenderUnit::FindFXTemplate(nullptr, "fx_testsphere"), nullptr);
  SetIniParamReader([](const std::string& name) { return std::string(name == "showBSpheres" ? "1" : ""); });
  LowPolyDebug = true;
  ShipClass* ship = nullptr;
  // The effects here have no lamp template: the model's lamps stay dark, reported once.
  for (const std::string& r : vltest::Reports([&] { ship = static_cast<ShipClass*>(root->CreateMeshBRU("plain", "spheres")); }))
    if (r.find("unregistered fx: \"fx_simple_lamp\"") == std::string::npos) ADD_FAILURE() << r;
  BindEngineServices();
  ASSERT_NE(ship, nullptr);
  BSpheresContainerClass* tree = BSContainerOf(ship);
  ASSERT_NE(tree, nullptr);
  auto shown = [](BSphereClass* s) -> FXSphereClass* {
    if (const auto* c = s->Children())
      for (TBaseRenderUnit* u : *c)
        if (auto* f = dynamic_cast<FXSphereClass*>(u)) return f;
    return nullptr;
  };
  std::vector<BSphereClass*> spheres{tree};
  int32_t i = 0;
  while (BSphereClass* s = tree->NextChildSphere(i)) spheres.push_back(s);
  ASSERT_EQ(spheres.size(), 5u);
  for (BSphereClass* s : spheres) {
    FXSphereClass* f = shown(s);
    ASSERT_NE(f, nullptr) << s->GetBSName();
    EXPECT_FLOAT_EQ(f->Radius(), s->GetSphereRadius()) << s->GetBSName();
    EXPECT_EQ(f->Color(), 0xFFFFFFu) << s->GetBSName();
    EXPECT_FLOAT_EQ(f->Opacity(), 1.0f) << s->GetBSName();
  }
  // A sphere that holds no mesh shows green: one whose mesh is gone when it
  // is shown (a tree of no spheres built on it without a source mesh). It
  // leaves before the frames.
  BSphereClass* meshless = tree->CreateChildSphere(D3DXVECTOR3(3, -2, 1), false, 1.5f);
  meshless->ClearMeshGeometry();
  const CMTreeClass noSpheres;
  for (const std::string& r : vltest::Reports([&] { meshless->BuildFromCM(noSpheres, nullptr, true); })) ADD_FAILURE() << r;
  FXSphereClass* green = shown(meshless);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->Color(), 0x00FF00u);
  EXPECT_FLOAT_EQ(green->Radius(), 1.5f);
  meshless->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  // The spheres take their radius at their first draw: the second frame
  // shows them; then the frame without them.
  camera_->SetPosAndTarget(D3DXVECTOR3(-16, -9, 8), D3DXVECTOR3(0, 0, 0));
  Frame();
  const vltest::Image shownFrame = Frame();
  for (BSphereClass* s : spheres) shown(s)->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  const vltest::Image bare = Frame();
  LowPolyDebug = false;
  ASSERT_EQ(shownFrame.width, kWidth);
  // The white spheres lie over the view where only the meshes were.
  int lighter = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lighter += shownFrame.At(x, y)[2] > bare.At(x, y)[2] + 0x30;
  EXPECT_GT(lighter, 200);
  fxtest::ReleaseEffectTemplates(vltest::GameDir() + "/data/models/", {"fx_sphere.cm"});
  FreeBRUMan();
}

}  // namespace
