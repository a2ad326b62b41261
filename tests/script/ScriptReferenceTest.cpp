// The reference of the functions the engine gives a game's scripts
// (docs/script-functions.md) cannot go stale: every global function the
// engine registers has its entry, and every entry names one it registers;
// so with the interface node classes, the hot-key names, the game node
// classes with their fields, the AI models and an object's gauges.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/eClassManager.h"
#include "game/ge_ai.h"
#include "game/ge_objects.h"
#include "script/RE_LUA.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_SimpleNode.h"
#include "ui/IE_TargetHelpers.h"

namespace {

// The functions the reference describes: each name in backticks followed by
// "(" in the first cell of a table row.
std::set<std::string> ReferenceFunctions(const std::string& text) {
  std::set<std::string> names;
  static const std::regex entry("`([A-Za-z_][A-Za-z0-9_]*)\\(");
  for (const std::string& line : vltest::Lines(text)) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string first = line.substr(0, line.find(" | ", 2));
    for (auto it = std::sregex_iterator(first.begin(), first.end(), entry); it != std::sregex_iterator(); ++it)
      names.insert((*it)[1]);
  }
  return names;
}

// The globals the engine's registration puts into a state that holds
// nothing else (no library opened).
std::set<std::string> RegisteredFunctions() {
  lua_State* L = luaL_newstate();
  RegisterEngineFunctions(L);
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) names.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_close(L);
  return names;
}

TEST(ScriptReference, TheReaderTakesTheFunctionsOfEachRowsFirstCellOnly) {
  const std::string text =
      "| function | answers |\n| --- | --- |\n"
      "| `engine_CameraSetPos(x, y, z)`, `engine_CameraSetOri(x, y, z)` | nothing; see `engine_CameraGetPos()` |\n"
      "| `slf` | the node's name |\n"
      "| `SHIP` `SPEED` `SET`, percent | `run(...)` |\n"
      "not a row: `engine_Error(text)`\n";
  EXPECT_EQ(ReferenceFunctions(text), (std::set<std::string>{"engine_CameraSetPos", "engine_CameraSetOri"}));
}

TEST(ScriptReference, EveryFunctionTheEngineRegistersHasAnEntryAndEveryEntryIsRegistered) {
  const std::set<std::string> registered = RegisteredFunctions();
  ASSERT_GT(registered.size(), 100u) << "the registration gave no functions";
  const std::set<std::string> described =
      ReferenceFunctions(vltest::ReadFile(vltest::SourceDir() + "/docs/script-functions.md"));
  for (const std::string& name : registered)
    EXPECT_TRUE(described.count(name)) << name << " is registered but the reference has no entry for it";
  for (const std::string& name : described)
    EXPECT_TRUE(registered.count(name)) << name << " is in the reference but the engine does not register it";
}

// The rows of a table under the heading (the line exactly, up to the next
// heading of the same or a higher level), each as its cells.
std::vector<std::vector<std::string>> SectionRows(const std::string& text, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  const size_t level = heading.find(' ');
  bool in = false;
  for (const std::string& line : vltest::Lines(text)) {
    if (line == heading) {
      in = true;
      continue;
    }
    const size_t hashes = line.find_first_not_of('#');
    if (in && hashes != 0 && hashes != std::string::npos && hashes <= level && line[hashes] == ' ') break;
    if (!in || line.rfind("| ", 0) != 0) continue;
    // The row above the rule is a table's head, no entry.
    if (line.rfind("| ---", 0) == 0) {
      if (!rows.empty()) rows.pop_back();
      continue;
    }
    std::vector<std::string> cells;
    for (size_t at = 2; at < line.size();) {
      const size_t end = line.find(" |", at);
      if (end == std::string::npos) break;
      cells.push_back(line.substr(at, end - at));
      at = end + 3;
    }
    rows.push_back(cells);
  }
  return rows;
}

// The names in backticks of a cell, in order.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> names;
  static const std::regex quoted("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// The first names of the rows (of column column).
std::set<std::string> Column(const std::vector<std::vector<std::string>>& rows, size_t column = 0) {
  std::set<std::string> names;
  for (const auto& row : rows)
    if (row.size() > column)
      for (const std::string& n : Quoted(row[column])) names.insert(n);
  return names;
}

std::string Reference() { return vltest::ReadFile(vltest::SourceDir() + "/docs/script-functions.md"); }

// Both ways: each name the engine has is in the reference, each there is the engine's.
void ExpectSame(const std::set<std::string>& engine, const std::set<std::string>& described, const std::string& what) {
  for (const std::string& name : engine)
    EXPECT_TRUE(described.count(name)) << what << " " << name << " is the engine's but the reference lacks it";
  for (const std::string& name : described)
    EXPECT_TRUE(engine.count(name)) << what << " " << name << " is in the reference but not the engine's";
}

TEST(ScriptReference, TheReaderTakesTheRowsOfOneSectionCellByCell) {
  const std::string text =
      "## A\n| class | fields |\n| --- | --- |\n| `TOne` | `a`, `b` |\n"
      "### A sub-table\n| names | what |\n| --- | --- |\n| `TSub` | - |\n"
      "## B\n| class | fields |\n| --- | --- |\n| `TTwo` | `c` |\n";
  const auto rows = SectionRows(text, "## A");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Quoted(rows[0][1]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Column(rows), (std::set<std::string>{"TOne", "TSub"}));
  EXPECT_EQ(Column(SectionRows(text, "### A sub-table")), (std::set<std::string>{"TSub"}));
  EXPECT_EQ(Column(SectionRows(text, "## B")), (std::set<std::string>{"TTwo"}));
}

TEST(ScriptReference, TheInterfaceNodeClassesAreTheRegistrysAndEachBuildsOnADescribedOne) {
  RegisterNodeClasses();
  RegisterTargetHelperClasses();
  std::set<std::string> registered;
  for (const TClassRef& c : ClassManager().Classes())
    if (c.Makes<TSimpleNode>()) registered.insert(c.ClassName());
  ASSERT_GT(registered.size(), 40u) << "the registration gave no node classes";
  const std::string text = Reference();
  const auto made = SectionRows(text, "### The classes a script makes");
  const auto foundations = SectionRows(text, "### The classes they build on");
  ExpectSame(registered, Column(made), "the interface node class");
  std::set<std::string> all = Column(made);
  for (const std::string& c : Column(foundations)) {
    EXPECT_FALSE(registered.count(c)) << c << " is made by name: its row belongs with the classes a script makes";
    all.insert(c);
  }
  for (const auto* table : {&made, &foundations})
    for (const auto& row : *table) {
      ASSERT_GE(row.size(), 2u);
      for (const std::string& base : Quoted(row[1])) EXPECT_TRUE(all.count(base)) << row[0] << " builds on " << base;
    }
}

TEST(ScriptReference, TheHotKeyNamesAreTheKeyTables) {
  std::set<std::string> engine;
  for (const std::string& n : HotKeyNames()) engine.insert(n);
  for (const std::string& n : HotKeyModifierNames()) engine.insert(n);
  ExpectSame(engine, Column(SectionRows(Reference(), "## Hot-key names")), "the hot-key name");
}

class ScriptReferenceGame : public gametest::GameTree {};

// A node of each registered class, made under obj.
TBaseGameObject* MakeNode(const std::string& cls) {
  const TGameClass* c = FindGameClass(cls);
  return c ? c->create("reference_" + cls, GameGlobals().obj) : nullptr;
}

std::vector<std::string> ChildNames(TBaseGameObject* node) {
  std::vector<std::string> names;
  if (node && node->Children())
    for (TBaseGameObject* child : *node->Children()) names.push_back(child->Name());
  return names;
}

TEST_F(ScriptReferenceGame, TheGameNodeClassesAreTheRegistrysWithTheFieldsEachMakes) {
  std::set<std::string> registered;
  for (const std::string& n : GameClassNames()) registered.insert(n);
  ASSERT_GT(registered.size(), 100u) << "the registration gave no game classes";
  const auto rows = SectionRows(Reference(), "## Game node classes");
  ExpectSame(registered, Column(rows), "the game node class");
  // A class's fields: those of the class it builds on, then its own.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> described;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u) << row[0];
    const auto base = Quoted(row[1]);
    described[Quoted(row[0]).at(0)] = {base.empty() ? "" : base[0], Quoted(row[2])};
  }
  for (const auto& [cls, entry] : described) {
    if (!registered.count(cls)) continue;
    std::vector<std::string> fields;
    std::vector<std::string> chain;
    for (std::string c = cls; !c.empty() && described.count(c) && chain.size() < described.size();
         c = described[c].first)
      chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      fields.insert(fields.end(), described[*it].second.begin(), described[*it].second.end());
    EXPECT_EQ(ChildNames(MakeNode(cls)), fields) << cls;
  }
}

TEST_F(ScriptReferenceGame, TheAiModelsAreTheRegistrysModelClasses) {
  std::set<std::string> models;
  for (const std::string& n : GameClassNames())
    if (dynamic_cast<TGameObjectBaseAIModel*>(MakeNode(n))) models.insert(n);
  ASSERT_GT(models.size(), 3u);
  ExpectSame(models, Column(SectionRows(Reference(), "## AI models")), "the AI model");
}

TEST_F(ScriptReferenceGame, AnObjectsGaugesAndTheFieldsNamedAreAnObjectsOwn) {
  TBaseGameObject* object = MakeNode("TGameObject");
  const std::vector<std::string> fields = ChildNames(object);
  const std::vector<std::string> gauges = ChildNames(object->Find("param"));
  ASSERT_FALSE(gauges.empty());
  const auto rows = SectionRows(Reference(), "## An object's and a ship's fields");
  // The first table names fields, the second the gauges of "param".
  std::set<std::string> named, described;
  for (const auto& row : rows) {
    const auto names = Quoted(row.at(0));
    if (names.size() > 1) {
      described.insert(names.begin(), names.end());
    } else {
      named.insert(names.begin(), names.end());
    }
  }
  ExpectSame(std::set<std::string>(gauges.begin(), gauges.end()), described, "the gauge");
  for (const std::string& n : named)
    EXPECT_NE(std::find(fields.begin(), fields.end(), n), fields.end()) << n << " is no field of an object";
}

}  // namespace
