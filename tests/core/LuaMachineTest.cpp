#include "support/TestPaths.h"
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LuaTestFixture.h"
#include "core/GameChance.h"

namespace {

bool guardDestroyed = false;
struct DestructorProbe {
  ~DestructorProbe() { guardDestroyed = true; }
};

int ThrowingBody(lua_State*) {
  DestructorProbe probe;
  throw std::runtime_error("broken engine part");
}

int SleepBody(lua_State* L) {
  platform::SleepMs(static_cast<uint32_t>(lua_tonumber(L, 1)));
  return 0;
}

// Records the activation records of the levels 0 to 3 as seen from inside a call.
std::vector<lua_Debug> seenLevels;
int StackBody(lua_State*) {
  seenLevels.clear();
  for (int level = 0; level <= 3; ++level) {
    lua_Debug ar;
    if (GetLuaStackInfo(level, ar)) seenLevels.push_back(ar);
  }
  return 0;
}

// Whether the engine's own Lua work was marked as each call of the probe came.
std::vector<bool> workSeen;
int WorkProbeBody(lua_State*) {
  workSeen.push_back(TEngineLuaWork::Active());
  return 0;
}

using LuaMachineTest = LuaMachineFixture;

TEST_F(LuaMachineTest, RunsScriptsUnderTheDataRootAndStatements) {
  dir.Write("data/Scripts/t.lua", "#!shebang line is skipped\nx = 40\n");
  LuaMachine()->RunScript("Scripts/t.lua");
  Run("x = x + 2");
  EXPECT_EQ(Eval("x"), "42");
  EXPECT_TRUE(LogLines("errlog.txt").empty());
}

// A Lua error inside a chunk is the Lua library's own output, and a line of
// the Lua error log with the call it came from: the engine reports nothing
// and the game goes on.
TEST_F(LuaMachineTest, LuaErrorsGoToTheLibrarysOutputAndTheLuaErrorLogNotTheErrorLogAndTheGameGoesOn) {
  dir.Write("data/Scripts/syntax.lua", "x = = 1\n");
  dir.Write("data/Scripts/runtime.lua", "local t = nil\nreturn t.field\n");
  struct Case {
    bool script;
    std::string source;
    std::string expected;  // part of the line on stderr
  } cases[] = {
      {false, "x = = 1", "TLuaMachine.RunCommand - Lua error: [string \"x = = 1\"]:1:"},
      {false, "nosuch.call()", "attempt to index global 'nosuch'"},
      {false, "error('from script')", "from script"},
      {true, "Scripts/syntax.lua", "TLuaMachine.RunScript - Lua error: " + dir.Path() + "/data/Scripts/syntax.lua:1:"},
      {true, "Scripts/runtime.lua", "runtime.lua:2: attempt to index local 't'"},
      {true, "Scripts/missing.lua", "cannot open " + dir.Path() + "/data/Scripts/missing.lua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    int reports = ReportedErrors().reports;
    ::testing::internal::CaptureStderr();
    if (c.script)
      LuaMachine()->RunScript(c.source);
    else
      Run(c.source);
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    EXPECT_TRUE(LogLines("errlog.txt").empty());
    // The Lua error log's last line: the error and the call (the statement,
    // or the script file's path).
    const std::vector<std::string> lua = LogLines("luaerrors.txt");
    ASSERT_FALSE(lua.empty());
    EXPECT_NE(lua.back().find(c.expected), std::string::npos) << lua.back();
    EXPECT_NE(lua.back().find("(in the engine's call: " + (c.script ? DataRoot + c.source : c.source) + ")"),
              std::string::npos)
        << lua.back();
    EXPECT_EQ(ReportedErrors().reports, reports);
    Run("alive = 1");
    EXPECT_EQ(Eval("alive"), "1");
  }
}

TEST_F(LuaMachineTest, OnlyTheNamedLibrariesAreOpenAndPopenIsGone) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"io", "table"},    {"string", "table"},  {"debug", "table"},    {"table", "table"},
               {"math", "table"},  {"io.open", "function"}, {"os", "nil"},     {"package", "nil"},
               {"require", "nil"}, {"module", "nil"},    {"io.popen", "nil"}};
  for (const Case& c : cases) EXPECT_EQ(Eval(std::string("type(") + c.name + ")"), c.type) << c.name;
}

TEST_F(LuaMachineTest, PrecompiledChunksAreRefusedEverywhere) {
  const std::string bin = dir.File("chunk.luac");
  const std::string shebangBin = dir.File("shebang.luac");
  Run("local f = io.open(" + LuaQuote(bin) + ", 'wb') f:write(string.dump(function() return 42 end)) f:close()");
  Run("local f = io.open(" + LuaQuote(shebangBin) + ", 'wb') f:write('#!x\\n' .. string.dump(function() return 42 end)) f:close()");
  dir.Write("text.lua", "return 7");
  Run("bin = string.dump(function() return 42 end)");
  const std::string b = LuaQuote(bin), t = LuaQuote(dir.File("text.lua"));
  struct Case {
    std::string expression;
    std::string expected;
  } cases[] = {
      {"select(2, loadstring(bin))", "precompiled chunks are not accepted"},
      {"select(2, loadstring(bin, '=named'))", "named: precompiled chunks are not accepted"},
      {"select(2, load(function() local s = bin bin2 = (bin2 or 0) + 1 if bin2 == 1 then return s end end))",
       "(load): precompiled chunks are not accepted"},
      {"select(2, loadfile(" + b + "))", bin + ": precompiled chunks are not accepted"},
      {"select(2, loadfile(" + LuaQuote(shebangBin) + "))", shebangBin + ": precompiled chunks are not accepted"},
      {"select(2, pcall(dofile, " + b + "))", bin + ": precompiled chunks are not accepted"},
      // Text chunks still load through every road.
      {"loadstring('return 1 + 1')()", "2"},
      {"loadfile(" + t + ")()", "7"},
      {"dofile(" + t + ")", "7"},
      {"load(function() r = (r or 0) + 1 if r == 1 then return 'return 5' end end)()", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

  // The engine's own roads: a script file and a statement.
  dir.Write("data/bin.lua", dir.Read("chunk.luac"));
  ::testing::internal::CaptureStderr();
  LuaMachine()->RunScript("bin.lua");
  const std::string script = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  Run(Eval("bin"));
  const std::string statement = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(script.find("bin.lua: precompiled chunks are not accepted"), std::string::npos) << script;
  EXPECT_NE(statement.find("precompiled chunks are not accepted"), std::string::npos) << statement;
}

TEST_F(LuaMachineTest, EngineExceptionEndsTheGameWithTheStatementReport) {
  lua_register(L(), "thrower", LuaEntry<ThrowingBody>);
  // A script's pcall cannot hide an engine fault.
  for (const std::string statement : {"thrower()", "pcall(thrower) after = 1"}) {
    guardDestroyed = false;
    EXPECT_THROW(Run(statement), vltest::HaltCalled);
    EXPECT_TRUE(guardDestroyed);  // unwinding stopped at the boundary, after the body's objects
    // Only reports with "m" are queued for the error report.
    ASSERT_FALSE(QueuedErrors().empty());
    EXPECT_EQ(QueuedErrors().back(), "TLuaMachine.RunCommand - error while running script: " + statement +
                                         ", HOOKCALL:  name: , namewhat, what: , source: , currentline: 0"
                                         ", HOOKLINE:  name: , namewhat, what: , source: , currentline: 0");
    EXPECT_TRUE(LogHas("errlog.txt", "engine function fault: broken engine part"));
  }
  EXPECT_EQ(Eval("after"), "1");
}

TEST_F(LuaMachineTest, EngineExceptionInAScriptReportsTheScriptPath) {
  lua_register(L(), "thrower", LuaEntry<ThrowingBody>);
  dir.Write("data/Scripts/fault.lua", "thrower()\n");
  EXPECT_THROW(LuaMachine()->RunScript("Scripts/fault.lua"), vltest::HaltCalled);
  ASSERT_FALSE(QueuedErrors().empty());
  EXPECT_EQ(QueuedErrors().back(), "TLuaMachine.RunScript fault - script: " + dir.Path() + "/data/Scripts/fault.lua");
}

TEST_F(LuaMachineTest, StatementOverOneSecondIsLoggedWithItsTime) {
  lua_register(L(), "sleep_ms", LuaEntry<SleepBody>);
  Run("sleep_ms(1)");
  EXPECT_TRUE(LogLines("luatlog.txt").empty());
  Run("sleep_ms(1100)");
  auto lines = LogLines("luatlog.txt");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": Time: 1."), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" Command: sleep_ms(1100)"), std::string::npos) << lines[0];
}

TEST_F(LuaMachineTest, EvalLuaStringGivesTextOfNumbersAndStringsOnly) {
  Run("t = {n = 12, s = 'abc', f = 1.5}");
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"t.n", "12"}, {"t.f", "1.5"},     {"t.s", "abc"},     {"t.missing", ""}, {"nil", ""},
      {"t", ""},     {"true", ""},       {"print", ""},      {"t.n .. 'x'", "12x"},
      {"nosuch.field", ""},  // fails in Lua: no stale value of the previous expression
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(LuaMachineTest, AbsentValuesReadQuietlyWhileStatementsStillShowTheirErrors) {
  Run("materials = {plain = {}}");
  ::testing::internal::CaptureStderr();
  for (const char* absent : {"materials.plain.map", "materials.none.map", "nosuch.field.deeper", "= ="})
    EXPECT_EQ(Eval(absent), "") << absent;
  // The engine's own quiet read leaves one value, nil, for each: also for a failed expression.
  lua_State* L = LuaMachine()->State();
  for (const char* absent : {"materials.plain.map", "materials.none.map", "nosuch.field.deeper", "= ="}) {
    const int top = lua_gettop(L);
    LuaMachine()->PushQuietValue(absent);
    EXPECT_EQ(lua_gettop(L), top + 1) << absent;
    if (lua_gettop(L) > top) {
      EXPECT_TRUE(lua_isnil(L, -1)) << absent;
    }
    lua_settop(L, top);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  Run("materials.none.map = 1");  // a statement of the scripts that fails is a real error
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("TLuaMachine.RunCommand - Lua error: "), std::string::npos) << output;
  EXPECT_TRUE(LogLines("errlog.txt").empty());
}

// A script function called by name with texts pushed onto the stack: a
// global, a field of a global table at any depth; a name that reaches no
// function is a Lua error, the stack left as it was.
TEST_F(LuaMachineTest, AFunctionIsCalledByItsGlobalOrDottedNameWithItsArgumentsAsTheyAre) {
  Run("got = nil function plain(a, b) got = 'plain:' .. a .. '|' .. b end "
      "iLoc = {home = {enter = function(a, b) got = 'deep:' .. a .. '|' .. b end}, "
      "start = function(a, b) got = 'field:' .. a .. '|' .. b end, notAFunction = 1}");
  const std::string second("nul\0byte", 8);
  struct Case {
    const char* name;
    bool runs;
    const char* got;
  } cases[] = {
      {"plain", true, "plain:"},
      {"iLoc.start", true, "field:"},
      {"iLoc.home.enter", true, "deep:"},
      {"nosuch", false, nullptr},
      {"iLoc.none", false, nullptr},
      {"iLoc.notAFunction.deeper", false, nullptr},
      {"nosuch.start", false, nullptr},
  };
  for (const Case& c : cases) {
    Run("got = nil");
    const int top = lua_gettop(L());
    ::testing::internal::CaptureStderr();
    const bool ran = LuaMachine()->CallFunctionWith(std::string_view(c.name), 2, [&](lua_State* S) {
      lua_pushstring(S, "a.b");
      lua_pushlstring(S, second.data(), second.size());
    });
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, c.runs) << c.name;
    EXPECT_EQ(lua_gettop(L()), top) << c.name;
    lua_getglobal(L(), "got");
    size_t n = 0;
    const char* got = lua_tolstring(L(), -1, &n);
    if (c.runs) {
      EXPECT_EQ(std::string(got ? got : "", got ? n : 0), c.got + std::string("a.b|") + second) << c.name;
      EXPECT_EQ(output, "") << c.name;
    } else {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_NE(output.find("TLuaMachine.RunCommand - Lua error: "), std::string::npos) << c.name << output;
    }
    lua_pop(L(), 1);
  }
}

// Script code the engine runs while it works on the state itself (a
// statement, a quiet read, a function called by name, a table's __index
// read) is the scripts' own run, held to their bounds: it runs without the
// engine's mark, which stands again once it returns.
TEST_F(LuaMachineTest, ScriptCodeRunInsideTheEnginesLuaWorkRunsWithoutTheEnginesMark) {
  lua_register(L(), "probe", LuaEntry<WorkProbeBody>);
  Run("function viaCall() probe() end watched = setmetatable({}, {__index = function() probe() return 1 end})");
  lua_State* S = L();
  const struct {
    const char* how;
    std::function<void()> run;
  } cases[] = {
      {"a statement", [] { LuaMachine()->RunCommand("probe()"); }},
      {"a quiet read", [S] {
         LuaMachine()->PushQuietValue("probe()");
         lua_pop(S, 1);
       }},
      {"a function called by name", [] { LuaMachine()->CallFunction("viaCall", std::vector<std::string>{}); }},
      {"a table's index read", [S] {
         lua_getglobal(S, "watched");
         lua_pushliteral(S, "key");
         GetTableField(S, lua_gettop(S) - 1, nullptr);
         lua_pop(S, 2);
       }},
  };
  for (const auto& c : cases) {
    workSeen.clear();
    const int top = lua_gettop(S);
    {
      TEngineLuaWork work;
      c.run();
      EXPECT_TRUE(TEngineLuaWork::Active()) << c.how;
    }
    EXPECT_FALSE(TEngineLuaWork::Active()) << c.how;
    EXPECT_EQ(workSeen, std::vector<bool>{false}) << c.how;
    EXPECT_EQ(lua_gettop(S), top) << c.how;
  }
}

TEST_F(LuaMachineTest, QuotedTextsArriveUnchanged) {
  const std::string texts[] = {"plain", "with \"quotes\" and 'single'", "back\\slash\\", "line\nbreak\r\n",
                               std::string("nul\0byte", 8), "]] [[ --comment", "\x01\x7f\xff utf8: Жук",
                               "\") os.exit() --"};
  for (const std::string& s : texts) {
    Run("q = " + LuaQuote(s));
    lua_getglobal(L(), "q");
    size_t n = 0;
    const char* got = lua_tolstring(L(), -1, &n);
    EXPECT_EQ(std::string(got ? got : "<nil>", got ? n : 5), s);
    lua_pop(L(), 1);
  }
}

TEST_F(LuaMachineTest, StackInfoReadsLevelsSourceAndLine) {
  lua_register(L(), "probe", LuaEntry<StackBody>);
  dir.Write("data/Scripts/stack.lua", "local function inner()\n  probe()\nend\ninner()\n");
  LuaMachine()->RunScript("Scripts/stack.lua");
  ASSERT_EQ(seenLevels.size(), 3u);  // the C function, inner, the main chunk
  EXPECT_STREQ(seenLevels[0].what, "C");
  EXPECT_EQ(std::string(seenLevels[1].source), "@" + dir.Path() + "/data/Scripts/stack.lua");
  EXPECT_EQ(seenLevels[1].currentline, 2);
  EXPECT_STREQ(seenLevels[1].name, "inner");
  EXPECT_EQ(seenLevels[2].currentline, 4);
  EXPECT_STREQ(seenLevels[2].what, "main");
  lua_Debug ar;
  EXPECT_FALSE(GetLuaStackInfo(0, ar));  // no call runs now
}

TEST_F(LuaMachineTest, EngineFunctionsAreRegistered) {
  for (const char* name : {"engine_ParseRefFile", "engine_ParseRefFiles", "engine_Serv"})
    EXPECT_EQ(Eval(std::string("type(") + name + ")"), "function") << name;
}

TEST_F(LuaMachineTest, SampleMainScriptRuns) {
  DataRoot = vltest::SourceDir() + "/sample/game/data/";
  // Effect templates load textures, which need the render device this test
  // does not make; the effect tests build the sample's templates.
  Run("function engine_ReloadFx() end");
  RunMainScript();
  // The world needs the engine and the game tree, the interface the desktop;
  // the running game's tests build them.
  Run("world.create = function() end iInterface.Build = function() end");
  Run("weapons.create = function() end mission.build = function() end");
  // The opening fly-by needs the camera player of the running game: it is
  // over at once. The timeline runs from the first tick, as New game starts it.
  Run("intro.play = function() intro.started, intro.done = true, true end");
  Run("beh_Init()");
  Run("game.start()");
  RunObjTick(100);
  RunObjTick(150);
  EXPECT_EQ(Eval("ticks"), "2");
  EXPECT_EQ(Eval("gameTime"), "250");
  Run("iProfiles.Save()");
  EXPECT_TRUE(LogLines("errlog.txt").empty());
}

TEST_F(LuaMachineTest, MeshSubObjectsAreWalkedInOrder) {
  Run("function length(t) return table.getn(t) end");
  Run("mesh = {[\"ship \\\"one\\\"\"] = {name = 'One', path = 'ships/one', adsubobjects = {'a', 'b', 'c'}}}");
  LuaAdapterClass& a = LuaAdapter();
  a.SetMesh("ship \"one\"");
  EXPECT_EQ(a.GetMeshName(), "One");
  EXPECT_EQ(a.GetMeshPath(), "ships/one");
  int index = 0;
  a.FirstSubObjectIndex(index);
  EXPECT_EQ(index, 1);
  std::vector<std::string> seen;
  std::string text;
  while (a.NextSubObject(index, text)) seen.push_back(text);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  a.SetMesh("no such mesh");
  a.FirstSubObjectIndex(index);
  EXPECT_FALSE(a.NextSubObject(index, text));
  a.SetMesh("");
}

}  // namespace

// The scripts' math.random keeps the standard library's arguments and
// results on a generator of its own: the C library's rand() state, which
// other code shares, is never drawn from nor reseeded, and a game that starts
// again draws the same numbers again.
TEST_F(LuaMachineTest, MathRandomKeepsItsArgumentsOnAGeneratorOfItsOwnThatEachGameRestarts) {
  std::srand(99);
  const int untouched = std::rand();
  std::srand(99);
  Run("math.randomseed(7) a1, a2, a3 = math.random(), math.random(10), math.random(3, 4)\n"
      "math.randomseed(7) b1, b2, b3 = math.random(), math.random(10), math.random(3, 4)");
  EXPECT_EQ(std::rand(), untouched);
  EXPECT_EQ(EvalLuaString("tostring(a1 == b1 and a2 == b2 and a3 == b3)"), "true");
  EXPECT_EQ(EvalLuaString("tostring(a1 >= 0 and a1 < 1)"), "true");
  EXPECT_EQ(EvalLuaString("tostring(a2 >= 1 and a2 <= 10 and a2 == math.floor(a2))"), "true");
  EXPECT_EQ(EvalLuaString("tostring(a3 == 3 or a3 == 4)"), "true");
  EXPECT_EQ(EvalLuaString("tostring(math.random(6, 6))"), "6");
  struct Case {
    const char* call;
    const char* error;
  };
  for (const Case& c : {Case{"math.random, 0", "interval is empty"}, Case{"math.random, 5, 4", "interval is empty"},
                        Case{"math.random, 1, 2, 3", "wrong number of arguments"},
                        Case{"math.randomseed, 'x'", "number expected"}}) {
    const std::string error = EvalLuaString(std::string("select(2, pcall(") + c.call + "))");
    EXPECT_NE(error.find(c.error), std::string::npos) << c.call << ": " << error;
  }
  StartGameChance();
  Run("g1 = math.random(1000000)");
  Run("math.random(1000000)");
  StartGameChance();
  Run("g2 = math.random(1000000)");
  EXPECT_EQ(EvalLuaString("tostring(g1 == g2)"), "true");
}
