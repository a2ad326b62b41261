// Every call the engine makes of a script function by its name names one of
// the functions listed in core/EngineCalls.h: the sources are read for calls
// (a statement text that calls a name, a name handed to the call helpers),
// and each name found is looked up in the list.
#include <gtest/gtest.h>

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
                             "ScriptCall(", "TableCall(", "setValue(", "const char* const", "constexpr const char*",
                             "Script = "})
    if (line.find(runner) != std::string::npos) return true;
  return false;
}

// The names the source text calls by name that the list does not hold. A
// line that builds a report quotes calls without making them.
std::vector<std::string> UnlistedCalls(const std::string& source) {
  // A statement text that starts with a call: "name(" or "a.b(".
  static const std::regex statement(R"re("\s*([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*)\()re");
  // A name handed to a helper that calls it ("loc." + a location's name: the
  // start of a name the list holds a form of).
  static const std::regex handed(
      R"re((?:CallFunction|CallFunctionWith|CallScript|RunLoadStep|ScriptFunctionExists)\s*\(\s*"([A-Za-z_][A-Za-z0-9_.]*)")re");
  std::vector<std::string> unlisted;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("Report") != std::string::npos || line.find("ErrLog") != std::string::npos ||
        line.find("error") != std::string::npos || line.find("//") == line.find_first_not_of(' '))
      continue;
    auto check = [&](const std::regex& pattern) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (!EngineCallsScriptFunction(name) && !EngineCallsScriptFunctionsStartingWith(name) &&
            !NotAScriptFunction(name))
          unlisted.push_back(name);
      }
    };
    if (RunsText(line)) check(statement);
    check(handed);
  }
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

}  // namespace
