// The world script functions on the sample planet system and the sample
// mission's outpost location: locations, universal helpers and their lists,
// planets, the environment's reload and the dump; the physics functions that
// need real ships (distances to helpers, the gun cone); and the effect, ship
// and turret functions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "fx/FX_Portal.h"
#include "game/ge_gameroot.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "game/ge_world.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PhysicsTestSupport.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Turret.h"
#include "scene/WE_Location.h"
#include "script/RE_WorldFuncs.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"
#include "ui/IE_Console.h"
#include "ui/IE_desktop.h"

namespace phtest {
namespace {

constexpr const char* kSystem = "data/models/space/sample_system.cm";
constexpr const char* kOutpost = "data/models/space/sample_outpost.cm";

class WorldFuncsTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    CreateGameRoot();
    CreateGameLists();
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
    Lua("function setHook() end function emptyHook() end");
    system_ = Number(std::string("engine_CreatePlanetSystem('") + kSystem + "')");
    root->SmartTransform(nullptr);
    ASSERT_NE(Env()->GetPlanetSystem(), nullptr);
  }
  void TearDown() override {
    for (TBaseGameSceneObject* o : made_)
      if (auto* u = dynamic_cast<BaseAIUnitClass*>(o->ph->Value())) u->Free();
    Env()->DestroyPlanetSystem();
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    GoldenFrameFixture::TearDown();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  std::string Text(const std::string& expression) {
    Lua("v_ = " + expression);
    return EvalLuaString("v_");
  }
  double Number(const std::string& expression) { return std::stod(Text(expression)); }
  // The first report of f; the device stays the fixture's (a report that ends
  // the game would release it).
  template <class F>
  std::string Report(F&& f) {
    IDirect3D9* keep = d3d;
    d3d = nullptr;
    std::string r = vltest::FirstReport(f);
    d3d = keep;
    return r;
  }
  std::string ReportOf(const std::string& statement) {
    return Report([&] { Lua(statement); });
  }
  // A statement's report, and its answer where it reports nothing.
  struct Answer {
    std::string statement, result, report;
  };
  template <size_t N>
  void ExpectAnswers(const Answer (&answers)[N]) {
    for (const Answer& c : answers) {
      SCOPED_TRACE(c.statement);
      Lua("v_ = nil");
      EXPECT_EQ(ReportOf("v_ = " + c.statement), c.report);
      if (c.report.empty()) {
        EXPECT_EQ(EvalLuaString("v_"), c.result);
      }
    }
  }
  // A sample ship of "obj" placed at a named point of the system.
  TBaseGameSceneObject* Ship(const std::string& name, const std::string& place) {
    auto* o = new TBaseGameSceneObject(name, GameGlobals().obj);
    (new TGameMeshLink("mesh", o))->stringUpdate("ship");
    (new TGameObjectStringParam("max_name", o))->setValue(place);
    made_.push_back(o);
    engine_AddObjAdv(o);
    root->SmartTransform(nullptr);
    return o;
  }
  static std::string HandleOf(TEngineObject* o) { return HandleToText(HandleRegistry().HandleOf(o)); }
  static D3DXVECTOR3 At(TBaseRenderUnit* u) {
    D3DXVECTOR3 p;
    u->GetPosition(p);
    return p;
  }
  // The outpost of the sample mission, loaded into the system.
  std::string LoadOutpost() { return Text(std::string("engine_LoadLocation('") + kOutpost + "')"); }

  double system_ = 0;
  std::vector<TBaseGameSceneObject*> made_;
  SceneMakers view_;
};

TEST_F(WorldFuncsTest, ALocationLoadsIntoThePlanetSystemAndListsItsHelpersButTheFogOnes) {
  const std::string outpost = LoadOutpost();
  auto* location = dynamic_cast<WELocationClass*>(HandleRegistry().Resolve(static_cast<uint32_t>(std::stod(outpost))));
  ASSERT_NE(location, nullptr);
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  EXPECT_TRUE(system->FindInChilds(location));
  // Helpers, then spheres, then objects; "fog_haze" is left out.
  EXPECT_EQ(Text("engine_GetLocationHelpersList(" + outpost + ")"), "outpost_gate#outpost_post#outpost_zone#outpost_mark#");
  const std::string systemList = Text("engine_GetPlanetSystemHelpersList()");
  EXPECT_EQ(systemList.rfind("start_a#start_b#start_c#station_place#", 0), 0u) << systemList;
  // The system's spheres: the radius rounded, in the 23-character form.
  EXPECT_EQ(Text("engine_GetLocationsBSphereList()"), "SUNLIGHT_1_mesh# 4.00000000000000E+0003#");

  // On the system's waypoint the outpost's gate stands where the waypoint is.
  Lua("engine_AssignLocationToUHelper(" + outpost + ", 'waypoint_1')");
  const std::string gate = Text("engine_GetUniversalHelperHex('outpost_gate', " + outpost + ")");
  auto* gateUnit = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(static_cast<uint32_t>(std::stod(gate))));
  ASSERT_NE(gateUnit, nullptr);
  const D3DXVECTOR3 off = At(gateUnit) - D3DXVECTOR3(1500, 400, 200);
  EXPECT_LT(D3DXVec3Length(&off), 1e-3f);
  const std::string waypoint = Text("engine_GetUniversalHelperHex('waypoint_1')");
  EXPECT_EQ(Number("engine_GetHelperRange(" + gate + ", " + waypoint + ")"), 0);
  // On a ship the outpost takes the ship's place.
  TBaseGameSceneObject* ship = Ship("carrier", "start_b");
  Lua("engine_AssignLocationToBru(" + outpost + ", " + HandleOf(ship->GetBRUHex()) + ")");
  const D3DXVECTOR3 onShip = At(gateUnit) - D3DXVECTOR3(-40, 60, 0);
  EXPECT_LT(D3DXVec3Length(&onShip), 1e-3f);
}

TEST_F(WorldFuncsTest, HelperFunctionsAnswerOrReportByTheirArguments) {
  const std::string outpost = LoadOutpost();
  auto* strayUnit = TBaseRenderUnit::Create<WELocationClass>(nullptr);
  const std::string stray = HandleOf(strayUnit);
  const std::string start = Text("engine_GetUniversalHelperHex('start_a')");
  const Answer cases[] = {
      {"engine_IsHelper('start_a')", "1", ""},
      {"engine_IsHelper('outpost_gate')", "0", ""},
      {"engine_IsHelper('outpost_gate', " + outpost + ")", "1", ""},
      {"engine_IsHelper('fog_haze', " + outpost + ")", "1", ""},
      // Left open: no name, or more than two arguments, answer 0.
      {"engine_IsHelper()", "0", ""},
      {"engine_IsHelper('start_a', " + outpost + ", 1)", "0", ""},
      {"engine_IsHelper('start_a', " + stray + ")", "",
       "engine_IsHelper: not psys.FindInChildsOnly(loc), loc: " + HandleToHex(std::stoul(stray))},
      {"engine_GetUniversalHelperHex('nowhere')", "", "engine_GetUniversalHelperHex: not psys.GetUHelper(\"nowhere\",uhelper)"},
      {"engine_GetUniversalHelperHex('nowhere', " + outpost + ")", "",
       "engine_GetUniversalHelperHex: loc.GetUHelper({UniHelperName}nowhere,uhelper)"},
      // A location outside the planet system gives 0 without a report.
      {"engine_GetUniversalHelperHex('start_a', " + stray + ")", "0", ""},
      {"engine_GetHelperRange(" + start + ", " + start + ")", "0", ""},
      {"engine_GetHelperRange('', " + start + ")", "", "engine_GetHelperRange: (str[0]=\"\")or(str[1]=\"\"), , " + start},
      {"engine_GetLocationHelpersList()", "", "engine_GetLocationHelpersList: NumElements<1"},
      {"engine_GetLocationHelpersList(" + stray + ")", "", "engine_GetLocationHelpersList: not psys.FindInChildsOnly(loc)"},
      {"engine_AssignLocationToUHelper()", "", "engine_AssignLocationToUHelper: NumElements<1"},
      {"engine_AssignLocationToUHelper(" + stray + ", 'start_a')", "", "engine_AssignLocationToUHelper: not psys.FindInChildsOnly(loc)"},
      {"engine_AssignLocationToUHelper(" + outpost + ", 'nowhere')", "", "engine_AssignLocationToUHelper: not psys.GetUHelper(nowhere,uhelper)"},
      {"engine_ChangeObjMesh('', 'ship')", "", "engine_ChangeObjMesh: strID= , meshName= ship"},
  };
  ExpectAnswers(cases);
  // A location file outside the game folder loads nothing.
  EXPECT_EQ(ReportOf("engine_LoadLocation('../../etc/passwd')"), "engine_LoadLocation: exeption");
  strayUnit->Free();
}

TEST_F(WorldFuncsTest, AnEncounterHelperStandsAheadOfTheShipOnceByItsName) {
  TBaseGameSceneObject* ship = Ship("carrier", "start_b");
  TBaseRenderUnit* unit = ship->GetBRUHex();
  const std::string hex = HandleOf(unit);
  const std::string helper = Text("engine_AddEncounterHelper(" + hex + ", 'meet', 250)");
  auto* h = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(static_cast<uint32_t>(std::stod(helper))));
  ASSERT_NE(h, nullptr);
  const D3DXMATRIX& m = unit->WorldMatrix();
  const D3DXVECTOR3 expected = At(unit) + D3DXVECTOR3(m._11, m._12, m._13) * 250.0f;
  const D3DXVECTOR3 off = At(h) - expected;
  EXPECT_LT(D3DXVec3Length(&off), 1e-2f);
  EXPECT_EQ(Text("engine_GetUniversalHelperHex('meet')"), helper);
  EXPECT_NEAR(Number("engine_GetHelperRange(" + hex + ", " + helper + ")"), 250, 0.5);

  const struct {
    std::string statement, report;
  } cases[] = {
      {"engine_AddEncounterHelper(" + hex + ", 'meet', 100)",
       "engine_AddEncounterHelper: psys.GetUWHelper(\"meet\"): Helper already exists"},
      {"engine_AddEncounterHelper(" + hex + ", '', 100)", "engine_AddEncounterHelper: wrong parameter: \"\"; index: 1"},
      {"engine_AddEncounterHelper(" + hex + ", 'other')", "engine_AddEncounterHelper: wrong parameter: \"\"; index: 2"},
      {"engine_AddEncounterHelper('12345', 'other', 100)", "engine_AddEncounterHelper: not TEngine.FindShipBRU(bru)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportOf(c.statement), c.report) << c.statement;
  // The existing helper kept its place.
  const D3DXVECTOR3 still = At(h) - expected;
  EXPECT_LT(D3DXVec3Length(&still), 1e-2f);

  // Deleted, it is renamed and goes at the end of the frame.
  Lua("engine_DelGlobalHelper(" + helper + ")");
  EXPECT_EQ(h->GetName(), "_deleted_meet");
  EXPECT_TRUE(h->_Is(BRU_MARKEDFORRELEASE));
}

// A name that would make a pasted statement of its own is only a table key:
// the planet's handle lands in obj[name].hex and nothing of the name runs.
TEST_F(WorldFuncsTest, APlanetsNameIsAKeyOfTheScriptsTableAndRunsNoCode) {
  const std::string name = "x=1 hacked=1 y";
  // The game object of the planet names its place and its model.
  auto* o = new TBaseGameObjectList(name, GameGlobals().obj);
  (new TGameObjectStringParam("max_name", o))->setValue("planet_red");
  (new TGameObjectStringParam("spacemodel", o))->setValue("planet_red");
  const double handle = Number("engine_AddEnvObj(" + LuaQuote(name) + ")");
  EXPECT_EQ(Text("tostring(hacked)"), "nil");
  EXPECT_EQ(Number("obj[" + LuaQuote(name) + "].hex"), handle);
  auto* planet = dynamic_cast<PlanetClass*>(HandleRegistry().Resolve(static_cast<uint32_t>(handle)));
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(planet->Parent(), Env()->GetPlanetSystem()->GetEnvironment());

  // The environment made again keeps the planet.
  TEnvironmentClass* before = Env()->GetPlanetSystem()->GetEnvironment();
  EXPECT_EQ(ReportOf("engine_ReloadEnvironment()"), "");
  TEnvironmentClass* after = Env()->GetPlanetSystem()->GetEnvironment();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(planet->Parent(), after);
  EXPECT_FALSE(planet->_Is(BRU_MARKEDFORRELEASE));
}

// The functions that make or find the world's places echo their call to the
// console and the engine log, the others to the console only; a camera
// command goes to both.
TEST_F(WorldFuncsTest, EchoesGoToTheConsoleAndThoseOfThePlaceMakersToTheEngineLog) {
  vltest::ScopedLogs logs(true);
  vltest::ScopedEngineLog engineLogOn;
  const bool consoleWas = Console().textLayerReady;
  Console().textLayerReady = true;
  Console().Clear();
  const std::string outpost = LoadOutpost();
  Lua("engine_GetLocationHelpersList(" + outpost + ")");
  Lua("engine_GetUniversalHelperHex('start_a')");
  Lua("engine_SetCameraParams('a', 1)");
  engineLogOn.Flush();
  const std::vector<std::string> console = Console().Lines();
  Console().textLayerReady = consoleWas;

  const std::string load = std::string("engine_LoadLocation: , ") + kOutpost,
                    list = "engine_GetLocationHelpersList: , " + outpost,
                    helper = "engine_GetUniversalHelperHex: , start_a", camera = "Camera command: a, 1, ";
  for (const std::string& echo : {load, list, helper, camera})
    EXPECT_NE(std::find(console.begin(), console.end(), echo), console.end()) << echo;
  const std::string engineLog = logs.Read("engine_log.txt"), log = logs.Read("log.txt");
  EXPECT_NE(engineLog.find(load + "\n"), std::string::npos) << engineLog;
  EXPECT_NE(engineLog.find(helper + "\n"), std::string::npos) << engineLog;
  EXPECT_NE(engineLog.find(camera + "\n"), std::string::npos) << engineLog;
  EXPECT_NE(engineLog.find("engine_GetUniversalHelperHex: start_a="), std::string::npos) << engineLog;
  EXPECT_EQ(engineLog.find(list), std::string::npos) << engineLog;
  for (const std::string& echo : {load, list, helper, camera}) EXPECT_EQ(log.find(echo), std::string::npos) << log;
}

TEST_F(WorldFuncsTest, TheDumpWritesBothTreesToTheEngineLog) {
  vltest::ScopedLogs logs(true);
  vltest::ScopedEngineLog engineLogOn;
  LoadOutpost();
  // The dump writes the engine log out itself.
  Lua("engine_Dump()");
  const std::string log = logs.Read("engine_log.txt");
  const size_t system = log.find("PLANET SYSTEM{"), systemEnd = log.find("}PLANET SYSTEM"),
               engine = log.find("ENGINE{", systemEnd), engineEnd = log.find("}ENGINE");
  ASSERT_NE(system, std::string::npos) << log;
  ASSERT_NE(engineEnd, std::string::npos) << log;
  EXPECT_LT(system, systemEnd);
  EXPECT_LT(engine, engineEnd);
  // The outpost is a child of the system, the environment one of the engine root.
  EXPECT_NE(log.substr(system, systemEnd - system).find("  WELocationClass"), std::string::npos);
  EXPECT_NE(log.substr(engine, engineEnd - engine).find("TEnvironmentClass Environment"), std::string::npos);
}

// What the functions that place, list and change the world's parts write
// about it goes to the engine log, none of it to the general log.
TEST_F(WorldFuncsTest, TheLinesOfThePlacingListingAndDumpingFunctionsGoToTheEngineLog) {
  vltest::ScopedLogs logs(true);
  vltest::ScopedEngineLog engineLogOn;
  auto* planetObject = new TBaseGameObjectList("red", GameGlobals().obj);
  (new TGameObjectStringParam("max_name", planetObject))->setValue("planet_red");
  (new TGameObjectStringParam("spacemodel", planetObject))->setValue("planet_red");
  auto* portal = TBaseRenderUnit::Create<FXPortalClass>(root);
  root->AddChild(portal);
  TBaseGameSceneObject* ship = nullptr;
  Lua("outpost = engine_LoadLocation('" + std::string(kOutpost) + "')");

  const struct {
    std::function<void()> act;
    std::vector<std::string> lines;
  } cases[] = {
      {[&] { ship = Ship("carrier", "start_b"); },
       {"engine_AddObj: className: ", "корабль появляется в точке глобального пространства"}},
      {[&] { Lua("meet = engine_AddEncounterHelper(" + HandleOf(ship->GetBRUHex()) + ", 'meet', 250)"); },
       {"engine_AddEncounterHelper: meet="}},
      {[&] { Lua("engine_DelGlobalHelper(meet)"); }, {"engine_DelGlobalHelper: meet="}},
      {[&] { Lua("engine_AssignLocationToUHelper(outpost, 'waypoint_1')"); }, {"engine_AssignLocationToUHelper: "}},
      {[&] { Lua("engine_AssignLocationToBru(outpost, " + HandleOf(ship->GetBRUHex()) + ")"); },
       {"engine_AssignLocationToUHelper: "}},
      {[&] { Lua("engine_GetLocationsBSphereList()"); }, {"bs: SUNLIGHT_1_mesh, radius: "}},
      {[&] { Lua("engine_GetPlanetSystemHelpersList()"); }, {"uh: start_a="}},
      {[&] { Lua("engine_AddEnvObj('red')"); }, {"engine_AddEnvObj: red: "}},
      {[&] { Lua("engine_ReloadEnvironment()"); }, {"engine_ReloadEnvironment: env: "}},
      {[&] { Lua("engine_Dump()"); }, {"PLANET SYSTEM{", "}PLANET SYSTEM", "ENGINE{", "}ENGINE"}},
      {[&] { Lua("engine_ModifyVEffect('" + portal->GetHexID() + "', 'close')"); },
       {"engine_ModifyVEffect: " + portal->GetHexID() + ", close, "}},
  };
  size_t seen = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].act();
    engineLogOn.Flush();
    // Only the lines this call added, each after a line break.
    const std::string engineLog = "\n" + logs.Read("engine_log.txt"), added = engineLog.substr(seen);
    seen = engineLog.size() - 1;
    const std::string log = logs.Read("log.txt");
    for (const std::string& line : cases[i].lines) {
      EXPECT_NE(added.find("\n" + line), std::string::npos) << "case " << i << ": " << line << "\n" << added;
      EXPECT_EQ(log.find(line), std::string::npos) << "case " << i << ": " << line << "\n" << log;
    }
  }
}

TEST_F(WorldFuncsTest, DistancesToHelpersAndTheGunCone) {
  TBaseGameSceneObject* a = Ship("shooter", "start_a");
  TBaseGameSceneObject* b = Ship("target", "waypoint_1");
  const std::string ha = HandleOf(a->GetBRUHex()), hb = HandleOf(b->GetBRUHex());
  // From start_a (the origin) to station_place: the unrounded distance.
  EXPECT_NEAR(Number("engine_PhDotRange('station_place', 'shooter')"), std::sqrt(1200.0 * 1200 + 150 * 150 + 100 * 100),
              1e-2);
  EXPECT_EQ(Number("engine_PhDotRangeHex(" + ha + ", '$" + HandleToHex(std::stoul(hb)) + "')"),
            std::nearbyint(std::sqrt(1500.0 * 1500 + 400 * 400 + 200 * 200)));

  // The gun axis runs from the nozzle to the muzzle, along the ship's nose:
  // its own muzzle lies on the axis, the other ship's muzzle ahead 8.9
  // degrees off it, the nozzle of a ship at start_c behind.
  TBaseGameSceneObject* c = Ship("behind", "start_c");
  const std::string hc = HandleOf(c->GetBRUHex());
  struct Case {
    std::string target, helper, angle;
    int inside;
  } cases[] = {{ha, "muzzle_l", "10", 1}, {hb, "muzzle_l", "30", 1}, {hb, "muzzle_l", "5", 0},
               {hc, "nozzle_l", "89", 0}, {ha, "nozzle_l", "30", 0}};
  for (const Case& k : cases) {
    const std::string call = "engine_PhGunGetting(" + ha + ", 'nozzle_l', 'muzzle_l', " + k.angle + ", " + k.target +
                             ", '" + k.helper + "')";
    EXPECT_EQ(Number(call), k.inside) << call;
  }
  EXPECT_EQ(Number("engine_PhGunGetting(" + ha + ", 'nozzle_r', 'muzzle_r', 30, " + ha + ")"), -1);

  const struct {
    std::string statement, report;
  } reports[] = {
      {"engine_PhDotRangeHex(" + ha + ", " + hb + ", 1)", "engine_PhDotRangeHex: n <> 2"},
      {"engine_PhDotRangeHex('x', " + hb + ")", "Exception ads2i: _str=x: engine_PhDotRangeHex: ads2i 1"},
      {"engine_PhDotRange('nowhere', 'shooter')", "CMTreeClass.GetUniversalHelper(): unknown helper [nowhere]!!!"},
      {"engine_PhDotRange('start_a', '')", "engine_PhDotRange: AIUnit=nil, obj= , helper= start_a"},
      {"engine_GetStringPhParams('')", "engine_GetStringPhParams: str[0]='"},
      {"engine_GetStringPhParams('12345')", "engine_GetStringPhParams: not TEngine.FindShipBRU(bru)"},
  };
  for (const auto& r : reports) EXPECT_EQ(ReportOf(r.statement), r.report) << r.statement;
  // The number last given for an argument is kept with its handle: the same
  // handle as text is still read as text, a fraction of it still refused.
  const double ab = std::nearbyint(std::sqrt(1500.0 * 1500 + 400 * 400 + 200 * 200));
  EXPECT_EQ(Number("engine_PhDotRangeHex(" + ha + ", " + hb + ")"), ab);
  EXPECT_EQ(Number("engine_PhDotRangeHex('" + ha + "', " + hb + ")"), ab);
  EXPECT_EQ(Number("engine_PhDotRangeHex(" + ha + ", " + hb + ")"), ab);
  // The length is rounded to the nearest whole number, halves to the even
  // one, and far lengths keep the float's value.
  TBaseRenderUnit* from = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  TBaseRenderUnit* to = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  from->SetWorldPosition(D3DXVECTOR3(10, -20, 30));
  const std::string hFrom = std::to_string(HandleRegistry().HandleOf(from)),
                    hTo = std::to_string(HandleRegistry().HandleOf(to));
  const struct {
    float dx;
    double length;
  } lengths[] = {{0, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {2.49f, 2}, {-7.51f, 8}, {16777217.0f, 16777216},
                 {1e10f, 1e10}};
  for (const auto& l : lengths) {
    to->SetWorldPosition(D3DXVECTOR3(10 + l.dx, -20, 30));
    EXPECT_EQ(Number("engine_PhDotRangeHex(" + hFrom + ", " + hTo + ")"), l.length) << l.dx;
  }
  from->Free();
  to->Free();
  EXPECT_EQ(ReportOf("engine_PhDotRangeHex(" + ha + " + 0.5, " + hb + ")"),
            "Exception ads2i: _str=" + ha + ".5: engine_PhDotRangeHex: ads2i 1");
  EXPECT_EQ(Number("engine_PhDotRangeHex(" + hb + ", " + ha + ")"), ab);
  // A unit that went is refused though its handle named it a moment ago.
  auto* gone = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  gone->SetWorldPosition(D3DXVECTOR3(30, 40, 0));
  const std::string hg = HandleOf(gone);
  EXPECT_EQ(Number("engine_PhDotRangeHex(" + ha + ", " + hg + ")"), 50);
  gone->Free();
  EXPECT_EQ(ReportOf("engine_PhDotRangeHex(" + ha + ", " + hg + ")"),
            "engine_PhDotRangeHex fault: engine_PhDotRangeHex: ads2i 2");
  Env()->DestroyPlanetSystem();
  EXPECT_EQ(ReportOf("engine_GetStringPhParams(" + ha + ")"), "engine_GetStringPhParams: Env.GetPlanetSystem(psys)=false");
}

// A ship's place and motion read as text put another ship (of another
// heading and size, elsewhere) where the first one was, facing and moving as
// it did, keeping its own size, its render unit with it at once; a text that
// is no place and motion leaves the ship as it was.
TEST_F(WorldFuncsTest, AShipsPlaceAndMotionAsTextPutAShipBackWhereItWas) {
  TBaseGameSceneObject* a = Ship("shooter", "waypoint_1");
  TBaseGameSceneObject* b = Ship("target", "start_c");
  auto* pa = dynamic_cast<BaseAIUnitClass*>(a->ph->Value());
  auto* pb = dynamic_cast<BaseAIUnitClass*>(b->ph->Value());
  ASSERT_TRUE(pa && pb);
  // The second ship is of another size along each of its axes.
  const float size[3] = {1.5f, 2.5f, 0.75f};
  D3DXMATRIX sized = pb->WorldMatrix();
  for (int row = 0; row < 3; ++row) {
    const float length = D3DXVec3Length(reinterpret_cast<const D3DXVECTOR3*>(sized.m[row]));
    for (int col = 0; col < 3; ++col) sized.m[row][col] *= size[row] / length;
  }
  pb->SetMatrix(sized);
  // Turned off the axes and moving, far out.
  D3DXMATRIX turn;
  D3DXMatrixRotationYawPitchRoll(&turn, 0.7f, -0.4f, 1.1f);
  MatrixSetTranslation(turn, D3DXVECTOR3(-91234.5f, 40321.25f, 70007.75f));
  pa->SetMatrix(turn);
  pa->SetVelocityVector(D3DXVECTOR3(12.5f, -3.25f, 80));
  const std::string ha = HandleOf(a->GetBRUHex()), hb = HandleOf(b->GetBRUHex());
  const std::string text = Text("engine_GetStringPhParams(" + ha + ")");
  EXPECT_EQ(Number("engine_SetStringPhParams(" + hb + ", " + LuaQuote(text) + ")"), 1) << text;
  const D3DXVECTOR3 p = pb->GetPosition();
  D3DXVECTOR3 v;
  pb->GetVelocity(&v, nullptr, nullptr);
  EXPECT_NEAR(p.x, -91234.5f, 0.01f);
  EXPECT_NEAR(p.y, 40321.25f, 0.01f);
  EXPECT_NEAR(p.z, 70007.75f, 0.01f);
  EXPECT_NEAR(v.x, 12.5f, 1e-4f);
  EXPECT_NEAR(v.y, -3.25f, 1e-4f);
  EXPECT_NEAR(v.z, 80, 1e-4f);
  // At once, before any frame: the ship's matrix and its render unit's stand
  // at the place along the first ship's axes, each axis of the second ship's
  // own length.
  D3DXMATRIX placed;
  b->GetBRUHex()->GetTransformMatrix(placed);
  for (const D3DXMATRIX& m : {pb->WorldMatrix(), placed}) {
    EXPECT_NEAR(m._41, -91234.5f, 0.05f);
    EXPECT_NEAR(m._42, 40321.25f, 0.05f);
    EXPECT_NEAR(m._43, 70007.75f, 0.05f);
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE("axis " + std::to_string(row));
      const auto* axis = reinterpret_cast<const D3DXVECTOR3*>(m.m[row]);
      const auto* along = reinterpret_cast<const D3DXVECTOR3*>(turn.m[row]);
      EXPECT_NEAR(D3DXVec3Length(axis), size[row], 1e-4f);
      EXPECT_NEAR(D3DXVec3Dot(axis, along) / size[row], 1.0f, 1e-5f);
    }
  }
  D3DXVECTOR3 fa, sa, ua, fb, sb, ub;
  pa->GetBasis(&fa, &sa, &ua);
  pb->GetBasis(&fb, &sb, &ub);
  for (auto [x, y] : {std::pair{fa, fb}, std::pair{sa, sb}, std::pair{ua, ub}}) {
    EXPECT_NEAR(x.x, y.x, 1e-5f);
    EXPECT_NEAR(x.y, y.y, 1e-5f);
    EXPECT_NEAR(x.z, y.z, 1e-5f);
  }
  // Its render unit stands there too, once the frame places the units.
  root->SmartTransform(nullptr);
  D3DXVECTOR3 shown;
  b->GetBRUHex()->GetPosition(shown);
  EXPECT_NEAR(shown.x, -91234.5f, 0.05f);
  // Damaged texts change nothing.
  for (const char* bad : {"", "1 2 3", "1 2 3 0 0 0 0 0 0 0 0 0 1 2 3", "1 2 nan 1 0 0 0 1 0 0 0 1 0 0 0"}) {
    EXPECT_EQ(Number("engine_SetStringPhParams(" + hb + ", " + LuaQuote(bad) + ")"), 0) << bad;
    EXPECT_NEAR(pb->GetPosition().x, -91234.5f, 0.01f) << bad;
  }
}

// The ship's numbers are floats: a text is taken only when every number fits
// one (a double past FLT_MAX would become an infinity, an axis of 1e300 a NaN
// once made of unit length), with axes of some length that span space. A
// refused text is reported ("m") with a bounded part of it and leaves the
// ship as it was; whatever is taken, the ship flies on with finite numbers
// in either flight model.
TEST_F(WorldFuncsTest, AShipsPlaceAndMotionMustFitItsFloatsAndTheShipStaysFinite) {
  TBaseGameSceneObject* ship = Ship("target", "start_c");
  auto* unit = dynamic_cast<BaseAIUnitClass*>(ship->ph->Value());
  ASSERT_TRUE(unit);
  const std::string h = HandleOf(ship->GetBRUHex());
  const std::string good = "-91234.5 40321.25 70007.75 1 0 0 0 1 0 0 0 1 12.5 -3.25 80";
  const struct {
    const char* why;
    std::string text;
    bool taken;
  } cases[] = {
      {"a place and motion", good, true},
      {"a velocity past a float", "1 2 3 1 0 0 0 1 0 0 0 1 1e39 0 0", false},
      {"a position past a float", "1e39 2 3 1 0 0 0 1 0 0 0 1 0 0 0", false},
      {"a double's largest", "1 2 3 1 0 0 0 1 0 0 0 1 0 -1e308 0", false},
      {"hexadecimal past a float", "1 0x1p+1000 3 1 0 0 0 1 0 0 0 1 0 0 0", false},
      {"hexadecimal inside a float", "0x1p+10 2 3 1 0 0 0 1 0 0 0 1 0 0 0", true},
      {"nan", "nan 2 3 1 0 0 0 1 0 0 0 1 0 0 0", false},
      {"NAN in an axis", "1 2 3 NAN 0 0 0 1 0 0 0 1 0 0 0", false},
      {"-nan", "1 2 3 1 0 0 0 1 0 0 0 1 -nan 0 0", false},
      {"nan with a payload", "1 2 3 1 0 0 0 1 0 0 0 1 0 nan(0x7) 0", false},
      {"inf", "1 2 3 1 0 0 0 1 0 0 0 1 0 0 inf", false},
      {"-Infinity", "-Infinity 2 3 1 0 0 0 1 0 0 0 1 0 0 0", false},
      {"a float's largest", "3.4028234e38 2 3 1 0 0 0 1 0 0 0 1 0 0 0", true},
      {"just past a float's largest", "3.4028236e38 2 3 1 0 0 0 1 0 0 0 1 0 0 0", false},
      {"denormals", "1e-310 -4e-320 1e-45 1 0 0 0 1 0 0 0 1 1e-40 0 0", true},
      {"an axis of denormals", "1 2 3 1e-310 1e-310 1e-310 0 1 0 0 0 1 0 0 0", false},
      {"minus zeros", "-0 -0 -0 1 -0 -0 -0 1 -0 -0 -0 1 -0 -0 -0", true},
      {"a huge axis", "1 2 3 1e300 0 0 0 1 0 0 0 1 0 0 0", false},
      {"a large axis a float holds", "1 2 3 1e30 1e30 0 0 0 1e30 3e20 -3e20 0 0 0 0", true},
      {"a zero axis", "1 2 3 1 0 0 0 0 0 0 0 1 0 0 0", false},
      {"axes in one plane", "1 2 3 1 0 0 0 1 0 1 1 0 0 0 0", false},
      {"too few numbers", "1 2 3 1 0 0 0 1 0 0 0 1 0 0", false},
  };
  const auto finite = [&] {
    std::istringstream in(Text("engine_GetStringPhParams(" + h + ")"));
    int count = 0;
    for (double v; in >> v; ++count)
      if (!std::isfinite(v)) return false;
    return count == 15;
  };
  for (bool player : {false, true}) {
    if (player) unit->SetPlayerPhType();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (player ? " (player)" : " (npc)"));
      EXPECT_EQ(Number("engine_SetStringPhParams(" + h + ", " + LuaQuote(good) + ")"), 1);
      const std::string before = Text("engine_GetStringPhParams(" + h + ")");
      std::string report;
      double taken = -1;
      report = Report([&] { taken = Number("engine_SetStringPhParams(" + h + ", " + LuaQuote(c.text) + ")"); });
      EXPECT_EQ(taken, c.taken ? 1 : 0);
      if (c.taken) {
        EXPECT_EQ(report, "");
      } else {
        EXPECT_NE(report.find("not a place and motion"), std::string::npos) << report;
        EXPECT_EQ(Text("engine_GetStringPhParams(" + h + ")"), before);
      }
      for (int tick = 0; tick < 40; ++tick) {
        unit->Tick(30);
        ASSERT_TRUE(finite()) << "tick " << tick << ": " << Text("engine_GetStringPhParams(" + h + ")");
      }
    }
  }
}

// A refusal quotes a bounded part of a huge text: the report stays one short
// line, with the text's length.
TEST_F(WorldFuncsTest, ARefusedPlaceAndMotionIsQuotedInPart) {
  TBaseGameSceneObject* ship = Ship("target", "start_c");
  const std::string h = HandleOf(ship->GetBRUHex());
  Lua("huge_ = string.rep('x', 5000000)");
  const std::string report = Report([&] { Lua("engine_SetStringPhParams(" + h + ", huge_)"); });
  EXPECT_LT(report.size(), 500u) << report.substr(0, 500);
  EXPECT_NE(report.find("... (5000000 bytes)"), std::string::npos) << report.substr(0, 500);
}

// A script holds two handles of a ship: its game node's (engine_GetHex
// "obj.<id>") and its render unit's (engine_GetVar "obj.<id>.hex"). A
// function that takes the one refuses the other as a handle of no object of
// its kind, as it refuses any such handle; only engine_GetObjSpeed takes both.
TEST_F(WorldFuncsTest, EachHandleTakingFunctionGivenTheOtherKindOfHandle) {
  TBaseGameSceneObject* ship = Ship("shooter", "start_a");
  Ship("target", "waypoint_1");
  auto* bpu = dynamic_cast<BaseAIUnitClass*>(ship->ph->Value());
  ASSERT_NE(bpu, nullptr);
  bpu->SetVelocityVector(D3DXVECTOR3(0, 72, 0));
  const std::string outpost = LoadOutpost();
  const std::string node = Text("engine_GetHex('obj.shooter')"), unit = Text("engine_GetVar('obj.shooter.hex')");
  ASSERT_EQ(unit, HandleOf(ship->GetBRUHex()));
  ASSERT_NE(node, unit);
  const std::string other = Text("engine_GetVar('obj.target.hex')");
  const std::string nodeHex = HandleToHex(static_cast<uint32_t>(std::stoul(node)));
  Lua("obj = { shooter = { hex = '" + node + "' } }");
  const Answer cases[] = {
      // The game node's handle where a render unit's belongs.
      {"engine_PhRange(" + node + ", " + other + ")", "",
       "function engine_PhRange(L: lua_State): Integer; cdecl; id1=\"" + node + "\" or id2=\"" + other + "\""},
      {"engine_PhDotRangeHex(" + node + ", " + other + ")", "", "engine_PhDotRangeHex fault: engine_PhDotRangeHex: ads2i 1"},
      {"engine_PhGunGetting(" + node + ", 'nozzle_l', 'muzzle_l', 10, " + other + ", '')", "", "engine_PhGunGetting fault"},
      {"engine_GetStringPhParams(" + node + ")", "", "engine_GetStringPhParams: not TEngine.FindShipBRU(bru)"},
      {"engine_SetStringPhParams(" + node + ", '')", "", "engine_SetStringPhParams: not TEngine.FindShipBRU(bru)"},
      {"engine_GetHelperRange(" + node + ", " + other + ")", "", "engine_GetHelperRange: AV: fault"},
      {"engine_GetObjRadius(" + node + ")", "", "engine_GetObjRadius: AV fault"},
      {"engine_AssignLocationToBru(" + outpost + ", " + node + ")", "", "engine_AssignLocationToUHelper: not bru"},
      {"engine_AddEncounterHelper(" + node + ", 'ahead', 100)", "", "engine_AddEncounterHelper: not TEngine.FindShipBRU(bru)"},
      {"engine_onObjForsage(" + node + ", 100)", "", "engine_onObjForsage: TEngine.FindShipBRU( bru)"},
      {"engine_offObjForsage(" + node + ")", "", "engine_offObjForsage: TEngine.FindShipBRU( bru)"},
      {"engine_SetTurretParams(" + node + ", '', '', '', '', '', '')", "",
       "engine_SetTurretParams : not TEngine.FindShipBRU( TBaseRenderUnit(turret))"},
      {"engine_DelGlobalHelper(" + node + ")", "", "engine_DelGlobalHelper: bru.ReleaseSelf"},
      {"engine_PhCommand('shooter', 'goToHelperHex', '', " + node + ")", "", "phCommand: AV v:=puhelper.WPos: " + node},
      {"engine_PhCommand('shooter', 'teleport', '', " + node + ")", "",
       "phCommand: AV AIUnit.AITeleportToPoint( uhelper.GetCurMatrix): " + node},
      {"engine_CameraOnObj('shooter')", "", "engine_CameraOnObj exeption error"},
      {"engine_ModifyVEffect('" + nodeHex + "', 'KillEffect')", "", "engine_ModifyVEffect fault"},
      {"engine_IsHelper('start_a', " + node + ")", "", "engine_IsHelper: not psys.FindInChildsOnly(loc), loc: " + nodeHex},
      {"engine_GetUniversalHelperHex('start_a', " + node + ")", "0", ""},
      {"engine_GetLocationHelpersList(" + node + ")", "", "engine_GetLocationHelpersList: not psys.FindInChildsOnly(loc)"},
      {"engine_AssignLocationToUHelper(" + node + ", 'start_a')", "",
       "engine_AssignLocationToUHelper: not psys.FindInChildsOnly(loc)"},
      // The render unit's handle where a game node's belongs.
      {"engine_GetObjSpeed(" + unit + ")", "72", ""},
      {"engine_GetObjSpeed(" + node + ")", "72", ""},
      {"engine_GetPath(" + unit + ")", "", "engine_GetPath error: the handle \"" + unit + "\" names no object"},
      {"engine_GetId(" + unit + ")", "", "engine_GetId error: AV"},
  };
  ExpectAnswers(cases);
  // The selection is told in the error log alone, and the game goes on.
  TPlayer* player = GameGlobals().player;
  ASSERT_NE(player, nullptr);
  Lua("engine_UpdateSelectedShip(" + node + ")");
  const std::vector<std::string> logged = vltest::AllLogged([&] { Lua("engine_UpdateSelectedShip(" + unit + ")"); });
  EXPECT_EQ(logged, std::vector<std::string>{"engine_UpdateSelectedShip fault - not a live object: " + unit});
  EXPECT_EQ(player->Selected(), ship);
  // The object under the cursor is cleared.
  Lua("engine_SetCursorObj(" + node + ")");
  EXPECT_EQ(player->CursorObj(), ship);
  EXPECT_EQ(ReportOf("engine_SetCursorObj(" + unit + ")"), "");
  EXPECT_EQ(player->CursorObj(), nullptr);
}

TEST_F(WorldFuncsTest, TurretLimitsChangeWhereAValueIsGiven) {
  auto* turret = TBaseRenderUnit::Create<TurretClass>(root);
  root->AddChild(turret);
  turret->SetSpeeds(1, 2);
  turret->SetLimits(3, 4, 5, 6);
  const std::string h = HandleOf(turret);
  struct Case {
    std::string args;
    float yawSpeed, pitchSpeed, left, right, down, up;
  } cases[] = {
      {"'', '', '45', '45', '', ''", 1, 2, 45 / 57.3f, 45 / 57.3f, 5, 6},
      {"'90', '', '', '', '', '-30'", 90 / 57.3f, 2, 45 / 57.3f, 45 / 57.3f, -30 / 57.3f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ReportOf("engine_SetTurretParams(" + h + ", " + c.args + ")"), "");
    float yaw, pitch, left, right, down, up;
    turret->GetSpeeds(yaw, pitch);
    turret->GetLimits(left, right, down, up);
    EXPECT_FLOAT_EQ(yaw, c.yawSpeed);
    EXPECT_FLOAT_EQ(pitch, c.pitchSpeed);
    EXPECT_FLOAT_EQ(left, c.left);
    EXPECT_FLOAT_EQ(right, c.right);
    EXPECT_FLOAT_EQ(down, c.down);
    EXPECT_FLOAT_EQ(up, c.up);
  }
  EXPECT_EQ(ReportOf("engine_SetTurretParams(" + h + ", '', '')"), "engine_SetTurretParams: NumElements<>7");
  auto* loose = TBaseRenderUnit::Create<TurretClass>(nullptr);
  EXPECT_EQ(ReportOf("engine_SetTurretParams(" + HandleOf(loose) + ", '', '', '', '', '', '')"),
            "engine_SetTurretParams : not TEngine.FindShipBRU( TBaseRenderUnit(turret))");
  loose->Free();
}

TEST_F(WorldFuncsTest, AfterburnerEffectsAndTheRenderSwitch) {
  TBaseGameSceneObject* ship = Ship("carrier", "start_b");
  auto* bpu = dynamic_cast<BaseAIUnitClass*>(ship->ph->Value());
  const std::string h = HandleOf(ship->GetBRUHex());
  const float top = bpu->GetPhysicParams().ph_MaxVelocity;
  Lua("engine_onObjForsage(" + h + ", " + std::to_string(static_cast<int>(top) + 100) + ")");
  EXPECT_FLOAT_EQ(bpu->GetPhysicParams().curMaxVelocity, std::floor(top) + 100);
  Lua("engine_offObjForsage(" + h + ")");
  EXPECT_LT(bpu->GetPhysicParams().curMaxVelocity, std::floor(top) + 100);
  EXPECT_EQ(ReportOf("engine_onObjForsage(" + h + ")"), "engine_onObjForsage() : не верное число параметров");
  EXPECT_EQ(ReportOf("engine_offObjForsage('12345')"), "engine_offObjForsage: TEngine.FindShipBRU( bru)");

  // A portal is asked to close; another effect is killed, or reported for an unknown verb.
  auto* portal = TBaseRenderUnit::Create<FXPortalClass>(root);
  root->AddChild(portal);
  Lua("engine_ModifyVEffect('" + portal->GetHexID() + "', 'Close')");
  EXPECT_TRUE(portal->State() & PORTAL_CLOSEREQUESTED);
  auto* plain = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(plain);
  EXPECT_EQ(ReportOf("engine_ModifyVEffect('" + plain->GetHexID() + "', 'grow')"),
            "engine_ModifyVEffect: undefined bru.ClassType: TBaseRenderUnit");
  Lua("engine_ModifyVEffect('" + plain->GetHexID() + "', 'killeffect')");
  EXPECT_TRUE(plain->_Is(BRU_MARKEDFORRELEASE));

  // Only "0" stops the 3D render.
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  Desktop() = &desk;
  for (const auto& [flag, off] : {std::pair{"'0'", true}, std::pair{"'false'", false}, std::pair{"0", true},
                                  std::pair{"'1'", false}, std::pair{"", false}}) {
    desk.renderOff = !off;
    Lua(std::string("engine_EnableRender(") + flag + ")");
    EXPECT_EQ(desk.renderOff, off) << flag;
  }
  Desktop() = saved;
  EXPECT_EQ(ReportOf("engine_AddMeshToCache('ship')"), "engine_AddMeshToCache(): ship, object class is missing");
  EXPECT_EQ(ReportOf("engine_AddMeshToCache('ship', 'TurretClass')"),
            "engine_AddMeshToCache(): ship, unknown class name: TurretClass");
}

}  // namespace
}  // namespace phtest
