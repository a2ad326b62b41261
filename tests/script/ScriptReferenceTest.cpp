// The reference of the functions the engine gives a game's scripts
// (docs/script-functions.md) cannot go stale: every global function the
// engine registers has its entry, and every entry names one it registers.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include <lua5.1/lua.hpp>

#include "script/RE_LUA.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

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

}  // namespace
