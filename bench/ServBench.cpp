// The service dispatcher's cost per call: engine_Serv("DIRECTIVE", "ISEXIST")
// from a script against a bare C function answering "0" the same way. The
// function is looked up once on both sides (the ratio does not count the
// lookup of a longer global name). The counter "ratio" is dispatcher / bare;
// the target is at most 1.5; "bare_ns_per_call" is the cost of a script call
// alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "script/IE_Serv.h"

namespace {

int BareZero(lua_State* L) {
  lua_pushstring(L, "0");
  return 1;
}

// Seconds for n script calls of the global function fn with the two texts.
double TimeCalls(lua_State* L, const char* fn, int n) {
  lua_getglobal(L, fn);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushstring(L, "DIRECTIVE");
    lua_pushstring(L, "ISEXIST");
    lua_call(L, 2, 1);
    lua_pop(L, 1);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  lua_pop(L, 1);
  return seconds;
}

void BM_ServIsExist(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_register(L, "engine_Serv", LuaEntry<engine_Serv>);
  lua_register(L, "bare", BareZero);
  constexpr int kCalls = 1000;
  double serv = 0, bare = 0;
  for (auto _ : state) {
    serv += TimeCalls(L, "engine_Serv", kCalls);
    bare += TimeCalls(L, "bare", kCalls);
  }
  state.counters["ratio"] = bare > 0 ? serv / bare : 0;
  state.counters["ns_per_call"] = serv * 1e9 / (static_cast<double>(state.iterations()) * kCalls);
  state.counters["bare_ns_per_call"] = bare * 1e9 / (static_cast<double>(state.iterations()) * kCalls);
  lua_close(L);
}
BENCHMARK(BM_ServIsExist);

}  // namespace
