// Mesh types built on first lookup by the scripts, their children, destroy
// effect times, space-object patterns, and the report of a missing type.
#include <functional>
#include <string>
#include <utility>

#include "GameTestSupport.h"
#include "core/GameObjects.h"
#include "core/LuaAdapter.h"
#include "game/ge_mesh.h"
#include "game/ge_pools.h"
#include "game/ge_settings.h"
#include "core/Errors.h"
#include "support/ReadmeParts.h"
#include "support/TestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

class MeshTypes : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // The scripts' builder, counting its calls by name.
    Lua("built = {} "
        "function updateMeshToEngine(name) "
        "  built[name] = (built[name] or 0) + 1 "
        "  if name == 'nothing' or name:find('%.') then return end "
        "  engine_AddVar('mesh', name, 'TGameMesh') "
        "  engine_SetVar('mesh.' .. name .. '.path', 'models/' .. name .. '.cm') "
        "end");
  }
  TBaseGameObject* Mesh() { return GameGlobals().mesh; }
};

TEST_F(MeshTypes, ATypeLookedUpTwiceIsBuiltByTheScriptsOnce) {
  TBaseGameObject* ship = Mesh()->Find("ship");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(Mesh()->Find("ship"), ship);
  EXPECT_EQ(GetObjectByPath("mesh.ship.path")->stringValue(), "models/ship.cm");
  EXPECT_EQ(Eval("built.ship"), "1");
  // A type the scripts cannot build is null and asked again next time.
  EXPECT_EQ(Mesh()->Find("nothing"), nullptr);
  EXPECT_EQ(Mesh()->Find("nothing"), nullptr);
  EXPECT_EQ(Eval("built.nothing"), "2");
}

TEST_F(MeshTypes, TheEngineFindsATypeThroughTheMeshTableBoundAtStartUpAndTheScriptsBuildItOnce) {
  // The model builders reach the table as a node of the game's tree: the
  // lookup is still the table's own, which asks the scripts for a missing type.
  ASSERT_EQ(GameMeshTable(), static_cast<IGameObjectNode*>(Mesh()));
  LuaAdapter().SetMesh("nothing");  // the adapter looks up only a name other than its current one
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"station", true}, {"nothing", false}, {"station", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LuaAdapter().SetMesh(c.name);
    IGameObjectNode* entry = LuaAdapter().CurrentEntry();
    EXPECT_EQ(entry != nullptr, c.found);
    if (entry) {
      EXPECT_EQ(entry, static_cast<IGameObjectNode*>(Mesh()->Find(c.name)));
    }
  }
  EXPECT_EQ(Eval("built.station"), "1");
}

TEST_F(MeshTypes, TheNameReachesTheScriptsAsAStringNeverAsCode) {
  const std::string name = "x\") built.pasted = 1 --";
  EXPECT_EQ(FirstReport([&] { Mesh()->Find(name); }), "");
  EXPECT_EQ(Eval("built['x\") built.pasted = 1 --']"), "1");
  EXPECT_EQ(Eval("tostring(built.pasted)"), "nil");
}

TEST_F(MeshTypes, AMeshTypeHasItsChildrenInOrderWithTheirDefaults) {
  TBaseGameObject* t = Mesh()->Find("ship");
  const std::vector<std::string> names = {
      "defectSizeMultiplier", "BSPhereSubdivide", "BSContainer", "BRULODList", "dont_use_mesh", "name",
      "cylinders", "shield", "icon", "path", "nozzles", "flares", "destroyFx", "damageFx", "collisionFx", "slots",
      "physic_params", "helpersound", "mapMarker", "defect", "rays", "minmax_ph_param"};
  std::vector<std::string> got;
  for (TBaseGameObject* c : *t->Children()) got.push_back(c->Name());
  EXPECT_EQ(got, names);
  EXPECT_EQ(t->Find("defectSizeMultiplier")->singleValue(), 1.0f);
  EXPECT_EQ(t->Find("BSPhereSubdivide")->stringValue(), "2");
  EXPECT_STREQ(t->Find("physic_params")->ClassName(), "TGamePhysicParams");
  EXPECT_NE(t->Find("physic_params")->Find("ph_UseInFindWay"), nullptr);
}

TEST_F(MeshTypes, DestroyEffectsAnswerTheLongestTimeAndNothingWithPoorEffects) {
  Lua("engine_AddVar('mesh.ship.destroyFx', 'a', 'TDestroyFxLink') engine_SetVar('mesh.ship.destroyFx.a.time', '2') "
      "engine_AddVar('mesh.ship.destroyFx', 'b', 'TDestroyFxAbandonedLink') "
      "engine_SetVar('mesh.ship.destroyFx.b.time', '5') "
      "engine_AddVar('obj', 'wreck', 'TBaseGameObjectList') engine_AddVar('obj.wreck', 'mesh', 'TGameMeshLink') "
      "engine_SetVar('obj.wreck.mesh', 'ship')");
  TBaseGameObject* type = Mesh()->Find("ship");
  TBaseGameObject* wreck = obj->Find("wreck");
  struct Case {
    const char* poorfx;
    float expected;
  };
  for (const Case& c : {Case{"0", 5.0f}, Case{"1", 0.0f}}) {
    GameGlobals().ini->SetParam("poorfx", c.poorfx);
    EXPECT_EQ(TGameMesh::spawnDestroyFx(type, wreck), c.expected) << "poorfx " << c.poorfx;
  }
  // A wrong entry class is reported.
  GameGlobals().ini->SetParam("poorfx", "0");
  Lua("engine_AddVar('mesh.ship.destroyFx', 'c', 'TGameObjectSubParam')");
  EXPECT_EQ(FirstReport([&] { TGameMesh::spawnDestroyFx(type, wreck); }),
            "TGameMesh.spawnDestroyFx error: в таблице \"destroyFx\" корабля ->ship->mesh->_G найден обьект класса "
            "TGameObjectSubParam , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ");
}

TEST_F(MeshTypes, PatternsCopyTheirParentUnlessDefaultAndLinkTheirModel) {
  Lua("engine_AddVar('spaceobj', 'base', 'TGameSpaceObjectPattern') "
      "engine_SetVar('spaceobj.base.parent', 'default') engine_SetVar('spaceobj.base.spacemodel', 'ship') "
      "engine_AddVar('spaceobj', 'child', 'TGameSpaceObjectPattern') "
      "engine_SetVar('spaceobj.child.parent', 'base') "
      "engine_AddVar('spaceobj', 'own', 'TGameSpaceObjectPattern') "
      "engine_SetVar('spaceobj.own.parent', 'default') engine_SetVar('spaceobj.own.spacemodel', 'station')");
  Tick(30);
  auto mesh = [](const char* p) {
    return dynamic_cast<TBaseGameObject*>(dynamic_cast<TGameMeshLink*>(GetObjectByPath(p))->getValue());
  };
  EXPECT_EQ(GetObjectByPath("spaceobj.child.spacemodel")->stringValue(), "ship");
  ASSERT_NE(mesh("spaceobj.child.mesh"), nullptr);
  EXPECT_EQ(mesh("spaceobj.child.mesh")->Name(), "ship");
  EXPECT_EQ(GetObjectByPath("spaceobj.own.spacemodel")->stringValue(), "station");
  EXPECT_EQ(mesh("spaceobj.own.mesh")->Name(), "station");
}

// An object whose mesh type does not exist names the type in the report of
// its placement, and the script's line that made it when a script did, new
// or from a pool.
TEST_F(MeshTypes, AMissingMeshTypeIsReportedWithItsNameAndTheLineOfTheScriptThatMadeTheObject) {
  vltest::TempDir dir;
  const std::string file = dir.Path() + "/enemy.lua";
  vltest::WriteFile(file, "local ship = 'nothing'\n"
                          "engine_AddVar('obj', 'enemy', 'TGameObject')\n"
                          "engine_SetVar('obj.enemy.spacemodel', ship)\n");
  const std::string pooled = dir.Path() + "/pooled.lua";
  vltest::WriteFile(pooled, "local ship = 'nothing'\n"
                            "\n"
                            "engine_AddCashedVar('obj', 'enemy', 'TGameObject')\n"
                            "engine_SetVar('obj.enemy.spacemodel', ship)\n");
  const struct {
    const char* what;
    std::function<void()> make;
    std::string report;
  } cases[] = {
      {"made by a script", [&] { Lua("dofile(" + LuaQuote(file) + ")"); },
       "TEnv.AddObjectAdv: no mesh type, obj= enemy, mesh type= \"nothing\", script: " + file + ":2"},
      {"made by the engine",
       [&] {
         NewGameObject("TGameObject", "enemy", obj);
         GetObjectByPath("obj.enemy.spacemodel")->stringUpdate("nothing");
       },
       "TEnv.AddObjectAdv: no mesh type, obj= enemy, mesh type= \"nothing\""},
      {"taken from a pool by a script", [&] { Lua("dofile(" + LuaQuote(pooled) + ")"); },
       "TEnv.AddObjectAdv: no mesh type, obj= enemy, mesh type= \"nothing\", script: " + pooled + ":3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // The object takes its place at the next tick's "created" step.
    EXPECT_EQ(FirstReport([&] { Tick(30); }), c.report);
    Lua("engine_DelVar('obj.enemy')");
    GameGlobals().deleted->Tick(0);
  }
}

// The README's row of the table mesh: an object of a type the table lacks,
// taking its place in the world, is reported with the row's text (the
// object and the type filled in) and ends the game.
TEST_F(MeshTypes, AnObjectOfATypeTheTableLacksDoesWhatTheReadmesRowSays) {
  const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(vltest::Readme(), "mesh");
  ASSERT_TRUE(says.found) << "the README's table has no row of mesh";
  ASSERT_EQ(says.reports.size(), 1u);
  std::string wanted = says.reports[0];
  for (const auto& [from, to] : {std::pair{"<object>", "enemy"}, std::pair{"<type>", "nothing"}})
    if (const size_t at = wanted.find(from); at != std::string::npos) wanted.replace(at, std::string(from).size(), to);
  NewGameObject("TGameObject", "enemy", obj);
  GetObjectByPath("obj.enemy.spacemodel")->stringUpdate("nothing");
  EXPECT_EQ(FirstReport([&] { Tick(30); }), wanted);
  EXPECT_EQ(ReportedErrors().lastFlags.find('h') != std::string::npos, says.ends);
}

}  // namespace
