#include "core/LuaAdapter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/TimerUnit.h"
#include "core/logFile.h"

void RegisterEngineFunctions(lua_State* L);  // supplied by the script interface

namespace {
std::vector<std::pair<const char*, lua_CFunction>>& Extra() {
  static std::vector<std::pair<const char*, lua_CFunction>> v;
  return v;
}
void OpenLib(lua_State* L, lua_CFunction f, const char* name) {
  lua_pushcfunction(L, f);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}
}  // namespace

TLuaMachine*& LuaMachine() {
  static TLuaMachine* m = nullptr;
  return m;
}

void LuaInit() {
  if (!LuaMachine()) LuaMachine() = new TLuaMachine();
  LuaMachine()->Open();
}

void RegisterEngineFunction(const char* name, lua_CFunction fn) { Extra().emplace_back(name, fn); }

int LuaFaultRaise(lua_State* L) {
  lua_pushstring(L, "engine function fault");
  return lua_error(L);
}

TLuaMachine::TLuaMachine() = default;

TLuaMachine::~TLuaMachine() {
  if (L_) lua_close(L_);
  delete timer_;
}

void TLuaMachine::Open() {
  if (L_) lua_close(L_);
  L_ = luaL_newstate();
  OpenLib(L_, luaopen_base, "");
  OpenLib(L_, luaopen_io, LUA_IOLIBNAME);
  OpenLib(L_, luaopen_string, LUA_STRLIBNAME);
  OpenLib(L_, luaopen_debug, LUA_DBLIBNAME);
  OpenLib(L_, luaopen_table, LUA_TABLIBNAME);
  OpenLib(L_, luaopen_math, LUA_MATHLIBNAME);
  // io.popen would run shell commands.
  lua_getglobal(L_, LUA_IOLIBNAME);
  if (lua_istable(L_, -1)) {
    lua_pushnil(L_);
    lua_setfield(L_, -2, "popen");
  }
  lua_pop(L_, 1);
  RegisterEngineFunctions(L_);
  for (auto& [name, fn] : Extra()) lua_register(L_, name, fn);
}

void TLuaMachine::RunChunk(const std::string& text, const std::string& chunkName) {
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
    lastScriptError_ = chunkName + ": precompiled chunks are not accepted";
    ReportError("Lua: " + lastScriptError_, "");
    return;
  }
  int rc = luaL_loadbuffer(L_, text.data(), text.size(), chunkName.c_str());
  if (rc == 0) rc = lua_pcall(L_, 0, 0, 0);
  if (rc != 0) {
    const char* msg = lua_tostring(L_, -1);
    lastScriptError_ = msg ? msg : "unknown Lua error";
    lua_pop(L_, 1);
    if (fault_.empty()) ReportError("Lua: " + lastScriptError_, "");
  }
}

void TLuaMachine::RunScript(const std::string& name) {
  std::string path = DataRoot + name;
  fault_.clear();
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    lastScriptError_ = "cannot open " + path;
    ReportError("Lua: " + lastScriptError_, "");
    return;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  RunChunk(ss.str(), "@" + path);
  if (!fault_.empty()) {
    std::string why = fault_;
    fault_.clear();
    ReportError("Lua: " + why, "");
    ReportError("TLuaMachine.RunScript fault - script: " + path, "mhl");
  }
}

void TLuaMachine::RunCommand(const std::string& statement) {
  if (!timer_) timer_ = new TTimerSystem();
  timer_->Update();
  std::string saved = std::exchange(fault_, std::string());
  RunChunk(statement, statement);
  if (!fault_.empty()) {
    std::string why = fault_;
    fault_ = saved;
    const std::string r = " name: , namewhat, what: , source: , currentline: 0";
    ReportError("Lua: " + why, "");
    ReportError("TLuaMachine.RunCommand - error while running script: " + statement + ", HOOKCALL: " + r +
                    ", HOOKLINE: " + r,
                "mhl");
  } else {
    fault_ = saved;
  }
  timer_->Update();
  if (timer_->LastFrameSeconds() > 1.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", timer_->LastFrameSeconds());
    WriteLuaTimeLog(std::string("Time: ") + buf + " Command: " + statement);
  }
}

bool GetLuaStackInfo(int level, lua_Debug& ar) {
  ar = lua_Debug{};
  if (!LuaMachine() || !LuaMachine()->State()) return false;
  lua_State* L = LuaMachine()->State();
  if (lua_getstack(L, level, &ar) == 0) return false;
  return lua_getinfo(L, "nSlu", &ar) != 0;
}

std::string LuaQuote(const std::string& text) {
  std::string r = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03d", c);
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r + "\"";
}
