/*
 * Runs the system action a script names in argument 2 and returns the number of Lua results: 1 for
 * the date text, 0 for the others.
 */
#include "game/ge_gamesystem.h"

#include <ctime>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaArgs.h"
#include "core/logFile.h"
#include "scene/RE_Environment.h"

std::string CurrentDateTimeText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // Fills the local tm, so no static buffer shared with other users of the C library is involved.
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%x %X", &tm);
  return buf;
}

int TGameSystem::Execute(lua_State* L) {
  TScriptArgs args(L, "TGameSystem.Execute");
  const std::string& action = args.Text(2);
  if (action == "setDustMode") {
    RE_SetDustMode(args.Text(3) == "1");
    return 0;
  }
  if (action == "errLogAdd") {
    WriteErrLog(args.Text(3));
    return 0;
  }
  if (action == "getCurDateTime") {
    const std::string text = CurrentDateTimeText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  }
  ReportError("TGameSystem.Execute error: action " + action + " не поддерживается ", "mhl");
  return 0;
}
