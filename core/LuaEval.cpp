/*
 * Reads script values by running an assignment to the Lua global "a" and then fetching that global
 * from the stack, and passes a few calls on to the scripts. The evaluators share this one global,
 * so each resets it before assigning: an expression that fails leaves the reset value to be read,
 * not the result of an earlier read. The list readers split such texts, or those of script
 * functions, at "^".
 */
#include "core/LuaEval.h"

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"

std::string EvalLuaString(const std::string& expression) {
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return "";
  // A value that is absent (a missing key, an optional entry) is the empty
  // text, not an error: the expression is read quietly.
  m->RunCommand("a=\"\"");
  m->RunQuietCommand("a=" + expression);
  lua_State* L = m->State();
  lua_getglobal(L, "a");
  std::string r = LuaArgText(L, -1);
  // The text is already copied into r, and the pop leaves the Lua stack as deep as it was.
  lua_pop(L, 1);
  return r;
}

std::optional<std::string> EvalLuaValue(const std::string& expression) {
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return std::nullopt;
  m->RunCommand("a=nil");
  m->RunCommand("a=" + expression);
  lua_State* L = m->State();
  lua_getglobal(L, "a");
  std::optional<std::string> r;
  // The exact type is tested, so an empty string still gives a value, while a boolean or a table
  // gives none.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) r = LuaArgText(L, -1);
  lua_pop(L, 1);
  return r;
}

bool EvalLuaBool(const std::string& expression) {
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return false;
  // nil, not "": an expression that fails must not read as true.
  m->RunCommand("a=nil");
  m->RunCommand("a=" + expression);
  lua_State* L = m->State();
  lua_getglobal(L, "a");
  // Lua counts 0 and "" as true; just nil and false read as false here.
  const bool r = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return r;
}

// "a^b^c" gives "a" and "b", and "^^" gives two empty items.
std::vector<std::string> SplitCaretList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t pos; (pos = text.find('^', start)) != std::string::npos; start = pos + 1)
    items.push_back(text.substr(start, pos - start));
  return items;
}

std::vector<std::string> ReadGameTableKeys(const std::string& tableName) {
  return SplitCaretList(ScriptFunctionText("GetGameTable", tableName));
}

std::string ScriptLength(const std::string& expression) {
  return ScriptFunctionText("length", TScriptExpression{expression});
}

std::vector<std::string> EvalLuaList(const std::string& expression) {
  return SplitCaretList(EvalLuaString(expression));
}

void RunMainScript() {
  if (LuaMachine()) LuaMachine()->RunScript("Scripts/main.lua");
}

void RunObjTick(int ms) {
  if (LuaMachine()) LuaMachine()->Call("obj_Tick", ms);
}

std::string BackslashToSlash(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}
