// The object tree script functions, driven from Lua.
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"
#include "game/ge_params.h"
#include "game/ge_pools.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

class ScriptFuncs : public GameTree {
 protected:
  std::string Report(const std::string& statement) {
    return FirstReport([&] { Lua(statement); });
  }
};

TEST_F(ScriptFuncs, AddVarByClassTemplateAndDefaultChildClass) {
  Lua("engine_AddVar('', 'top')");
  Lua("engine_AddVar('obj', 'ship', 'TBaseGameObjectList')");
  Lua("engine_AddVar('obj.ship', 'hp', 'TGameObjectIntParam')");
  Lua("engine_SetVar('obj.ship.hp', '42')");
  Lua("engine_AddVar('obj', 'ship2', 'TBaseGameObjectList', 'obj.ship')");
  EXPECT_STREQ(root->Find("top")->ClassName(), "TBaseGameObject");
  EXPECT_EQ(GetObjectByPath("obj.ship2.hp")->stringValue(), "42");
  obj->SetDefaultChildClass("TGameObjectStringParam");
  Lua("engine_AddVar('obj', 'note')");
  EXPECT_STREQ(obj->Find("note")->ClassName(), "TGameObjectStringParam");
  EXPECT_EQ(Report("engine_AddVar('obj', 'x', 'TNoSuchClass')"), "Класс TNoSuchClass не зарегистрирован");
}

TEST_F(ScriptFuncs, AddCashedVarTakesTheObjectFromThePoolOfItsClass) {
  auto* saved = ObjManagers();
  TObjManagersManager pools;
  ObjManagers() = &pools;
  Lua("engine_AddCashedVar('obj', 'g', 'TGameObjectParam')");
  auto* g = obj->Find("g");
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->PoolSlot(), nullptr);
  EXPECT_FALSE(g->IsDeleted());
  EXPECT_EQ(pools.Pool(pools.FindManager("TGameObjectParam"))->GetCount(), 1);
  Lua("engine_DelVar('obj.g')");
  Tick(16);
  EXPECT_EQ(pools.Pool(0)->GetCount(), 0);
  ObjManagers() = saved;
}

TEST_F(ScriptFuncs, IsVarAfterDelVarIsZero) {
  Lua("engine_AddVar('obj', 'ship')");
  Lua("a1 = engine_IsVar('obj.ship') engine_DelVar('obj.ship') a2 = engine_IsVar('obj.ship')");
  EXPECT_EQ(Eval("a1 .. ',' .. a2 .. ',' .. engine_IsVar('obj.nothing.here')"), "1,0,0");
}

TEST_F(ScriptFuncs, SetAndGetValuesWithTheirReports) {
  Lua("engine_AddVar('obj', 's', 'TGameObjectStringParam') engine_SetVar('obj.s', 'hello')");
  EXPECT_EQ(Eval("engine_GetVar('obj.s')"), "hello");
  EXPECT_EQ(Report("engine_SetVar('obj.s', 'a', 'b')"), "engine_SetVar error: lua_gettop(L)<>2");
  EXPECT_EQ(Report("r = engine_GetVar('obj.none')"), "engine_GetVar error: элемента obj.none не существует");
  EXPECT_EQ(Report("engine_Execute('obj.none')"), "engine_Execute error: элемента obj.none не существует");
}

// A value with no text (a table, a boolean, a function) given to
// engine_SetVar costs a report naming the node and the kind of value; the
// node keeps its value, whatever its class, and the game goes on. nil is
// the empty text, as it was.
TEST_F(ScriptFuncs, AValueWithNoTextIsReportedAndLeavesTheNodeAsItWas) {
  Lua("engine_AddVar('obj', 's', 'TGameObjectStringParam') engine_SetVar('obj.s', 'kept')");
  Lua("engine_AddVar('obj', 'f', 'TGameObjectSubParam') engine_SetVar('obj.f', '2.5')");
  const struct {
    const char *node, *value, *kind, *kept;
  } cases[] = {
      {"s", "{}", "a table", "kept"},
      {"s", "true", "a boolean", "kept"},
      {"s", "print", "a function", "kept"},
      {"f", "{ 1 }", "a table", "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " = " + c.value);
    bool halted = false;
    const size_t before = QueuedErrors().size();
    try {
      Lua(std::string("engine_SetVar('obj.") + c.node + "', " + c.value + ")");
    } catch (const vltest::HaltCalled&) {
      halted = true;
    }
    EXPECT_FALSE(halted);
    ASSERT_EQ(QueuedErrors().size(), before + 1);
    EXPECT_EQ(QueuedErrors().back(), std::string("engine_SetVar error: obj.") + c.node + " cannot hold " + c.kind);
    const std::string read = std::string("engine_GetVar('obj.") + c.node + "')";
    EXPECT_EQ(Eval(*c.node == 'f' ? "tostring(tonumber(" + read + "))" : read), c.kept);
  }
  const size_t before = QueuedErrors().size();
  Lua("engine_SetVar('obj.s', nil)");
  EXPECT_EQ(QueuedErrors().size(), before);
  EXPECT_EQ(Eval("engine_GetVar('obj.s')"), "");
}

// A script that passes a number its node cannot hold (a value of a save it
// sets on the game, say) costs a report: the node keeps its value and the
// game goes on. A report quotes a bounded part of a huge text.
TEST_F(ScriptFuncs, ANumberItsNodeCannotHoldLeavesTheNodeAndTheGameGoesOn) {
  Lua("engine_AddVar('obj', 'f', 'TGameObjectSubParam') engine_SetVar('obj.f', '2.5')");
  Lua("engine_AddVar('obj', 'n', 'TGameObjectIntParam') engine_SetVar('obj.n', '7')");
  const struct {
    const char* node;
    std::string value;
  } cases[] = {
      {"f", "nan"},          {"f", "-nan"},        {"f", "inf"},          {"f", "-Infinity"},
      {"f", "1e308"},        {"f", "3.4028236e38"}, {"f", "1e39"},        {"f", "0x1p+1000"},
      {"f", "12abc"},        {"f", ""},            {"n", "2147483648"},   {"n", "-2147483649"},
      {"n", "1.5"},          {"n", "nan"},         {"n", "1e3"},          {"n", ""},
      {"f", std::string(100000, '7') + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " = " + c.value.substr(0, 40));
    bool halted = false;
    const size_t before = QueuedErrors().size();
    try {
      Lua("v_ = " + LuaQuote(c.value) + " engine_SetVar('obj." + c.node + "', v_)");
    } catch (const vltest::HaltCalled&) {
      halted = true;
    }
    EXPECT_FALSE(halted);
    ASSERT_EQ(QueuedErrors().size(), before + 1);
    const std::string& report = QueuedErrors().back();
    EXPECT_EQ(report.rfind(std::string("engine_SetVar error: obj.") + c.node + " cannot hold \"", 0), 0u)
        << report;
    EXPECT_LT(report.size(), 400u);
    EXPECT_EQ(Eval(std::string("tostring(tonumber(engine_GetVar('obj.") + c.node + "')))"), *c.node == 'f' ? "2.5" : "7");
  }
  // A link given a text that is no handle keeps its object.
  new TGameObjectFreeLink("l", obj);
  Lua("engine_SetVar('obj.l', engine_GetHex('obj.f'))");
  const std::string linked = Eval("engine_GetVar('obj.l')");
  bool halted = false;
  try {
    Lua("engine_SetVar('obj.l', 'zz')");
  } catch (const vltest::HaltCalled&) {
    halted = true;
  }
  EXPECT_FALSE(halted);
  EXPECT_EQ(QueuedErrors().back(), "engine_SetVar error: obj.l cannot hold \"zz\"");
  EXPECT_EQ(Eval("engine_GetVar('obj.l')"), linked);
  // The largest numbers the types hold are taken.
  Lua("engine_SetVar('obj.f', '-3.4028234e38') engine_SetVar('obj.n', '-2147483648')");
  EXPECT_EQ(Eval("engine_GetVar('obj.n')"), "-2147483648");
  EXPECT_EQ(Eval("tostring(tonumber(engine_GetVar('obj.f')) < -3.4e38)"), "true");
}

TEST_F(ScriptFuncs, HandlesPathsAndNames) {
  Lua("engine_AddVar('obj', 'ship', 'TBaseGameObjectList') engine_AddVar('obj.ship', 'hp')");
  auto* hp = GetObjectByPath("obj.ship.hp");
  Lua("h = engine_GetHex('obj.ship.hp')");
  EXPECT_EQ(Eval("h"), HandleToText(HandleRegistry().HandleOf(hp)));
  EXPECT_EQ(Eval("type(h)"), "string");
  EXPECT_EQ(Eval("engine_GetPath(h)"), "obj.ship.hp");
  EXPECT_EQ(Eval("engine_GetId(h)"), "hp");
  EXPECT_EQ(Eval("engine_GetPath('$" + HandleToHex(HandleRegistry().HandleOf(hp)) + "')"), "obj.ship.hp");
}

// A script (or a save's event handler) may hand engine_GetPath a text that
// names no object: no handle at all, the handle 0, one no object has, one of
// an object that is gone. That costs a report naming the text, and the path
// is empty; the game goes on.
TEST_F(ScriptFuncs, GetPathOfAHandleThatNamesNoObjectCostsAReportNotTheGame) {
  Lua("engine_AddVar('obj', 'gone') gone = engine_GetHex('obj.gone') engine_DelVar('obj.gone')");
  Tick(16);
  const std::string gone = Eval("gone");
  const struct {
    std::string argument;  // as the script passes it
    std::string shown;     // as the report quotes it
  } cases[] = {
      {"'0'", "0"},   {"0", "0"},        {"'x'", "x"},   {"''", ""},   {"nil", ""},          {"'zz'", "zz"},
      {"'$'", "$"},   {"'-1'", "-1"},    {"'77777777'", "77777777"}, {"'" + gone + "'", gone},
      {"'1\\n2'", "1\\n2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string path = "unset";
    const std::vector<std::string> reports =
        vltest::Reports([&] { path = Eval("engine_GetPath(" + c.argument + ") .. '|the game goes on'"); });
    EXPECT_EQ(path, "|the game goes on");
    EXPECT_EQ(reports, std::vector<std::string>{"engine_GetPath error: the handle \"" + c.shown + "\" names no object"});
  }
}

TEST_F(ScriptFuncs, ExecuteRunsTheNodesActionWithItsArguments) {
  auto* ship = new TBaseGameObjectList("ship", obj);
  auto* e = new TGameEvent("e", new TGameEventList("events", ship));
  TEngineObject* data = nullptr;
  e->SetCallback([&](TEngineObject*, TEngineObject* d) { data = d; });
  Lua("engine_Execute('obj.ship.events.e', engine_GetHex('obj.ship'), engine_GetHex('obj'))");
  EXPECT_TRUE(e->fired);
  EXPECT_EQ(data, obj);
  Lua("engine_SetVar('obj.ship.events.e', 'fromScript = 1')");
  EXPECT_EQ(e->stringValue(), "fromScript = 1");
}

TEST_F(ScriptFuncs, SetParentAndGetTable) {
  EXPECT_EQ(Eval("engine_GetTable('obj')"), "{}");
  Lua("engine_AddVar('obj', 'a') engine_AddVar('obj', 'b') engine_AddVar('', 'box', 'TBaseGameObjectList')");
  EXPECT_EQ(Eval("engine_GetTable('obj')"), "{[[a]],[[b]],}");
  Lua("engine_SetParent('obj.a', 'box')");
  EXPECT_EQ(Eval("engine_GetTable('obj')"), "{[[b]],}");
  EXPECT_EQ(Eval("engine_GetTable('box')"), "{[[a]],}");
  // An odd name still gives a table that Lua reads back.
  new TBaseGameObject("x]] y", obj);
  Lua("t = loadstring('return ' .. engine_GetTable('obj'))()");
  EXPECT_EQ(Eval("t[1]"), "x]] y");  // it took the slot that a left
}

TEST_F(ScriptFuncs, MirrorSaveAndLoadFromScripts) {
  Lua("engine_AddVar('obj', 'ship', 'TBaseGameObjectList') engine_AddVar('obj.ship', 'hp', 'TGameObjectIntParam') "
      "engine_SetVar('obj.ship.hp', '5')");
  Lua("engine_UpdateToScript('obj.ship', 'copy') copy.hp = '9' engine_UpdateToEngine('obj.ship', 'copy')");
  EXPECT_EQ(GetObjectByPath("obj.ship.hp")->stringValue(), "9");
  Lua("function saveData(path, file) saved = path .. '>' .. file .. '>' .. exec_table.hp end "
      "function loadData(path, file) engine_UpdateToEngine(path, 'stored') end stored = {hp = '11'}");
  Lua("engine_SaveToFile('obj.ship', 'ship.lua')");
  EXPECT_EQ(Eval("saved"), "obj.ship>ship.lua>9");
  Lua("engine_LoadFromFile('obj.ship', 'ship.lua')");
  EXPECT_EQ(GetObjectByPath("obj.ship.hp")->stringValue(), "11");
}

TEST_F(ScriptFuncs, SpawnVarSpawnsFromAPatternAndRefusesOtherNodes) {
  // Spawning from a pattern resolves the paths and creates nothing.
  Lua("engine_AddVar('spaceobj', 'cargo', 'TGameSpaceObjectPattern') engine_SetVar('spaceobj.cargo.parent', 'default')");
  const int before = obj->ChildCount();
  EXPECT_EQ(Report("engine_SpawnVar('spaceobj.cargo', 'obj', 'x')"), "");
  EXPECT_EQ(obj->ChildCount(), before);
  Tick(30);
  Lua("engine_AddVar('obj', 'pattern')");
  EXPECT_EQ(Report("engine_SpawnVar('obj.pattern', 'obj', 'x')"),
            "engine_SpawnVar error: ->pattern->obj->_G is no space-object pattern");
}

}  // namespace
