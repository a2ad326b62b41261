// The service dispatcher engine_Serv: the script's road to the running game.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"

namespace {
int ServGame(const std::string& cmd) {
  if (cmd == "QUIT") {
    TCore::Shutdown();
  } else if (cmd == "SPEEDUP") {
    TimeScale += 4.0f;
  } else if (cmd == "SPEEDDOWN") {
    if (TimeScale - 1.0f >= 4.0f) TimeScale -= 4.0f;
  } else {
    throw EEngineError("incorrect command (" + cmd + ")");
  }
  return 0;
}
}  // namespace

int engine_Serv(lua_State* L) {
  int n = lua_gettop(L);
  std::array<std::string, 101> p{};
  for (int i = 1; i <= n && i <= 101; ++i) {
    size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    if (s) p[i - 1].assign(s, len);
  }
  std::string service = UpperCase(p[0]);
  std::string command = UpperCase(p[1]);
  try {
    if (service == "GAME") return ServGame(command);
    throw EEngineError("incorrect service");
  } catch (const std::exception& e) {
    ReportError(std::string("engine_Serv: ") + service + "." + command + ": " + e.what(), "mhl");
  }
  return 0;
}
