// The game's one Lua state: opening it, running scripts and statements,
// registering engine functions with an exception boundary.
#pragma once
#include <cstdint>
#include <string>

#include <lua5.1/lua.hpp>

class TTimerSystem;

class TLuaMachine {
 public:
  TLuaMachine();
  ~TLuaMachine();
  // Opens a new state with the base, io, string, debug, table and math
  // libraries and registers the engine functions.
  void Open();
  lua_State* State() const { return L_; }

  // Runs the file data root + name.
  void RunScript(const std::string& name);
  // Runs a statement given as text.
  void RunCommand(const std::string& statement);

  // Called by the exception boundary of engine functions.
  void SetFault(const std::string& text) {
    if (fault_.empty()) fault_ = text.empty() ? "unknown fault" : text;
  }
  const std::string& LastScriptError() const { return lastScriptError_; }

 private:
  // Loads a text chunk (precompiled chunks are refused) and calls it
  // protected; Lua errors go to the error log.
  void RunChunk(const std::string& text, const std::string& chunkName);
  lua_State* L_ = nullptr;
  TTimerSystem* timer_ = nullptr;
  std::string fault_;
  std::string lastScriptError_;
};

TLuaMachine*& LuaMachine();
void LuaInit();
bool GetLuaStackInfo(int level, lua_Debug& ar);

// A Lua string literal holding the text exactly; outside text pasted into a
// statement through it can never change the statement.
std::string LuaQuote(const std::string& text);

// Engine functions called from Lua: the body may throw; the entry catches
// every exception at the boundary, records it and raises a Lua error, so no
// C++ exception ever crosses Lua's frames.
using LuaBody = int (*)(lua_State*);
int LuaFaultRaise(lua_State* L);
template <LuaBody F>
int LuaEntry(lua_State* L) {
  int results = 0;
  bool fault = false;
  try {
    results = F(L);
  } catch (const std::exception& e) {
    fault = true;
    if (LuaMachine()) LuaMachine()->SetFault(e.what());
  } catch (...) {
    fault = true;
    if (LuaMachine()) LuaMachine()->SetFault("unknown exception");
  }
  if (fault) return LuaFaultRaise(L);
  return results;
}

// The engine's global functions, registered by Open in this order.
void RegisterEngineFunction(const char* name, lua_CFunction fn);
