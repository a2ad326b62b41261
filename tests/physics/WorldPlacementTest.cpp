// The planet system made by the scripts, and scene objects placed in it by
// their placement texts.
#include <cmath>

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "game/ge_fxlinks.h"
#include "game/ge_gameobject.h"
#include "game/ge_gameroot.h"
#include "game/ge_rockets.h"
#include "scene/RE_Planet.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"
#include "game/ge_world.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PhysicsTestSupport.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Turret.h"
#include "scene/WE_Location.h"
#include "core/LuaEval.h"
#include "script/RE_WorldFuncs.h"
#include "support/ReportCapture.h"

namespace phtest {
namespace {

// Each test gets a fresh game root, the game lists and the mesh types loaded by the scripts. Scene
// objects are made either directly, through Object and a call that places them, or by Lua
// commands, and are noted in made_. TearDown relies on that list to free their physics units while
// the planet system still exists, so a test that makes a placed object must record it there.
class WorldPlacementTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on over a half-built fixture.
    if (HasFatalFailure()) return;
    CreateGameRoot();
    CreateGameLists();
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
  }
  // Undoes the set-up from the leaves inward: physics units first, then the planet system, then
  // whatever waits in the deleted list, then the root with its subtree. The globals are reset
  // before the base fixture takes its own part down, so the next test starts without pointers into
  // this world.
  void TearDown() override {
    // The entries are dereferenced here, so they must still be alive. An object without a physics
    // unit, such as a planet or one that failed to be placed, gives a null cast and is passed
    // over.
    for (TBaseGameSceneObject* o : made_)
      if (auto* u = dynamic_cast<BaseAIUnitClass*>(o->ph->Value())) u->Free();
    Env()->DestroyPlanetSystem();
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    // GameRoot() gives a reference, so this clears the global pointer itself.
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    GoldenFrameFixture::TearDown();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  // Stores the expression in the Lua global v_ and reads that back as text. Tests also use it just
  // to run a call, which must then yield a number: std::stod throws on text that does not start
  // with one.
  double Number(const std::string& expression) {
    Lua("v_ = " + expression);
    return std::stod(EvalLuaString("v_"));
  }
  // A scene object of "obj" with its mesh type and placement texts.
  TBaseGameSceneObject* Object(const std::string& name, const std::string& mesh,
                               std::initializer_list<std::pair<const char*, std::string>> texts) {
    // Builds the object without placing it. The keys become the names of its string parameters,
    // and the placement reads them when the caller runs engine_AddObjAdv.
    auto* o = new TBaseGameSceneObject(name, GameGlobals().obj);
    (new TGameMeshLink("mesh", o))->stringUpdate(mesh);
    for (const auto& [key, value] : texts) (new TGameObjectStringParam(key, o))->setValue(value);
    made_.push_back(o);
    return o;
  }
  // Only for objects with a physics unit, since the cast is dereferenced unchecked: not for a
  // planet, nor for an object before its placement.
  static D3DXVECTOR3 PositionOf(TBaseGameSceneObject* o) {
    return dynamic_cast<BaseAIUnitClass*>(o->ph->Value())->GetPosition();
  }
  // The first report of f; the device stays the fixture's (a report that ends
  // the game would release it).
  template <class F>
  std::string Report(F&& f) {
    IDirect3D9* keep = d3d;
    d3d = nullptr;
    // An empty result means that f made no report, which is how the tests below check for success.
    std::string r = vltest::FirstReport(f);
    d3d = keep;
    return r;
  }
  // Not an owner: the objects are created under the game lists. Take an object out before deleting
  // it within a test.
  std::vector<TBaseGameSceneObject*> made_;
  SceneMakers view_;
};

TEST_F(WorldPlacementTest, CreatingThePlanetSystemTwiceReplacesItAndTheWorldsObjects) {
  // The handle is kept as a double, which holds any 32-bit integer exactly, so the cast back to
  // uint32_t below loses nothing.
  const double first = Number("engine_CreatePlanetSystem('data/models/space/sample_system.cm')");
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(first, HandleRegistry().HandleOf(system));
  ASSERT_NE(system->GetEnvironment(), nullptr);
  TBaseRenderUnit* helper = nullptr;
  EXPECT_TRUE(system->GetUHelper("start_a", helper));
  // A marker: once the second creation has run, its absence shows that the object list was emptied
  // along with the old system.
  new TBaseGameObjectList("made_since", GameGlobals().obj);

  // Written as data for a file system that ignores case and takes "\\".
  Number("engine_CreatePlanetSystem('Data\\\\Models\\\\Space\\\\SAMPLE_SYSTEM.cm')");
  // Only tested for null, since a new system could be allocated at the old one's address. The
  // stale handle in the next check is what proves the replacement.
  EXPECT_NE(Env()->GetPlanetSystem(), nullptr);
  EXPECT_EQ(HandleRegistry().Resolve(static_cast<uint32_t>(first)), nullptr);  // the first system is gone
  EXPECT_EQ(GameGlobals().obj->Find("made_since"), nullptr);
  // A second creation that left the old WayPoint behind would make this two. Zero is allowed
  // because only direct children are counted, while GetHelper below shows that one can be found
  // from the root.
  int waypoints = 0;
  for (TBaseRenderUnit* c : *root->Children())
    if (c && c->GetName() == "WayPoint") ++waypoints;
  TBaseRenderUnit* wp = nullptr;
  EXPECT_TRUE(root->GetHelper("WayPoint", wp));
  EXPECT_LE(waypoints, 1);

  // A description outside the game folder names no planet system.
  for (const char* outside : {"../../etc/passwd", "/etc/passwd", "data/../../game/data/models/space/sample_system.cm"})
    EXPECT_EQ(Report([&] { Lua(std::string("engine_CreatePlanetSystem('") + outside + "')"); }),
              "engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)")
        << outside;
}

TEST_F(WorldPlacementTest, ObjectsArePlacedByTheirPlacementTemplate) {
  Number("engine_CreatePlanetSystem('data/models/space/sample_system.cm')");
  root->SmartTransform(nullptr);
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  ASSERT_NE(system, nullptr);
  // Placement parameters are texts, so the location is passed as its handle in decimal.
  const std::string systemHandle = std::to_string(HandleRegistry().HandleOf(system));
  TBaseGameSceneObject* carrier = Object("carrier", "ship", {{"max_name", "start_b"}});
  engine_AddObjAdv(carrier);
  // The tree is transformed again now that the carrier is in it, before the world matrix of its
  // muzzle helper is read.
  root->SmartTransform(nullptr);
  EXPECT_EQ(PositionOf(carrier), D3DXVECTOR3(-40, 60, 0));

  // The array behind each texts list lives as long as the cases array, because the elements are
  // initialised in place. A Case copied out of this scope would be left with a dangling list.
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, std::string>> texts;
    D3DXVECTOR3 at;
  };
  D3DXVECTOR3 muzzle;
  TBaseRenderUnit* h = nullptr;
  ASSERT_TRUE(carrier->GetBRUHex()->GetHelper("muzzle_l", h));
  D3DXMATRIX hm;
  h->GetWorldMatrix(hm);
  // Direct3D matrices here are row-vector ones, so the fourth row holds the translation.
  muzzle = D3DXVECTOR3(hm._41, hm._42, hm._43);
  // One row for each way to place an object: a name in the whole system, a name within the
  // location given by handle, a helper of a parent ship, and the parent ship alone. The last one
  // gives the ship's own position, (-40, 60, 0). The last two find the carrier by name, so it has
  // to exist already.
  const Case cases[] = {
      {"global", {{"max_name", "waypoint_1"}}, D3DXVECTOR3(1500, 400, 200)},
      {"local", {{"max_name", "station_place"}, {"location_hex", systemHandle}}, D3DXVECTOR3(1200, 150, 100)},
      {"helper", {{"parent_ship_name", "carrier"}, {"helper_name", "muzzle_l"}}, muzzle},
      {"centre", {{"parent_ship_name", "carrier"}}, D3DXVECTOR3(-40, 60, 0)},
  };
  for (const Case& c : cases) {
    TBaseGameSceneObject* o = Object(c.name, "ship", c.texts);
    EXPECT_EQ(Report([&] { engine_AddObjAdv(o); }), "") << c.name;
    // Compared by distance rather than exactly, as positions that come through several transforms
    // may differ in the last digits.
    const D3DXVECTOR3 d = PositionOf(o) - c.at;
    EXPECT_LT(D3DXVec3Length(&d), 1e-3f) << c.name;
    // The render unit stands where its physics unit is.
    D3DXMATRIX w;
    o->GetBRUHex()->GetTransformMatrix(w);
    const D3DXVECTOR3 r = D3DXVECTOR3(w._41, w._42, w._43) - c.at;
    EXPECT_LT(D3DXVec3Length(&r), 1e-3f) << c.name;
  }

  // A place name together with a helper name but no parent ship matches no template. The report
  // lists the five texts in order, with empty ones left blank: start_a is first, muzzle_l fourth,
  // and the second, third and fifth are empty.
  TBaseGameSceneObject* wrong = Object("wrong", "ship", {{"max_name", "start_a"}, {"helper_name", "muzzle_l"}});
  EXPECT_EQ(Report([&] { engine_AddObjAdv(wrong); }),
            "engine_AddObj: Wrong parameters template: start_a, , , muzzle_l, ");
  // From here on the template itself is valid and the lookup fails instead: first a place the
  // system does not have, then a parent ship that no object is named after.
  TBaseGameSceneObject* missing = Object("missing", "ship", {{"max_name", "nowhere"}});
  EXPECT_EQ(Report([&] { engine_AddObjAdv(missing); }),
            "engine_AddObj: not psys.GetUHelper(\"nowhere\",uhelper)");
  TBaseGameSceneObject* noShip = Object("no_ship", "ship", {{"parent_ship_name", "ghost"}});
  EXPECT_EQ(Report([&] { engine_AddObjAdv(noShip); }), "engine_AddObj: bru=nil (43)");
}

TEST_F(WorldPlacementTest, GameObjectsMadeByScriptTakeTheirPlaceWhenCreatedAndShipsFly) {
  // Defined with empty bodies so that a call to either succeeds and does nothing.
  Lua("function setHook() end function emptyHook() end");
  // The ship's effects name templates this world has not built.
  Lua("mesh.ship.destroyFx = nil mesh.ship.damageFx = nil");
  Number("engine_CreatePlanetSystem('data/models/space/sample_system.cm')");
  root->SmartTransform(nullptr);
  // Creates the object and sets its parameters through the script commands alone. Nothing is
  // placed yet: that happens when the lists are ticked, so every parameter has to be set before
  // then.
  auto make = [&](const std::string& id, const std::string& model, const std::string& place, int soClass) {
    Lua("engine_AddVar('obj', '" + id + "', 'TGameObject')");
    Lua("engine_SetVar('obj." + id + ".spacemodel', '" + model + "')");
    Lua("engine_SetVar('obj." + id + ".max_name', '" + place + "')");
    Lua("engine_SetVar('obj." + id + ".SOClass', '" + std::to_string(soClass) + "')");
    auto* o = dynamic_cast<TGameObject*>(GameGlobals().obj->Find(id));
    made_.push_back(o);
    return o;
  };
  TGameObject* a = make("ship_a", "ship", "start_b", TGameObject::kShip);
  TGameObject* planet = make("sample_planet_red", "planet_red", "planet_red", TGameObject::kEnvironmentObject);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(planet, nullptr);
  // Children of the scene object first, then the game object's own.
  ASSERT_GT(a->Children()->size(), 12u);
  EXPECT_EQ((*a->Children())[10]->Name(), "coolingCount");
  EXPECT_EQ(a->Children()->back()->Name(), "weapon_speed_factor");
  EXPECT_EQ(a->weapon_speed_factor->Value(), 100);
  // Setting the parameters alone must not build a render unit.
  EXPECT_EQ(a->GetBRUHex(), nullptr);

  // One pass stands for a frame of 30 ms. An object made by script moves through creation here,
  // without any direct call to engine_AddObjAdv.
  auto tick = [] {
    for (auto* l : {GameGlobals().created, GameGlobals().linked, GameGlobals().created2, GameGlobals().ticked,
                    GameGlobals().packed, GameGlobals().deleted})
      l->Tick(30);
  };
  // Placement runs inside these passes, so a bad template or a missing place would show up as a
  // report here.
  EXPECT_EQ(Report([&] { tick(); tick(); }), "");
  ASSERT_NE(a->GetBRUHex(), nullptr);
  EXPECT_EQ(a->GetMesh(), GameGlobals().mesh->Find("ship"));
  EXPECT_EQ(PositionOf(a), D3DXVECTOR3(-40, 60, 0));
  EXPECT_TRUE(a->onTick->IsActive());
  EXPECT_NE(dynamic_cast<PlanetClass*>(planet->GetBRUHex()), nullptr);
  EXPECT_EQ(planet->ph->Value(), nullptr);  // planets stay out of the physics step
  EXPECT_FALSE(planet->onTick->IsActive());

  // Told to fly, the world's physics step moves it.
  Lua("engine_PhCommand('ship_a', 'goToPoint', '', 1500, 400, 200)");
  // Forty steps of 30 ms are 1.2 seconds of flight.
  for (int i = 0; i < 40; ++i) Env()->TickPhys(30);
  const D3DXVECTOR3 flown = PositionOf(a) - D3DXVECTOR3(-40, 60, 0);
  EXPECT_GT(D3DXVec3Length(&flown), 10.0f);
  D3DXMATRIX w;
  a->GetBRUHex()->GetTransformMatrix(w);
  // No SmartTransform runs between the steps and this read, so the render unit's own transform
  // must already follow the physics.
  EXPECT_EQ(D3DXVECTOR3(w._41, w._42, w._43), PositionOf(a));

  // Destroyed once.
  EXPECT_EQ(Report([&] {
              a->onDestroyedFunc(a, nullptr);
              a->onDestroyedFunc(a, nullptr);
            }),
            "");
  // The second call must neither report nor raise the value above 1.
  EXPECT_EQ(a->isDestroyed->Value(), 1);
}

// The sample container's mesh type leaves a wreck: a second after the
// container's destruction it appears where the container was and drifts.
TEST_F(WorldPlacementTest, ADestroyedContainerLeavesADriftingWreckWhereItWas) {
  Lua("function setHook() end function emptyHook() end");
  Number("engine_CreatePlanetSystem('data/models/space/sample_system.cm')");
  root->SmartTransform(nullptr);
  Lua("engine_AddVar('obj', 'box', 'TGameObject') engine_SetVar('obj.box.spacemodel', 'container') "
      "engine_SetVar('obj.box.max_name', 'container_place')");
  auto* box = dynamic_cast<TGameObject*>(GameGlobals().obj->Find("box"));
  ASSERT_NE(box, nullptr);
  made_.push_back(box);
  // Passes of 100 ms here, so that ten of them make up the wreck's one-second delay.
  auto tick = [] {
    for (auto* l : {GameGlobals().created, GameGlobals().linked, GameGlobals().created2, GameGlobals().ticked,
                    GameGlobals().packed, GameGlobals().deleted})
      l->Tick(100);
  };
  tick();
  ASSERT_NE(box->GetBRUHex(), nullptr);
  for (int i = 0; i < 10; ++i) Env()->TickPhys(30);
  root->SmartTransform(nullptr);  // the frame places the units where their physics is
  // Copied by value while the container still has a physics unit, because the object is deleted
  // before the comparison.
  const D3DXVECTOR3 where = PositionOf(box);
  // The container may be gone before its wreck is due (deleted by a script,
  // or on a frame that reaches its deletion time first): the wreck still
  // takes the place where the container was destroyed.
  std::erase(made_, box);
  box->onDestroyed->Event();
  Lua("engine_DelVar('obj.box')");
  tick();
  ASSERT_EQ(GameGlobals().obj->Find("box"), nullptr);
  // The wreck waits its second, then takes the container's place.
  TAbandonedDestroyFx* wreck = nullptr;
  // Searched for by type, since the name is generated and only its prefix is known.
  for (TBaseGameObject* c : *GameGlobals().obj->Children())
    if (auto* w = dynamic_cast<TAbandonedDestroyFx*>(c)) wreck = w;
  ASSERT_NE(wreck, nullptr);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(wreck->Name().rfind("dFx_", 0), 0u);
  EXPECT_FLOAT_EQ(wreck->lifetime->Value(), 20);
  // With the pass made after the deletion, these eight bring the wreck to 900 ms, just short of
  // its second. The two passes after the check take it to 1100 ms, past the delay.
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(wreck->GetBRUHex(), nullptr);
  tick();
  tick();
  ASSERT_NE(wreck->GetBRUHex(), nullptr);
  // Recorded only now that it has been placed and has a physics unit for TearDown to free.
  made_.push_back(wreck);
  EXPECT_EQ(wreck->GetMesh(), GameGlobals().mesh->Find("wreck"));
  const D3DXVECTOR3 placed = PositionOf(wreck) - where;
  EXPECT_LT(D3DXVec3Length(&placed), 5.0f);  // one 30 ms step from the container's place
  const D3DXVECTOR3 before = PositionOf(wreck);
  // Steps the physics for 600 ms without any command to the wreck, so the distance covered comes
  // from its own drift.
  for (int i = 0; i < 20; ++i) Env()->TickPhys(30);
  const D3DXVECTOR3 drift = PositionOf(wreck) - before;
  EXPECT_GT(D3DXVec3Length(&drift), 1.0f);
}


// A ship with a forward gun and a turret, flying; rockets put out by either.
class RocketPlacementTest : public WorldPlacementTest {
 protected:
  // Places the ship first, then hangs a gun and a turret on slots of its model, and finally gets
  // it moving. A failed ASSERT ends the set-up and gtest then skips the test body, so tests can
  // use ship, shipUnit, gun and turret without checking them.
  void SetUp() override {
    WorldPlacementTest::SetUp();
    if (HasFatalFailure()) return;
    Lua("function setHook() end function emptyHook() end");
    Lua("mesh.ship.destroyFx = nil mesh.ship.damageFx = nil");
    Number("engine_CreatePlanetSystem('data/models/space/sample_system.cm')");
    root->SmartTransform(nullptr);
    Lua("engine_AddVar('obj', 'carrier', 'TGameObject') engine_SetVar('obj.carrier.spacemodel', 'ship') "
        "engine_SetVar('obj.carrier.max_name', 'start_b') engine_SetVar('obj.carrier.SOClass', '2')");
    ship = dynamic_cast<TGameObject*>(GameGlobals().obj->Find("carrier"));
    ASSERT_NE(ship, nullptr);
    made_.push_back(ship);
    Tick();
    shipUnit = ship->GetBRUHex();
    ASSERT_NE(shipUnit, nullptr);
    GameOpsClass* ops = GameOpsOf(shipUnit);
    TBaseRenderUnit* gunSlot = nullptr;
    // The two slot names are easily confused: slot_gun_l takes the forward gun, gun_slot the
    // turret.
    ops->AttachSlot2(*ops->GetCMTree(), "slot_gun_l", gunSlot);
    ASSERT_NE(gunSlot, nullptr);
    gun = TBaseRenderUnit::Create<CannonClass>(gunSlot);
    ASSERT_TRUE(gun->LoadGunModel("gun", ""));
    gunSlot->Attach(gun);
    TBaseRenderUnit* turretSlot = nullptr;
    ops->AttachSlot2(*ops->GetCMTree(), "gun_slot", turretSlot);
    ASSERT_NE(turretSlot, nullptr);
    turret = TBaseRenderUnit::Create<TurretClass>(turretSlot);
    ASSERT_TRUE(turret->LoadFromGunModel("turret"));
    turretSlot->Attach(turret);
    // Under way, so that the rocket inherits a velocity of its own.
    Lua("engine_PhCommand('carrier', 'goToPoint', '', 1500, 400, 200)");
    // After 600 ms of flight the tree is transformed once more, so that the helpers on the guns
    // are read where the ship has got to.
    for (int i = 0; i < 20; ++i) Env()->TickPhys(30);
    root->SmartTransform(nullptr);
  }
  void Tick() {
    for (auto* l : {GameGlobals().created, GameGlobals().linked, GameGlobals().created2, GameGlobals().ticked,
                    GameGlobals().packed, GameGlobals().deleted})
      l->Tick(30);
  }
  // A rocket at the launcher's helper, not yet placed.
  TGameObjectRocket* Rocket(TEngineObject* launcher, const std::string& helper) {
    auto* r = new TGameObjectRocket("rocket", GameGlobals().obj);
    // A test may make several rockets, all of them starting out with the same name in the same
    // list.
    r->MakeUniqueName();
    // With its creation event off, the rocket is left for the test to place by calling
    // engine_AddRocketAdv itself.
    r->onCreated->Deactivate();
    // Typed as a general engine object so that the failure cases can pass null, a game object or
    // an unsuitable unit.
    r->setGunId(launcher);
    r->setHelperId(helper);
    r->mesh->stringUpdate("general_missile");
    made_.push_back(r);
    return r;
  }
  static D3DXVECTOR3 HelperAt(TBaseRenderUnit* unit, const std::string& name) {
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(unit->GetHelper(name, h)) << name;
    D3DXMATRIX m;
    h->GetWorldMatrix(m);
    return D3DXVECTOR3(m._41, m._42, m._43);
  }
  static BaseAIUnitClass* Physics(TBaseGameSceneObject* o) { return dynamic_cast<BaseAIUnitClass*>(o->ph->Value()); }

  TGameObject* ship = nullptr;
  TBaseRenderUnit* shipUnit = nullptr;
  // Owned by the render tree, not by the fixture. A test that releases the gun sets this to null.
  CannonClass* gun = nullptr;
  TurretClass* turret = nullptr;
};

TEST_F(RocketPlacementTest, ARocketLeavesItsLaunchersMuzzleAtTheShipsVelocityPlusItsTopSpeed) {
  static_assert(BRU_ROCKET == 256);
  D3DXVECTOR3 shipVelocity;
  Physics(ship)->GetVelocity(&shipVelocity, nullptr, nullptr);
  // Well above the tolerance used below, so a rocket that failed to inherit the ship's velocity
  // could not pass unnoticed.
  ASSERT_GT(D3DXVec3Length(&shipVelocity), 1.0f);
  // The lookup is by the part's name in the turret model, so the spelling has to match the
  // model's.
  TBaseRenderUnit* barrel = turret->FindChildBRU("burel");
  ASSERT_NE(barrel, nullptr);
  const struct {
    const char* launcher;
    TBaseRenderUnit* unit;
    TBaseRenderUnit* withHelpers;  // a turret's helpers sit on its barrel
  } cases[] = {{"cannon", gun, gun}, {"turret", turret, barrel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher);
    TGameObjectRocket* r = Rocket(c.unit, "weapon");
    EXPECT_EQ(Report([&] { engine_AddRocketAdv(r); }), "");
    TBaseRenderUnit* unit = r->GetBRUHex();
    BaseAIUnitClass* bpu = Physics(r);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(bpu, nullptr);
    // The launch uses two helpers: the one named by the rocket and the one with "_out" added to
    // that name. The line from the first to the second gives the direction of fire.
    const D3DXVECTOR3 start = HelperAt(c.withHelpers, "weapon"), exit = HelperAt(c.withHelpers, "weapon_out");
    // It starts at the exit helper, its unit there too.
    const D3DXVECTOR3 offPlace = bpu->GetPosition() - exit;
    EXPECT_LT(D3DXVec3Length(&offPlace), 1e-3f);
    D3DXVECTOR3 unitAt;
    unit->GetPosition(unitAt);
    const D3DXVECTOR3 unitOff = unitAt - exit;
    EXPECT_LT(D3DXVec3Length(&unitOff), 1e-3f);
    // The ship's velocity plus the missile's top speed (260 in the sample's
    // mesh table) along the muzzle.
    D3DXVECTOR3 along = exit - start;
    D3DXVec3Normalize(&along, &along);
    D3DXVECTOR3 velocity;
    bpu->GetVelocity(&velocity, nullptr, nullptr);
    // For example, a ship moving at (10, 0, 0) and firing along +x should give the rocket (270, 0,
    // 0). The physics is not stepped between reading the ship's velocity and this check, so the
    // two can be compared.
    const D3DXVECTOR3 offVelocity = velocity - (shipVelocity + along * 260.0f);
    EXPECT_LT(D3DXVec3Length(&offVelocity), 1e-2f);
    EXPECT_TRUE(unit->_Is(BRU_ROCKET));
    // The rocket's and the launcher's game ops know each other.
    GameOpsClass* own = GameOpsOf(unit);
    GameOpsClass* launcher = GameOpsOf(c.unit);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Linked(), launcher);
    EXPECT_EQ(launcher->Linked(), own);
  }
}

TEST_F(RocketPlacementTest, ALauncherKnowsItsLastRocketUntilThatOneGoes) {
  TGameObjectRocket* first = Rocket(gun, "weapon");
  TGameObjectRocket* second = Rocket(gun, "weapon");
  engine_AddRocketAdv(first);
  engine_AddRocketAdv(second);
  GameOpsClass* launcher = GameOpsOf(gun);
  GameOpsClass* secondOps = GameOpsOf(second->GetBRUHex());
  // The launcher holds one link and the later rocket takes it over, while the first rocket still
  // points back at the launcher. The links are therefore no longer mutual, and the first rocket's
  // end must not clear a link that now belongs to the second.
  EXPECT_EQ(launcher->Linked(), secondOps);
  EXPECT_EQ(GameOpsOf(first->GetBRUHex())->Linked(), launcher);
  // Units marked for release go at the end of the frame, their game ops after them.
  auto endFrame = [&] {
    // Takes the released units out of the child lists before the destroy manager runs. Its several
    // passes give the game ops, which go after their units, time to go too.
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    for (int i = 0; i < 3; ++i) DestroyManager().Process();
  };
  // The first one going leaves the launcher with the second.
  first->Destroy();
  endFrame();
  EXPECT_EQ(launcher->Linked(), secondOps);
  // The launcher going leaves the rocket with none.
  gun->MarkForRelease();
  // Cleared before the frame ends, as the unit does not outlive it.
  gun = nullptr;
  endFrame();
  EXPECT_EQ(secondOps->Linked(), nullptr);
}

TEST_F(RocketPlacementTest, ARocketWithoutALaunchersShipOrHelperIsReported) {
  // Attached straight to the root, so there is no ship above it to find.
  auto* loose = TBaseRenderUnit::Create<CannonClass>(root);
  root->AddChild(loose);
  // Sits in the gun's slot and so does belong to the ship, but no model is loaded into it. It
  // passes the ship check and fails only when the barrel is looked for.
  auto* bare = TBaseRenderUnit::Create<TurretClass>(gun->Parent());  // no barrel
  gun->Parent()->AddChild(bare);
  const std::string noShip = "engine_AddRocketAdv: not fgo.GetParentShip(TObject(shipBRU))";
  // The rows follow the order of the checks: the ship, the kind of launcher, the unit carrying the
  // helpers, the helper, then the exit helper. In the last row weapon_out exists, so the first
  // lookup succeeds, and adding "_out" again asks for weapon_out_out, which the gun lacks.
  const struct {
    const char* what;
    TEngineObject* launcher;
    const char* helper;
    std::string report;
  } cases[] = {
      {"no launcher", nullptr, "weapon", noShip},
      {"a game object for a unit", ship, "weapon", noShip},
      {"a gun on no ship", loose, "weapon", noShip},
      {"the ship itself", shipUnit, "weapon", "engine_AddRocketAdv: unknown obj type"},
      {"a turret without its barrel", bare, "weapon", "engine_AddRocketAdv: bruWithHelper"},
      {"no such helper", gun, "nosuch",
       "engine_AddRocketAdv: not bruWithHelper.GetHelper(\"nosuch\"), " + gun->GetName()},
      {"no exit helper", gun, "weapon_out",
       "engine_AddRocketAdv: not bruWithHelper.GetHelper(\"weapon_out_out\"), " + gun->GetName()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rocket for every case, so nothing left by one failed launch can affect the next.
    TGameObjectRocket* r = Rocket(c.launcher, c.helper);
    EXPECT_EQ(Report([&] { engine_AddRocketAdv(r); }), c.report);
    EXPECT_FALSE(r->GetBRUHex() && r->GetBRUHex()->_Is(BRU_ROCKET));  // never made a rocket
  }
}

}  // namespace
}  // namespace phtest
