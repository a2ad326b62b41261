// The README's table of what the engine calls, looks up and binds by name
// cannot go stale: every function of the engine's one list
// (core/EngineCalls.h) and every node of the status display's list is in
// it, every function it names is one the engine's sources call, and what it
// says a game lacking a name of the interface meets is what the engine does
// to the README's own game without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/EngineCalls.h"
#include "core/LuaEval.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "support/ReadmeParts.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "ui/IE_Indicator.h"
#include "ui/IE_Radar.h"
#include "ui/IE_StatusEngine.h"
#include "ui/IE_desktop.h"

namespace {

namespace fs = std::filesystem;

struct TReadmeTable {
  std::set<std::string> names;      // every name in backticks of its rows
  std::vector<std::string> functions;  // the first names of the rows of kind "function"
};

// The table of the README's part on what the engine calls.
TReadmeTable ReadTable(const std::string& readme) {
  TReadmeTable table;
  const size_t start = readme.find("### What the engine calls, looks up and binds");
  if (start == std::string::npos) return table;
  const size_t end = readme.find("\n### ", start + 1);
  static const std::regex quoted("`([^`]+)`");
  for (const std::string& line : vltest::Lines(readme.substr(start, end - start))) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t kind = line.find(" | ", 2);
    const std::string first = line.substr(0, kind);
    for (auto it = std::sregex_iterator(first.begin(), first.end(), quoted); it != std::sregex_iterator(); ++it)
      table.names.insert((*it)[1]);
    if (line.compare(kind, 12, " | function ") == 0) {
      std::smatch m;
      if (std::regex_search(first, m, quoted)) table.functions.push_back(m[1]);
    }
  }
  return table;
}

// The engine's sources as one text.
std::string EngineSources() {
  std::string all;
  for (const char* folder : {"core", "render", "sound", "scene", "fx", "physics", "game", "ui", "script", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(vltest::SourceDir()) / folder)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) all += vltest::ReadFile(e.path().string());
    }
  return all;
}

TEST(ReadmeNames, TheTableReaderFindsTheNamesOfEachRowAndItsFunctions) {
  const std::string readme =
      "### What the engine calls, looks up and binds\n\n"
      "| name | kind | when | when the game lacks it |\n| --- | --- | --- | --- |\n"
      "| `beh_Init` | function | once | `spaceAH` ends it |\n"
      "| `Map`, `Radar` | node | bound | ends |\n"
      "\n### Next\n| `later` | function | x | y |\n";
  const TReadmeTable table = ReadTable(readme);
  EXPECT_EQ(table.names, (std::set<std::string>{"beh_Init", "Map", "Radar"}));
  EXPECT_EQ(table.functions, std::vector<std::string>{"beh_Init"});
}

TEST(ReadmeNames, TheReadmesTableHoldsTheEnginesListsAndOnlyFunctionsTheEngineCalls) {
  const TReadmeTable table = ReadTable(vltest::ReadFile(vltest::SourceDir() + "/README.md"));
  ASSERT_FALSE(table.names.empty()) << "no table in the README";
  for (std::string_view name : kEngineCalledFunctions)
    EXPECT_TRUE(table.names.count(std::string(name))) << name << " is not in the README's table";
  for (const TEngineCalledForm& form : kEngineCalledForms) {
    const std::string shown = std::string(form.start) + std::string(form.middle) + std::string(form.end);
    EXPECT_TRUE(table.names.count(shown)) << shown << " is not in the README's table";
  }
  for (const char* node : TStatusEngine::kNodeNames)
    EXPECT_TRUE(table.names.count(node)) << node << " is not in the README's table";
  // A function of the table is one of the list or one the sources name.
  const std::string sources = EngineSources();
  for (const std::string& name : table.functions)
    EXPECT_TRUE(EngineCallsScriptFunction(name) || sources.find("\"" + name) != std::string::npos ||
                sources.find(" " + name + "(") != std::string::npos)
        << name << " is in the README's table but the engine never calls it";
}

TEST(ReadmeNames, TheRowReaderReadsTheReportsAndWhetherTheGameEndsOutsideTheAsides) {
  const std::string readme =
      "### What the engine calls, looks up and binds\n\n"
      "| `a`, `b` | node | bound | \"X: <name> gone\", then \"Y\": the game ends (with \"Z\" the game goes on) |\n"
      "| `c` | function | a tick | a Lua error; the game goes on |\n"
      "| `d` | function | a save | no Lua error, no report: the game goes on |\n"
      "| `f` | table | a look-up | \"F: x= \\\"<name>\\\", y\" (more): the game ends |\n"
      "\n### Next\n| `e` | node | x | \"W\": the game ends |\n";
  const struct {
    const char* name;
    bool found;
    std::vector<std::string> reports;
    bool noReport, luaError, ends, goesOn;
  } cases[] = {
      {"b", true, {"X: b gone", "Y"}, false, false, true, false},
      {"c", true, {}, false, true, false, true},
      {"d", true, {}, true, false, false, true},
      {"f", true, {"F: x= \"f\", y"}, false, false, true, false},
      {"e", false, {}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(readme, c.name);
    EXPECT_EQ(says.found, c.found);
    EXPECT_EQ(says.reports, c.reports);
    EXPECT_EQ(says.noReport, c.noReport);
    EXPECT_EQ(says.luaError, c.luaError);
    EXPECT_EQ(says.ends, c.ends);
    EXPECT_EQ(says.goesOn, c.goesOn);
  }
}

class ReadmeGameNames : public uitest::FreshDesktop {
 protected:
  // The README's main.lua and its beh_Init run, the files it loads and the
  // art of its images (no device here) left out.
  void BuildTheReadmesInterface(const std::string& readme) {
    Lua("local dofile, engine_ReloadFx = function() end, function() end\n" + vltest::ReadmeMainLua(readme));
    Lua("local realRun = run\n"
        "function run(command, name, ...)\n"
        "  local a = {...}\n"
        "  for i = 1, #a - 1, 2 do if a[i] == 'IMAGE' then a[i + 1] = '' end end\n"
        "  return realRun(command, name, unpack(a))\n"
        "end\n"
        "beh_Init()\n"
        "run = realRun\n");
  }
};

// The README's game, its interface built by its beh_Init without one node
// (the nodes inside it fail to be made, as they do in the game) or with one
// function of its main.lua taken away, goes through what the engine does
// with it: the binding after beh_Init, a location's map, two ticks, two
// mouse moves, two key presses. The reports it queues, whether a report
// ends the game, and the Lua errors of the missing name are what the
// README's row of that name says.
TEST_F(ReadmeGameNames, EachNameTheGameLacksDoesWhatTheReadmesTableSays) {
  vltest::TempDir dumps;  // the reports write the tree dump here
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dumps.Path());
  const std::string readme = vltest::Readme();
  const std::string main = vltest::ReadmeMainLua(readme);
  ASSERT_NE(main.find("function beh_Init()"), std::string::npos) << "no main.lua in the README";
  struct Case {
    const char* name;
    bool node;  // a node beh_Init builds, else a function main.lua defines
  };
  const Case cases[] = {
      {"arrow", true},           {"cross", true},          {"CursorLayer", true},
      {"SequencerLayer", true},  {"Sequencer_3", true},    {"spaceAH", true},
      {"Radar", true},           {"WaypointAHLayer", true}, {"TacticMap", true},
      {"obj_Tick", false},       {"iCursor.SetPos", false}, {"iGame.ParseCheatCode", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(readme, c.name);
    EXPECT_TRUE(says.found) << "the README's table has no row of " << c.name;
    if (!says.found) continue;
    EXPECT_NE(says.ends, says.goesOn) << "the row says neither that the game ends nor that it goes on";
    // A fresh interface and the game's script; the art of its images (no
    // device here) and the files it loads are left out.
    const std::vector<TSimpleNode*> old(desk->Children().begin(), desk->Children().end());
    for (TSimpleNode* child : old) child->Release();
    DestroyManager().Process();
    Lua("local dofile, engine_ReloadFx = function() end, function() end\n" + main);
    Lua(std::string("missing = ") + LuaQuote(c.name) +
        "\nlocal realRun = run\n"
        "function run(command, name, ...)\n"
        "  if name == missing then return end\n"
        "  local a = {...}\n"
        "  for i = 1, #a - 1, 2 do if a[i] == 'IMAGE' then a[i + 1] = '' end end\n"
        "  return realRun(command, name, unpack(a))\n"
        "end\n"
        "local init = beh_Init\n"
        "function beh_Init() init() run = realRun end\n");
    if (!c.node) Lua(std::string(c.name) + " = nil");
    // The first report that ends the game ends it: what comes after it
    // never happens in the game.
    bool ended = false;
    const size_t before = QueuedErrors().size();
    size_t atEnd = 0;
    platform::SetHaltHandler([&](int code) {
      if (!ended) atEnd = QueuedErrors().size();
      ended = true;
      throw vltest::HaltCalled{code};
    });
    const std::function<void()> steps[] = {
        [] { LuaMachine()->Call("beh_Init"); },
        [&] { desk->Upload(); },
        [&] {
          if (TMap* map = Find<TMap>("Map")) map->Init();
        },
        [] { RunObjTick(100); },
        [] { RunObjTick(100); },
        [&] { desk->MouseMove(5, 5); },
        [&] { desk->MouseMove(5, 5); },
        [&] {
          desk->KeyEvent(30, true);
          desk->KeyEvent(30, false);
        },
        [&] {
          desk->KeyEvent(30, true);
          desk->KeyEvent(30, false);
        },
    };
    testing::internal::CaptureStderr();
    for (const auto& step : steps) {
      if (ended) break;
      try {
        step();
      } catch (const vltest::HaltCalled&) {
      }
    }
    const std::string out = testing::internal::GetCapturedStderr();
    vltest::ThrowOnHalt();
    const std::vector<std::string> reports(QueuedErrors().begin() + before,
                                           QueuedErrors().begin() + (ended ? atEnd : QueuedErrors().size()));
    EXPECT_EQ(ended, says.ends);
    // The row's reports come in its order among those of the run.
    EXPECT_TRUE(vltest::ReportsInOrder(reports, says.reports)) << testing::PrintToString(reports);
    if (says.noReport) {
      EXPECT_EQ(reports, std::vector<std::string>{});
    }
    // A Lua error of the missing name is told once however often it is called.
    const std::string luaError = "attempt to call a nil value (" + std::string(c.name) + ")";
    size_t told = 0;
    for (size_t at = out.find(luaError); at != std::string::npos; at = out.find(luaError, at + 1)) ++told;
    EXPECT_EQ(told, says.luaError ? 1u : 0u) << out;
  }
  std::filesystem::current_path(oldCwd);
}

// The README's game, its menu built, given a value its menu's property
// cannot hold: the game ends with the report the README quotes, in the
// README's words on what ends the game.
TEST_F(ReadmeGameNames, AValueANodesPropertyCannotHoldEndsTheGameWithTheReportTheReadmeQuotes) {
  vltest::TempDir dumps;  // the reports write the tree dump here
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dumps.Path());
  const std::string readme = vltest::Readme();
  // The README's words, its lines run together.
  std::string words;
  for (const std::string& line : vltest::Lines(readme)) {
    const size_t text = line.find_first_not_of(' ');
    words += (words.empty() ? "" : " ") + (text == std::string::npos ? std::string() : line.substr(text));
  }
  const std::string quoted = "\"TRectNode.SetProperty fault: control - Menu, property - WIDTH, value - wide\"";
  const size_t said = words.find(quoted);
  ASSERT_NE(said, std::string::npos) << "the README does not quote the report";
  EXPECT_NE(words.rfind("ends the game", said), std::string::npos);
  EXPECT_GT(words.rfind("ends the game", said), words.rfind(". ", said)) << "not in the sentence of the report";
  BuildTheReadmesInterface(readme);
  ASSERT_NE(Find<TSimpleNode>("Menu"), nullptr);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"WIDTH", "wide"}, {"LEFT", "abc"}, {"LEFT", "1e40"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    bool ended = false;
    platform::SetHaltHandler([&](int code) {
      ended = true;
      throw vltest::HaltCalled{code};
    });
    const size_t before = QueuedErrors().size();
    try {
      Lua(std::string("run('update', 'Menu', '") + c.key + "', '" + c.value + "')");
    } catch (const vltest::HaltCalled&) {
    }
    vltest::ThrowOnHalt();
    EXPECT_TRUE(ended);
    ASSERT_GT(QueuedErrors().size(), before);
    EXPECT_EQ(QueuedErrors()[before],
              std::string("TRectNode.SetProperty fault: control - Menu, property - ") + c.key + ", value - " + c.value);
  }
  std::filesystem::current_path(oldCwd);
}

// The README's game builds its countdown as the README says a countdown is
// built: engine_Serv("TIMER", "SET", s) then counts down from s, and the
// timer sits at 15, 400 whatever LEFT and TOP it was given.
TEST_F(ReadmeGameNames, TheReadmesCountdownCountsDownAndSitsAtItsFixedPlace) {
  const std::string readme = vltest::Readme();
  ASSERT_NE(vltest::ReadmeMainLua(readme).find("function beh_Init()"), std::string::npos) << "no main.lua in the README";
  BuildTheReadmesInterface(readme);
  auto* countdown = Find<TGameTimer>("CountdownTimer");
  ASSERT_NE(countdown, nullptr);
  Lua("engine_Serv('TIMER', 'SET', '180') run('update', 'CountdownTimer', 'LEFT', '500', 'TOP', '20')");
  countdown->Tick(1500);
  EXPECT_EQ(EvalLuaString("engine_Serv('TIMER', 'GET')"), "178");
  EXPECT_EQ(countdown->Left(), 15);
  EXPECT_EQ(countdown->Top(), 400);
}

}  // namespace
