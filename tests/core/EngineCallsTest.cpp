// Every call the engine makes of a script function by its name names one of
// the functions listed in core/EngineCalls.h: the sources are read for calls
// (a statement text that calls a name, a name handed to the call helpers),
// and each name found is looked up in the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "core/EngineCalls.h"
#include "support/TestPaths.h"
#include "tests/core/LuaTestFixture.h"

namespace {

namespace fs = std::filesystem;

// Names a statement text may call that are no functions of the game's
// scripts: the engine's own functions (engine_...) and Lua's; and the name
// the labels of a script value's reads give it (script_GetVar).
bool NotAScriptFunction(const std::string& name) {
  if (name == "script_GetVar") return true;
  static const std::set<std::string> lua = {"type", "tostring", "tonumber", "pairs", "ipairs", "select",
                                            "setmetatable", "loadstring", "pcall", "print", "table.concat",
                                            "table.sort", "table.insert", "string.format"};
  return name.rfind("engine_", 0) == 0 || lua.count(name) > 0;
}

// Whether a line hands a statement text to the engine's runners, or keeps
// one the engine runs (a constant, an event text it sets, a script to run
// at a clip's end).
bool RunsText(const std::string& line) {
  for (const char* runner : {"RunLua(", "RunCommand(", "RunQuietCommand(", "EvalLua", "ScriptNumber(", "Run(",
                             "ScriptCall(", "TableCall(", "RunScriptFunction(", "CallFunction", "setValue(",
                             "const char* const", "constexpr const char*", "Script = "})
    if (line.find(runner) != std::string::npos) return true;
  return false;
}

// Lua's words that a statement may put before "(".
bool LuaKeyword(const std::string& name) {
  static const std::set<std::string> words = {"and", "or", "not", "if", "then", "else", "elseif", "return",
                                              "local", "function", "while", "do", "until", "in"};
  return words.count(name) > 0;
}

// The names the source text calls by name that the list does not hold. A
// line that builds a report quotes calls without making them.
std::vector<std::string> UnlistedCalls(const std::string& source) {
  // A text of C++: its escaped quotes are part of it.
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  // A call anywhere in a statement text: "name(" or "a.b(", at its start, after
  // "then", ";" or an argument ("toBlack(\"toWideScreen()\")").
  static const std::regex call(R"re(([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*)\s*\()re");
  // A name handed to a helper that calls it, on its line or the next ("loc."
  // + a location's name: the start of a name the list holds a form of).
  static const std::regex handed(
      R"re((?:CallFunction|CallFunctionWith|CallScript|RunLoadStep|ScriptFunctionExists|ScriptCall|TableCall|)re"
      R"re(RunScriptFunction)\s*\(\s*"([A-Za-z_][A-Za-z0-9_.]*)")re");
  std::vector<std::string> unlisted;
  auto found = [&](const std::string& name) {
    if (!LuaKeyword(name) && !EngineCallsScriptFunction(name) && !EngineCallsScriptFunctionsStartingWith(name) &&
        !NotAScriptFunction(name))
      unlisted.push_back(name);
  };
  std::istringstream lines(source);
  std::string line, code;
  while (std::getline(lines, line)) {
    if (line.find("//") == line.find_first_not_of(' ')) continue;
    code += line + '\n';
    if (line.find("Report") != std::string::npos || line.find("ErrLog") != std::string::npos ||
        line.find("error") != std::string::npos || !RunsText(line))
      continue;
    for (auto t = std::sregex_iterator(line.begin(), line.end(), literal); t != std::sregex_iterator(); ++t) {
      const std::string text = (*t)[1];
      for (auto c = std::sregex_iterator(text.begin(), text.end(), call); c != std::sregex_iterator(); ++c)
        found((*c)[1]);
    }
  }
  // The handed names of the whole text (a call may break its line after "(");
  // those a statement's text holds were seen above.
  std::vector<std::string> handedNames;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), handed); it != std::sregex_iterator(); ++it)
    handedNames.push_back((*it)[1]);
  for (const std::string& name : handedNames)
    if (std::find(unlisted.begin(), unlisted.end(), name) == unlisted.end()) found(name);
  return unlisted;
}

TEST(EngineCalls, TheSourceCheckFindsACallOfANameTheListDoesNotHold) {
  const struct {
    const char* source;
    std::vector<std::string> unlisted;
  } cases[] = {
      {R"x(GameRunLua("saveData(" + LuaQuote(path) + ")");)x", {}},
      {R"x(GameRunLua("newHook(" + LuaQuote(path) + ")");)x", {"newHook"}},
      {R"x(RunLua(" iNew.Open(1)");)x", {"iNew.Open"}},
      {R"x(LuaMachine()->CallFunction("onEverything", name);)x", {"onEverything"}},
      {R"x(CallScript("loadScene", {id, ""});)x", {}},
      {R"x(ScriptFunctionExists("pickSomething");)x", {"pickSomething"}},
      {R"x(LuaMachine()->CallFunctionWith("loc." + Name() + "_npc", 0, push);)x", {}},
      {R"x(LuaMachine()->CallFunctionWith("iLoc." + Name(), 0, push);)x", {"iLoc."}},
      {R"x(const std::string text = "v(" + x + ")";)x", {}},
      {R"x(EvalLuaString("length(" + t + ")");)x", {}},
      {R"x(EvalLuaString("type(" + t + ")");)x", {}},
      {R"x(Run("engine_Serv('GAME','QUIT')");)x", {}},
      {R"x(ReportError("TFoo error: fooBar(" + x + ")", "m");)x", {}},
      // Each form a call into the scripts may take.
      {R"x(Run(ScriptCall("newLocalHelpers", {sys, name}));)x", {"newLocalHelpers"}},
      {R"x(Run(ScriptCall("updateLocalHelpers", {sys, name}));)x", {}},
      {R"x(RunScriptFunction("iNew.i_AddMines", {handle});)x", {"iNew.i_AddMines"}},
      {R"x(RunScriptFunction("engine_PhCommand", {Name(), "stop", "", 0.0});)x", {}},
      {R"x(Run(TableCall("CreateNew", {Field("id", id)}));)x", {"CreateNew"}},
      {R"x(LuaMachine()->RunCommand("if iNew and iNew.AddLine then iNew.AddLine(" + LuaQuote(line) + ") end");)x",
       {"iNew.AddLine"}},
      {R"x(LuaMachine()->RunCommand("if iConsole and iConsole.Clear then iConsole.Clear() end");)x", {}},
      {R"x(Run("toBlack(\"toTallScreen()\",{NoMute=1})");)x", {"toTallScreen"}},
      {R"x(GameRunLua(" setHook(" + q + "); " + s + "; newHook(); ");)x", {"newHook"}},
      {"LuaMachine()->CallFunction(\n    \"splitLine\", Name());", {"splitLine"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(UnlistedCalls(c.source), c.unlisted);
  }
}

TEST(EngineCalls, EveryScriptFunctionTheEngineCallsByNameIsInTheOneList) {
  std::vector<std::string> found;
  for (const char* folder : {"core", "render", "sound", "scene", "fx", "physics", "game", "ui", "script", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(vltest::SourceDir()) / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      const std::string text(std::istreambuf_iterator<char>(in), {});
      for (const std::string& name : UnlistedCalls(text))
        found.push_back(fs::relative(e.path(), vltest::SourceDir()).string() + ": " + name);
    }
  EXPECT_EQ(found, std::vector<std::string>{});
}

class EngineCallsInAGame : public LuaMachineFixture {};

// A function the engine calls that the game's scripts do not define fails
// its call naming it, on the output once per name however often the engine
// calls it; a name looked up through a metatable that fails gives that
// error; a function defined runs.
TEST_F(EngineCallsInAGame, AFunctionTheScriptsDoNotDefineIsNamedOnce) {
  Run("iConsole = {} iGame = 'not a table'");
  std::vector<std::string> names(std::begin(kEngineCalledFunctions), std::end(kEngineCalledFunctions));
  names.push_back("loc.outpost_npc");
  const auto none = [](lua_State*) {};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LuaMachine()->CallFunctionWith(name, 0, none));
    EXPECT_EQ(LuaMachine()->LastScriptError(), "attempt to call a nil value (" + name + ")");
    EXPECT_FALSE(LuaMachine()->CallFunctionWith(name, 0, none));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TLuaMachine.RunCommand - Lua error: attempt to call a nil value (" + name + ")\n");
  }
  // A statement that calls one: Lua's error names it, once a function (a
  // function named before is not named again).
  testing::internal::CaptureStderr();
  for (const char* statement : {"obj_Tick(100)", "iConsole.Clear()", "iConsole.Clear()"})
    EXPECT_FALSE(LuaMachine()->RunCommand(statement));
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("obj_Tick"), std::string::npos) << out;
  const size_t clear = out.find("attempt to call field 'Clear' (a nil value)");
  EXPECT_NE(clear, std::string::npos) << out;
  EXPECT_EQ(clear, out.rfind("attempt to call field 'Clear'")) << out;
  Run("ran = 0 iConsole.AddLine = function(line) ran = ran + 1 end "
      "setmetatable(iConsole, {__index = function(_, k) if k == 'Clear' then error('no Clear here') end end})");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LuaMachine()->CallFunction("iConsole.AddLine", std::string("x")));
  EXPECT_EQ(Eval("ran"), "1");
  EXPECT_FALSE(LuaMachine()->CallFunctionWith("iConsole.Clear", 0, none));
  const std::string error = LuaMachine()->LastScriptError();
  EXPECT_NE(error.find("no Clear here"), std::string::npos) << error;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no Clear here"), std::string::npos);
}

}  // namespace
