#include "script/RE_LUA.h"

#include "core/LuaAdapter.h"

void RegisterServFunctions(lua_State* L);

void RegisterEngineFunctions(lua_State* L) { RegisterServFunctions(L); }

std::string EvalLuaString(const std::string& expression) {
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return "";
  m->RunCommand("a=\"\"");
  m->RunCommand("a=" + expression);
  lua_State* L = m->State();
  lua_getglobal(L, "a");
  std::string r;
  if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (s) r.assign(s, n);
  }
  lua_pop(L, 1);
  return r;
}

void RunMainScript() {
  if (LuaMachine()) LuaMachine()->RunScript("Scripts/main.lua");
}

void RunObjTick(int ms) {
  if (LuaMachine()) LuaMachine()->RunCommand("obj_Tick(" + std::to_string(ms) + ")");
}
