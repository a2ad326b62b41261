// Every call the engine makes of a script function by its name names one of
// the functions listed in core/EngineCalls.h, and goes through the one
// helper (TLuaMachine::Call and its kin), its arguments pushed as values:
// the sources are read for calls (a statement text that calls a name, a name
// handed to the call helpers); each name found is looked up in the list, and
// a function of the list that a statement text calls fails the check unless
// the text is one the scripts or a file may set in its place (kKeptTexts).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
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
                             "const char* const", "constexpr const char*", "Script = ", "CallScriptFunction(",
                             "->Call(", "CallIfDefined(", "ScriptFunctionText("})
    if (line.find(runner) != std::string::npos) return true;
  return false;
}

// Whether a statement runs a text it holds, or keeps one to be run (a
// text stored in a name, a node's value or handler, a callback).
bool RunsOrKeepsText(const std::string& statement) {
  static const std::regex runs(
      R"re((?:RunLua|RunCommand|RunCommandWith|RunQuietCommand|RunScript|PushQuietValue|Run|setValue|SetCallback|)re"
      R"re(SetProperty|SetScript|luaL_dostring|luaL_loadstring|luaL_loadbuffer|LoadTextBuffer|EvalLua\w*)\s*\()re"
      R"re(|=\s*(?:std::string\s*\(\s*)?\{?\s*"|return\s+(?:std::string\s*\(\s*)?")re");
  return std::regex_search(statement, runs);
}

// Lua's words that a statement may put before "(".
bool LuaKeyword(const std::string& name) {
  static const std::set<std::string> words = {"and", "or", "not", "if", "then", "else", "elseif", "return",
                                              "local", "function", "while", "do", "until", "in"};
  return words.count(name) > 0;
}

// The statements of a C++ text, comments left out: the text up to each ";",
// "{" or "}" outside its literals.
std::vector<std::string> Statements(const std::string& source) {
  std::vector<std::string> out;
  std::string current;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      current += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      // A raw literal R"x(...)x" is kept whole.
      if (c == '"' && !current.empty() && current.back() == 'R') {
        const size_t open = source.find('(', i);
        const std::string end = ")" + source.substr(i + 1, open - i - 1) + "\"";
        const size_t close = source.find(end, open);
        const size_t stop = close == std::string::npos ? source.size() : close + end.size();
        current += source.substr(i, stop - i);
        i = stop - 1;
        continue;
      }
      size_t j = i + 1;
      while (j < source.size() && source[j] != c) j += source[j] == '\\' ? 2 : 1;
      current += source.substr(i, j + 1 - i);
      i = j;
      continue;
    }
    current += c == '\n' ? ' ' : c;
    if (c == ';' || c == '{' || c == '}') {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// Calls of script functions the engine makes outside the one helper: each
// name the source text calls that the list does not hold, and, as "text:"
// and the name, each function of the list that a statement text calls (a
// text run or kept to be run, a name of the list pasted before "(", a call
// text built to be run), and as "fetched:" one the Lua API fetches by its
// name. A line that builds a report quotes calls without making them.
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
      R"re(RunScriptFunction|CallScriptFunction|ScriptFunctionText|CallIfDefined|CallForText|CallForNumber|)re"
      R"re(->Call)\s*\(\s*"([A-Za-z_][A-Za-z0-9_.]*)")re");
  // A name of the list pasted into a text before its "(".
  static const std::regex pasted(R"re((scriptcall::k\w+|\.Name\(\))[^;]*"\s*\()re");
  // A call's text built by the engine, run as a statement.
  static const std::regex built(R"re(\b(ScriptCall|TableCall)\s*\()re");
  // A function fetched by its name through the Lua API, to be called there.
  static const std::regex fetched(R"re(lua_get(?:global|field)\s*\([^;"]*"([A-Za-z_][A-Za-z0-9_.]*)")re");
  // A name pushed (a name of the list, or a function's Name()), then looked
  // up raw among the globals: found as Lua would not find it.
  static const std::regex pushedName(
      R"re(lua_push(?:l?string|literal)\s*\([^;]*?(?:"([A-Za-z_][A-Za-z0-9_.]*)"|(\.Name\(\))))re");
  static const std::regex rawGlobal(R"re(lua_rawget\s*\(\s*\w+\s*,\s*LUA_GLOBALSINDEX\s*\))re");
  std::vector<std::string> unlisted;
  auto listed = [](const std::string& name) {
    return EngineCallsScriptFunction(name) || EngineCallsScriptFunctionsStartingWith(name);
  };
  auto found = [&](const std::string& name) {
    if (!LuaKeyword(name) && !listed(name) && !NotAScriptFunction(name)) unlisted.push_back(name);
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
  // A function of the list called by a statement text, whatever its form.
  std::vector<std::string> asText;
  auto text = [&](const std::string& name) {
    if (std::find(asText.begin(), asText.end(), "text: " + name) == asText.end()) asText.push_back("text: " + name);
  };
  const std::vector<std::string> statements = Statements(source);
  for (size_t i = 0; i + 1 < statements.size(); ++i) {
    std::smatch pushed;
    if (statements[i + 1].find("LUA_GLOBALSINDEX") == std::string::npos ||
        !std::regex_search(statements[i + 1], rawGlobal) || !std::regex_search(statements[i], pushed, pushedName))
      continue;
    const std::string name = pushed[1].matched ? std::string(pushed[1]) : std::string(pushed[2]);
    if (!pushed[1].matched || listed(name)) asText.push_back("raw: " + name);
  }
  for (const std::string& statement : statements) {
    const bool runs = RunsOrKeepsText(statement);
    if (runs)
      for (auto t = std::sregex_iterator(statement.begin(), statement.end(), literal); t != std::sregex_iterator();
           ++t) {
        const std::string inner = (*t)[1];
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), call); c != std::sregex_iterator(); ++c)
          if (listed((*c)[1])) text((*c)[1]);
      }
    for (auto p = std::sregex_iterator(statement.begin(), statement.end(), pasted); p != std::sregex_iterator(); ++p)
      text((*p)[1]);
    if (runs)
      for (auto b = std::sregex_iterator(statement.begin(), statement.end(), built); b != std::sregex_iterator(); ++b)
        text((*b)[1]);
    for (auto f = std::sregex_iterator(statement.begin(), statement.end(), fetched); f != std::sregex_iterator(); ++f)
      if (listed((*f)[1])) asText.push_back("fetched: " + std::string((*f)[1]));
  }
  unlisted.insert(unlisted.end(), asText.begin(), asText.end());
  return unlisted;
}

// The statement texts the engine keeps calling functions of the list: each
// a text the scripts or a file may set in its place, or that carries
// another's text, run as such texts run.
struct TKeptText {
  const char* file;
  const char* name;
};
constexpr TKeptText kKeptTexts[] = {
    // An event's handler text runs between the event mechanism's hooks, in
    // one chunk with them.
    {"game/ge_events.cpp", "setHook"},
    {"game/ge_events.cpp", "emptyHook"},
    // The "newCallback" event's text, which a camera track's file carries.
    {"game/ge_camtracks.cpp", "camera.callback"},
    // The clip-end event's text until the scripts give their callback.
    {"ui/IE_ViewportNode.cpp", "log"},
    // The console's "lua" line: the player's text is the argument.
    {"ui/IE_Console.cpp", "log"},
    // Added to a target helper frame's handler text (ONMMOUSEDOWN).
    {"ui/IE_HelperLayer.cpp", "setVar"},
    // The start of the clip's CALLBACK text, the scripts' script after it.
    {"ui/IE_desktop.cpp", "iSubtitles.Stop"},
    // ScriptCall: the text of a call handed to a function (toBlack) as a
    // value, never run by the engine.
    {"game/ge_scene.cpp", ".Name()"},
};

bool KeptText(const std::string& file, const std::string& finding) {
  for (const TKeptText& kept : kKeptTexts)
    if (file == kept.file && finding == std::string("text: ") + kept.name) return true;
  return false;
}

TEST(EngineCalls, TheSourceCheckFindsACallOfANameTheListDoesNotHold) {
  const struct {
    const char* source;
    std::vector<std::string> found;
  } cases[] = {
      {R"x(GameRunLua("saveData(" + LuaQuote(path) + ")");)x", {"text: saveData"}},
      {R"x(GameRunLua("newHook(" + LuaQuote(path) + ")");)x", {"newHook"}},
      {R"x(RunLua(" iNew.Open(1)");)x", {"iNew.Open"}},
      {R"x(LuaMachine()->CallFunction("onEverything", name);)x", {"onEverything"}},
      {R"x(CallScript("loadScene", {id, ""});)x", {}},
      {R"x(ScriptFunctionExists("pickSomething");)x", {"pickSomething"}},
      {R"x(LuaMachine()->CallFunctionWith("loc." + Name() + "_npc", 0, push);)x", {}},
      {R"x(LuaMachine()->CallFunctionWith("iLoc." + Name(), 0, push);)x", {"iLoc."}},
      {R"x(const std::string text = "v(" + x + ")";)x", {}},
      {R"x(EvalLuaString("length(" + t + ")");)x", {"text: length"}},
      {R"x(EvalLuaString("type(" + t + ")");)x", {}},
      {R"x(Run("engine_Serv('GAME','QUIT')");)x", {}},
      {R"x(ReportError("TFoo error: fooBar(" + x + ")", "m");)x", {}},
      // Each form a call into the scripts may take.
      {R"x(Run(ScriptCall("newLocalHelpers", {sys, name}));)x", {"newLocalHelpers", "text: ScriptCall"}},
      {R"x(Run(ScriptCall("updateLocalHelpers", {sys, name}));)x", {"text: ScriptCall"}},
      {R"x(RunScriptFunction("iNew.i_AddMines", {handle});)x", {"iNew.i_AddMines"}},
      {R"x(RunScriptFunction("engine_PhCommand", {Name(), "stop", "", 0.0});)x", {}},
      {R"x(Run(TableCall("CreateNew", {Field("id", id)}));)x", {"CreateNew", "text: TableCall"}},
      {R"x(LuaMachine()->RunCommand("if iNew and iNew.AddLine then iNew.AddLine(" + LuaQuote(line) + ") end");)x",
       {"iNew.AddLine"}},
      {R"x(LuaMachine()->RunCommand("if iConsole and iConsole.Clear then iConsole.Clear() end");)x",
       {"text: iConsole.Clear"}},
      {R"x(Run("toBlack(\"toTallScreen()\",{NoMute=1})");)x", {"toTallScreen", "text: toBlack"}},
      {R"x(GameRunLua(" setHook(" + q + "); " + s + "; newHook(); ");)x", {"newHook", "text: setHook"}},
      {"LuaMachine()->CallFunction(\n    \"splitLine\", Name());", {"splitLine"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(UnlistedCalls(c.source), c.found);
  }
}

// The source check fails on a function of the list called by a statement
// text outside the helper (TLuaMachine::Call and its kin), in each form
// that text may take.
TEST(EngineCalls, TheSourceCheckFindsAFunctionOfTheListCalledByAStatementText) {
  const struct {
    const char* source;
    std::vector<std::string> found;
  } cases[] = {
      // Each form: run at once, a name's text kept and run later, broken
      // over lines, after "if ... then", a name of the list pasted before
      // "(", a value read by a call, a text returned or set as a value.
      {R"x(LuaMachine()->RunCommand("beh_Init()");)x", {"text: beh_Init"}},
      {R"x(RunLua("play_ex(i_sound.event_collision)");)x", {"text: play_ex"}},
      {R"x(RunLua("iGame.CorterModeOff()");)x", {"text: iGame.CorterModeOff"}},
      {R"x(constexpr const char* kLockSound = "play_ex(i_sound.event_target_lock)";)x", {"text: play_ex"}},
      {"const std::string tick = \"obj_Tick(\" + std::to_string(ms) + \")\";\nRunLua(tick);", {"text: obj_Tick"}},
      {"RunLua(\n    \"iCursor.SetPos(\" + x + \",\" + y + \")\");", {"text: iCursor.SetPos"}},
      {R"x(GameRunLua("if x then updatePlayerShip() end");)x", {"text: updatePlayerShip"}},
      {R"x(GameRunLua(std::string(scriptcall::kSaveData) + "(" + LuaQuote(p) + ")");)x",
       {"text: scriptcall::kSaveData"}},
      {R"x(const std::string s = std::string(function.Name()) + "(" + a + ")";)x", {"text: .Name()"}},
      {R"x(out += EvalLuaString("DialogVar(" + LuaQuote(key) + ")");)x", {"text: DialogVar"}},
      {R"x(return "getPersFace(" + LuaQuote(a) + ")";)x", {"text: getPersFace"}},
      {R"x(node->setValue("toWideScreen()");)x", {"text: toWideScreen"}},
      // Not a text: the function fetched by its name and called through the
      // Lua API; a table fetched to be an argument is no call.
      {"lua_getglobal(L, \"getHelperHex\");\nlua_pcall(L, 2, 1, 0);", {"fetched: getHelperHex"}},
      {"lua_getglobal(L, \"iSubtitles\");", {}},
      // A function of the list looked up raw among the globals (a game's
      // metatable never asked); a value of the game's read raw is no call.
      {"lua_pushlstring(L, function.Name().data(), function.Name().size());\nlua_rawget(L, LUA_GLOBALSINDEX);",
       {"raw: .Name()"}},
      {"lua_pushliteral(L, \"loadSavedScene\");\nlua_rawget(L, LUA_GLOBALSINDEX);", {"raw: loadSavedScene"}},
      {"lua_pushstring(L, \"curSave\");\nlua_rawget(L, LUA_GLOBALSINDEX);", {}},
      // Through the helper, with values; a code text handed to a function
      // as a value calls only functions of the list; a report's label and
      // a step's name call nothing.
      {R"x(CallScriptFunction("play_ex", TScriptField{"i_sound", "event_collision"});)x", {}},
      {R"x(CallScriptFunction("toBlack", "toWideScreen()", TScriptTable{{"NoMute", 1}});)x", {}},
      {R"x(CallScriptFunction("toBlack", "toTallScreen()");)x", {"toTallScreen"}},
      {R"x(const int32_t n = ads2i(ScriptLength(e + ".sounds"), "FX: script_GetVar(length(fx." + n + ".sounds))");)x",
       {}},
      {R"x(Step(25, "beh_Init()");)x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(UnlistedCalls(c.source), c.found);
  }
}

TEST(EngineCalls, EveryScriptFunctionTheEngineCallsByNameIsInTheOneList) {
  std::vector<std::string> found;
  std::set<std::string> kept;
  for (const char* folder : {"core", "render", "sound", "scene", "fx", "physics", "game", "ui", "script", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(vltest::SourceDir()) / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      const std::string text(std::istreambuf_iterator<char>(in), {});
      const std::string file = fs::relative(e.path(), vltest::SourceDir()).string();
      for (const std::string& name : UnlistedCalls(text))
        if (KeptText(file, name))
          kept.insert(file + ": " + name);
        else
          found.push_back(file + ": " + name);
    }
  EXPECT_EQ(found, std::vector<std::string>{});
  // Each kept text is still where the table says: none stands for a text
  // that went.
  for (const TKeptText& text : kKeptTexts)
    EXPECT_TRUE(kept.count(std::string(text.file) + ": text: " + text.name)) << text.file << " " << text.name;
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

// What a function of the list receives through the helper: each value as
// its Lua value, a text whole whatever it holds, a table of named values, a
// field of a global table read as Lua reads it, the value of a path into
// the game's tables.
TEST_F(EngineCallsInAGame, TheHelperHandsTheFunctionEachValueAsItsLuaValue) {
  Run("local function show(v)\n"
      "  if type(v) == 'table' then\n"
      "    local keys = {} for k in pairs(v) do keys[#keys + 1] = k end table.sort(keys)\n"
      "    local parts = {} for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. show(v[k]) end\n"
      "    return '{' .. table.concat(parts, ',') .. '}'\n"
      "  end\n"
      "  if type(v) == 'string' then return 's' .. #v .. ':' .. v end\n"
      "  return type(v) .. ':' .. tostring(v)\n"
      "end\n"
      "function play_ex(...)\n"
      "  local parts = {} for i = 1, select('#', ...) do parts[i] = show((select(i, ...))) end\n"
      "  got = table.concat(parts, ' ')\n"
      "end\n"
      "i_sound = setmetatable({}, {__index = function(_, k) return 'snd_' .. k end})\n"
      "fx = {spark = {particles = {7, 8}}}");
  constexpr char kHostile[] = "a\"b') end os.exit() --\n\x01\0z";
  const std::string hostile(kHostile, sizeof kHostile - 1);
  const struct {
    const char* what;
    std::function<bool()> call;
    std::string got;
  } cases[] = {
      {"nothing", [] { return LuaMachine()->Call("play_ex"); }, ""},
      {"numbers", [] { return LuaMachine()->Call("play_ex", 100, 2.5, -1); }, "number:100 number:2.5 number:-1"},
      {"a text as it is", [&] { return LuaMachine()->Call("play_ex", hostile); },
       "s" + std::to_string(hostile.size()) + ":" + hostile},
      {"booleans", [] { return LuaMachine()->Call("play_ex", true, false); }, "boolean:true boolean:false"},
      {"a table", [] { return LuaMachine()->Call("play_ex", TScriptTable{{"loadgame", 1}, {"id", "x\"y"}}); },
       "{id=s3:x\"y,loadgame=number:1}"},
      {"nils", [] { return LuaMachine()->Call("play_ex", "main", TScriptNil{}, TScriptNil{}); },
       "s4:main nil:nil nil:nil"},
      {"a field through __index", [] { return LuaMachine()->Call("play_ex", TScriptField{"i_sound", "event_on_aim"}); },
       "s16:snd_event_on_aim"},
      {"a path's value", [] { return LuaMachine()->Call("play_ex", TScriptExpression{"fx.spark.particles"}); },
       "{1=number:7,2=number:8}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run("got = 'not called'");
    EXPECT_TRUE(c.call());
    lua_getglobal(L(), "got");
    size_t n = 0;
    const char* got = lua_tolstring(L(), -1, &n);
    EXPECT_EQ(std::string(got, n), c.got);
    lua_pop(L(), 1);
  }
  EXPECT_EQ(lua_gettop(L()), 0);
}

// An argument without a value fails the call as Lua's own evaluation of it
// would: the function is not called, and Lua's error is told each time.
TEST_F(EngineCallsInAGame, AnArgumentWithoutAValueFailsTheCallAndTheFunctionIsNotCalled) {
  Run("function play_ex(v) got = v end");
  const struct {
    const char* setup;
    std::function<bool()> call;
    const char* error;
  } cases[] = {
      {"i_sound = nil", [] { return LuaMachine()->Call("play_ex", TScriptField{"i_sound", "event_collision"}); },
       "attempt to index global 'i_sound' (a nil value)"},
      {"i_sound = 5", [] { return LuaMachine()->Call("play_ex", TScriptField{"i_sound", "event_collision"}); },
       "attempt to index global 'i_sound' (a number value)"},
      {"i_sound = setmetatable({}, {__index = function() error('no sounds here') end})",
       [] { return LuaMachine()->Call("play_ex", TScriptField{"i_sound", "event_collision"}); }, "no sounds here"},
      {"fx = nil", [] { return LuaMachine()->Call("play_ex", TScriptExpression{"fx.spark.particles"}); },
       "attempt to index global 'fx' (a nil value)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Run(c.setup);
    Run("got = 'not called'");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.call());
    EXPECT_NE(LuaMachine()->LastScriptError().find(c.error), std::string::npos) << LuaMachine()->LastScriptError();
    EXPECT_FALSE(c.call());
    const std::string out = testing::internal::GetCapturedStderr();
    const size_t first = out.find(c.error);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(c.error, first + 1), std::string::npos) << out;
    EXPECT_EQ(Eval("got"), "not called");
    EXPECT_EQ(lua_gettop(L()), 0);
  }
}

// A call for a value reads its first result as EvalLuaString reads one, and
// quietly: a function that fails or is missing gives nothing and writes
// nothing. A call of a function the scripts may leave out skips it quietly.
TEST_F(EngineCallsInAGame, ACallForAValueIsQuietAndAnOptionalFunctionIsSkippedQuietly) {
  const struct {
    const char* body;
    std::optional<std::string> text;
    std::optional<double> number;
  } cases[] = {
      {"return 'a^b^'", "a^b^", std::nullopt},
      {"return 42", "42", 42},
      {"return ' 12.5 '", " 12.5 ", 12.5},
      {"return 0.1", "0.1", 0.1},
      {"return nil", "", std::nullopt},
      {"return {}", "", std::nullopt},
      {"error('broken')", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Run(std::string("function getAlParam(a, b) assert(a == 'ship' and b == 'loyalty') ") + c.body + " end");
    testing::internal::CaptureStderr();
    EXPECT_EQ(LuaMachine()->CallForText("getAlParam", "ship", "loyalty"), c.text);
    EXPECT_EQ(LuaMachine()->CallForNumber("getAlParam", "ship", "loyalty"), c.number);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lua_gettop(L()), 0);
  }
  Run("getAlParam = nil iConsole = nil");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LuaMachine()->CallForText("getAlParam", "ship", "loyalty"), std::nullopt);
  EXPECT_EQ(ScriptFunctionText("getAlParam", "ship", "loyalty"), "");
  EXPECT_FALSE(LuaMachine()->CallIfDefined("iConsole.AddLine", "x"));
  EXPECT_FALSE(LuaMachine()->CallIfDefined("iConsole.AddLine", "x"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Run("lines = '' iConsole = {AddLine = function(line) lines = lines .. line .. ';' end}");
  EXPECT_TRUE(LuaMachine()->CallIfDefined("iConsole.AddLine", "x"));
  EXPECT_EQ(Eval("lines"), "x;");
  // An optional function that fails is told as any call's failure.
  Run("function iConsole.AddLine() error('console broken') end");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LuaMachine()->CallIfDefined("iConsole.AddLine", "x"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("console broken"), std::string::npos);
}

}  // namespace
