// The planet subsystems and their locations: the script calls a load makes,
// in order; which locations a subsystem loads; repeated loads and unloads;
// the player's ship kept; names that are no code; triggers at helpers.
#include "GameTestSupport.h"
#include "core/Handles.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"
#include "game/ge_scene.h"
#include "game/ge_triggers.h"
#include "scene/RE_Helper.h"

namespace {

using gametest::GameTree;

// The game's script functions as recorders: each call is written down with
// its arguments (a table as its sorted key=value pairs).
constexpr const char* kRecorders = R"lua(
calls = {}
local function text(v)
  if type(v) ~= "table" then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = k .. "=" .. tostring(v[k]) end
  return "{" .. table.concat(parts, " ") .. "}"
end
local function record(name, answer)
  return function(...)
    local args = {}
    for i = 1, select("#", ...) do args[i] = text(select(i, ...)) end
    table.insert(calls, name .. "(" .. table.concat(args, ",") .. ")")
    return answer
  end
end
engine_CreatePlanetSystem = record("engine_CreatePlanetSystem")
engine_LoadLocation = record("engine_LoadLocation", "77")
engine_AssignLocationToUHelper = record("engine_AssignLocationToUHelper")
engine_PhCommand = record("engine_PhCommand")
for _, n in ipairs({"updateLocSpheres", "updateGlobalHelpers", "addTrigger", "createGlobalObj", "CreateObj",
                    "loadLocationFiles", "updateLocalHelpers", "addPlayerShip", "realLoadLocation", "toBlack"}) do
  _G[n] = record(n)
end
loc = {}
)lua";

// Each test starts from a game tree with one subsystem, home, holding one location, outpost. The
// tests drive them through engine_Execute, direct calls or ticks, then compare what the Lua
// recorders wrote into the table calls with the state left in the tree and the player.
class WorldScene : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    Lua(kRecorders);
    // Two steps in this order: home must exist under scene before the second path can go through
    // its locations.
    Lua("engine_AddVar('scene', 'home') engine_AddVar('scene.home.locations', 'outpost')");
    // dynamic_cast gives null for a missing node as well as for a wrong type, so the assertion
    // covers both; a fatal failure in SetUp also keeps the test body from running.
    system = dynamic_cast<TGameSubsystem*>(root->Find("scene")->Find("home"));
    ASSERT_NE(system, nullptr);
    system->mesh->setValue("home.sys");
    outpost = dynamic_cast<TGameLocation*>(system->locations->Find("outpost"));
    ASSERT_NE(outpost, nullptr);
    outpost->mesh->setValue("outpost.loc");
  }
  TGameLocation* AddLocation(const std::string& name) {
    auto* loc = new TGameLocation(name, system->locations);
    loc->mesh->setValue(name + ".loc");
    return loc;
  }
  // Joining the whole table lets one string comparison check the order, number and arguments of
  // the calls together; no calls give an empty string.
  std::string Calls() { return Eval("table.concat(calls, ';')"); }
  // The recorders look up the global calls anew at each call, so they go on writing into the new
  // table.
  void ClearCalls() { Lua("calls = {}"); }
  // The creation handler is switched off so that a tick won't run it for these plain objects. The
  // location is held as a name, which is what an unload goes by.
  TBaseGameSceneObject* Object(const std::string& name, const std::string& location) {
    auto* o = new TBaseGameSceneObject(name, obj);
    o->onCreated->Deactivate();
    o->location->setValue(location);
    return o;
  }

  TGameSubsystem* system = nullptr;
  TGameLocation* outpost = nullptr;
};

TEST_F(WorldScene, ChildrenMadeInTheSceneAreSubsystemsAndTheirLocationsLocations) {
  EXPECT_STREQ(system->ClassName(), "TGameSubsystem");
  EXPECT_STREQ(outpost->ClassName(), "TGameLocation");
  EXPECT_EQ(outpost->Subsystem(), system);
  EXPECT_FLOAT_EQ(system->minimap->scale->Value(), 1000);
}

// The helpers come out in the order mesh, gen, trigger, anchor, after the four calls for the
// location itself. The max_name of each joins its list's name and the object's id, as in
// mesh:rock.
TEST_F(WorldScene, ALocationLoadMakesItsModelObjectsTriggersAndAnchorsInOrder) {
  new TBaseGameObjectList("rock", outpost->helpers->mesh);
  auto* group = new TBaseGameObjectList("TGameObject", outpost->helpers->gen);
  // A gen group gives the class, and its child's name is appended for the id: "TGameObject" and
  // "_1" make TGameObject_1.
  new TBaseGameObjectList("_1", group);
  new TGameObjectStringParam("gate", outpost->helpers->trigger);
  new TGameObjectStringParam("patrol1", outpost->helpers->anchor);
  Lua("engine_Execute('scene.home.locations.outpost.load')");
  // The recorder sorts a table's keys, so the text doesn't depend on Lua's iteration order. The 77
  // is the recorder's answer to engine_LoadLocation, handed on to the next calls and kept in hex.
  EXPECT_EQ(Calls(),
            "engine_LoadLocation(outpost.loc);loadLocationFiles(outpost);"
            "engine_AssignLocationToUHelper(77,location:outpost);updateLocalHelpers(home,outpost,77);"
            "CreateObj({class=scenic fract_cost=0 id=rock indestructable=3 location=outpost max_name=mesh:rock "
            "selectable=0 spacemodel=rock});"
            "CreateObj({class=TGameObject id=TGameObject_1 location=outpost max_name=gen:TGameObject_1});"
            "addTrigger({SOClass=12 id=gate location=outpost max_name=trigger:gate});"
            "addTrigger({SOClass=13 id=patrol1 location=outpost max_name=anchor:patrol1})");
  EXPECT_EQ(outpost->loaded->Value(), 1);
  EXPECT_EQ(outpost->hex->Value(), "77");
  EXPECT_EQ(outpost->helper->Value(), "location:outpost");
  EXPECT_NE(GameGlobals().player->loadedLocations->Find("outpost"), nullptr);
}

TEST_F(WorldScene, ASubsystemLoadBuildsThePlanetSystemAndLoadsTheLocationsMarkedLoaded) {
  outpost->loaded->setValue(1);
  TGameLocation* quiet = AddLocation("quiet");
  new TBaseGameObjectList("moon", system->helpers->mesh);
  GameGlobals().ini->SetParam("loadGlobalObjects", "1");
  Lua("engine_Execute('scene.home.load')");
  // The location's calls fall between the global objects and addPlayerShip, which comes last. The
  // outpost has no helpers here, so its load ends with updateLocalHelpers; quiet isn't marked and
  // leaves no call.
  EXPECT_EQ(Calls(),
            "engine_CreatePlanetSystem(home.sys);updateLocSpheres(home);updateGlobalHelpers(home);"
            "addTrigger({id=Scene max_name=model:player});"
            "createGlobalObj({class=planet id=moon indestructable=3 max_name=mesh:moon selectable=0 spacemodel=moon});"
            "engine_LoadLocation(outpost.loc);loadLocationFiles(outpost);"
            "engine_AssignLocationToUHelper(77,location:outpost);updateLocalHelpers(home,outpost,77);addPlayerShip()");
  // The subsystem's name has to arrive on both sides, in the Lua player table and in the C++
  // player.
  EXPECT_EQ(Eval("player.subsystem"), "home");
  EXPECT_EQ(GameGlobals().player->subsystem->Value(), "home");
  EXPECT_EQ(quiet->loaded->Value(), 0);
}

// The player's list wins over the flags: outpost is marked loaded but not listed, wreck is listed
// but not marked, and only wreck is loaded.
TEST_F(WorldScene, AfterASavedGameTheSubsystemLoadsExactlyTheSavedLocations) {
  outpost->loaded->setValue(1);
  TGameLocation* saved = AddLocation("wreck");
  GameGlobals().player->addLoadedLocation("wreck");
  Lua("engine_Execute('scene.home.load')");
  const std::string calls = Calls();
  EXPECT_NE(calls.find("loadLocationFiles(wreck)"), std::string::npos);
  EXPECT_EQ(calls.find("loadLocationFiles(outpost)"), std::string::npos);
  EXPECT_EQ(saved->loaded->Value(), 1);
}

// Once the saved location is unloaded the list of loaded locations is empty
// again: the next subsystem load goes back to the locations marked loaded.
TEST_F(WorldScene, AfterTheLoadedLocationsAreUnloadedTheSubsystemLoadsThoseMarkedLoaded) {
  TGameLocation* wreck = AddLocation("wreck");
  outpost->LoadFunc();
  Lua("engine_Execute('scene.home.unload')");
  // Fatal, because a name left in the list would make the next load follow the list, and the flags
  // checked below would decide nothing.
  ASSERT_EQ(GameGlobals().player->loadedLocations->ChildCount(), 0);
  // The wreck is the one marked loaded now.
  wreck->loaded->setValue(1);
  // The first load already recorded loadLocationFiles(outpost), which would fail the check that
  // outpost stays out.
  ClearCalls();
  Lua("engine_Execute('scene.home.load')");
  const std::string calls = Calls();
  EXPECT_NE(calls.find("loadLocationFiles(wreck)"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("loadLocationFiles(outpost)"), std::string::npos) << calls;
  EXPECT_NE(GameGlobals().player->loadedLocations->Find("wreck"), nullptr);
}

TEST_F(WorldScene, LoadingALoadedLocationIsLoggedAndLoadsAgain) {
  outpost->LoadFunc();
  ClearCalls();
  // The Russian text reports an attempt to load the location again. It is only a report: the load
  // still goes through, as the next check shows.
  EXPECT_NE(vltest::FirstLogged([&] { outpost->LoadFunc(); })
                .find("TGameLocation.LoadFunc error: попытка повторной загрузки локации"),
            std::string::npos);
  EXPECT_NE(Calls().find("loadLocationFiles(outpost)"), std::string::npos);
}

// Three objects tell the rule apart: guard is at the location and goes, pship is there too but
// stays as the player's ship, and far belongs to another location.
TEST_F(WorldScene, UnloadingDestroysTheLocationsObjectsButThePlayerShip) {
  outpost->LoadFunc();
  TBaseGameSceneObject* ship = Object("pship", "outpost");
  GameGlobals().player->setPShip(ship);
  Object("guard", "outpost");
  Object("far", "elsewhere");
  Lua("engine_Execute('scene.home.unload')");
  EXPECT_EQ(obj->Find("guard"), nullptr);
  EXPECT_EQ(obj->Find("pship"), ship);
  EXPECT_NE(obj->Find("far"), nullptr);
  EXPECT_EQ(outpost->loaded->Value(), 0);
  EXPECT_EQ(GameGlobals().player->loadedLocations->Find("outpost"), nullptr);
  // The location is unloaded by now, so a second unload logs, in Russian, an attempt to unload a
  // location that isn't loaded.
  EXPECT_NE(vltest::FirstLogged([&] { outpost->UnloadFunc(); })
                .find("TGameLocation.UnloadFunc error: попытка выгрузки незагруженной локации"),
            std::string::npos);
}

TEST_F(WorldScene, TheLocationStartRunsTheLocationsScriptsAndStartsTheSubsystem) {
  // The scripts are found in the table loc by the location's name plus a suffix, so outpost gives
  // outpost_npc and outpost_startscript.
  Lua("function loc.outpost_npc() table.insert(calls, 'npc') end "
      "function loc.outpost_startscript() table.insert(calls, 'start') end");
  outpost->isNormalLocation->setValue(1);
  outpost->LoadFunc();
  ClearCalls();
  // The scripts run on the tick after the load, npc first; onLoad is inactive afterwards.
  Tick(10);
  EXPECT_EQ(Calls(), "npc;start");
  EXPECT_EQ(outpost->onLoad->active->Value(), 0);
}

TEST_F(WorldScene, TheStartTeleportsThePlayerShipToTheLocationsStartWhenItHasOne) {
  // BRUMakers gives access to a shared table, so its former content is copied here and put back at
  // the end for the tests that follow.
  const TBRUComponentMakers makers = BRUMakers();
  RegisterHelperMakers();
  for (bool withStart : {true, false}) {
    SCOPED_TRACE(withStart);
    TBaseRenderUnit* model = gametest::UnitAt(0, 100);
    TBaseRenderUnit* start = withStart ? model->AddUHelper("mission:start", D3DXVECTOR3(5, 0, 0), 1) : nullptr;
    if (withStart) {
      ASSERT_NE(start, nullptr);
    }
    TBaseRenderUnit* body = gametest::UnitAt(900, 10);
    TBaseGameSceneObject* ship = Object("pship", "");
    ship->SetBRUHex(body);
    for (auto& r : vltest::Reports([&] { GameGlobals().player->setPShip(ship); })) ADD_FAILURE() << r;
    // No load runs here, so the model's handle is written by hand; the start finds the model, and
    // its mission:start helper, through it.
    outpost->hex->setValue(std::to_string(HandleRegistry().HandleOf(model)));
    ClearCalls();
    for (auto& r : vltest::Reports([&] { outpost->StartFunc(nullptr, nullptr); })) ADD_FAILURE() << r;
    const std::string teleport =
        withStart ? "engine_PhCommand(pship,teleport,," + std::to_string(HandleRegistry().HandleOf(start)) + ")" : "";
    EXPECT_EQ(Calls(), teleport);
    // Taken apart from the user down: the player lets go of the ship, the ship of its body, and
    // the units are freed last. The second round makes another pship.
    GameGlobals().player->setPShip(nullptr);
    ship->SetBRUHex(nullptr);
    ship->Destroy();
    GameGlobals().deleted->Tick(0);
    body->Free();
    model->Free();
  }
  BRUMakers() = makers;
}

TEST_F(WorldScene, BeginLoadGoesThroughTheScriptsByTheKindOfLocation) {
  // The station flag outranks the cut scene and stops the load. A cut scene passes toBlack a piece
  // of Lua text to run later, hence the quotes around the name there.
  struct Case {
    int cutScene, normal, station;
    const char* calls;
  } cases[] = {
      {1, 0, 0, "toBlack(realLoadLocation(\"outpost\"))"},
      {0, 1, 0, "realLoadLocation(outpost)"},
      {0, 0, 0, "engine_LoadLocation(outpost.loc)"},
      {1, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    // The third case really loads the location, so the flag is reset for each round.
    outpost->loaded->setValue(0);
    outpost->isCutScene->setValue(c.cutScene);
    outpost->isNormalLocation->setValue(c.normal);
    system->isInstation->setValue(c.station);
    ClearCalls();
    Lua("engine_Execute('scene.home.locations.outpost.beginLoad')");
    // Only the beginning is compared, since a direct load goes on with more calls. An empty
    // expectation matches anything this way, so it gets its own check below.
    EXPECT_EQ(Calls().substr(0, std::string(c.calls).size()), c.calls);
    if (!*c.calls) {
      EXPECT_EQ(Calls(), "");
    }
  }
}

TEST_F(WorldScene, ALocationNameWithQuotesReachesTheScriptsAsTextAndRunsNoCode) {
  // Pasted into Lua source, this name would close the string and the call, set pwned and comment
  // out the rest; the final backslash would escape a closing quote.
  const std::string name = "x\")pwned=1;--\\";
  TGameLocation* odd = AddLocation(name);
  odd->mesh->setValue(name);
  odd->LoadFunc();
  new TGameObjectStringParam("t", odd->helpers->trigger);
  // Back to 0, so that the second load, now with a trigger, isn't taken for a repeated one. The
  // trigger is call 5, after the four for the location.
  odd->loaded->setValue(0);
  ClearCalls();
  odd->LoadFunc();
  EXPECT_EQ(Eval("pwned"), "");
  EXPECT_EQ(Eval("calls[1]"), "engine_LoadLocation(" + name + ")");
  EXPECT_EQ(Eval("calls[2]"), "loadLocationFiles(" + name + ")");
  EXPECT_EQ(Eval("calls[5]"), "addTrigger({SOClass=12 id=t location=" + name + " max_name=trigger:t})");
  odd->isCutScene->setValue(1);
  // The cut scene path is the one that builds Lua text around the name, so it is tried as well.
  odd->BeginLoadFunc();
  EXPECT_EQ(Eval("pwned"), "");
}

TEST_F(WorldScene, ATriggerWithoutItsHelperReportsTheConversionAndHasNoUnit) {
  Lua("function getHelperHex(helper, location) table.insert(calls, helper .. '@' .. location) return nil end");
  // Made without the Object helper, because its creation handler must stay active: the tick runs
  // it, and it asks getHelperHex for the unit. The nil answer can't be converted, which is logged,
  // and the trigger is left without a unit.
  auto* trigger = new TGameTrigger("gate", obj);
  trigger->max_name->setValue("trigger:gate");
  trigger->location->setValue("outpost");
  const std::string report = vltest::FirstLogged([&] { Tick(10); });
  EXPECT_NE(report.find("TGameTrigger.onCreatedFunc error: "), std::string::npos) << report;
  EXPECT_EQ(Calls(), "trigger:gate@outpost");
  EXPECT_EQ(trigger->GetBRUHex(), nullptr);
}

}  // namespace
