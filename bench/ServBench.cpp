// The service dispatcher's cost per call: engine_Serv("DIRECTIVE", "ISEXIST")
// from a script against a bare C function answering "0" the same way. The
// function is looked up once on both sides (the ratio does not count the
// lookup of a longer global name). Blocks of 1000 calls of the two
// alternate (the pair harness); both must answer "0" every time;
// "engine_x" is dispatcher / bare (medians of the blocks; goal: at most 1.5);
// "bare_ns_per_call" is the cost of a script call alone.
#include <benchmark/benchmark.h>


#include <lua5.1/lua.hpp>

#include "bench/BenchPair.h"
#include "core/LuaAdapter.h"
#include "script/IE_Serv.h"

namespace {

int BareZero(lua_State* L) {
  lua_pushstring(L, "0");
  return 1;
}

// n script calls of the global function fn with the two texts; the number of "0" answers.
int Calls(lua_State* L, const char* fn, int n) {
  int zeros = 0;
  lua_getglobal(L, fn);
  for (int i = 0; i < n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushstring(L, "DIRECTIVE");
    lua_pushstring(L, "ISEXIST");
    lua_call(L, 2, 1);
    const char* answer = lua_tostring(L, -1);
    zeros += answer && answer[0] == '0' && !answer[1];
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return zeros;
}

void BM_ServIsExist(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_register(L, "engine_Serv", LuaEntry<engine_Serv>);
  lua_register(L, "bare", BareZero);
  constexpr int kCalls = 1000;
  int engineZeros = 0, bareZeros = 0;
  vlbench::RunPair(state,
                   {[&] { engineZeros = Calls(L, "engine_Serv", kCalls); }, [&] { return vlbench::Proof(engineZeros); }},
                   {[&] { bareZeros = Calls(L, "bare", kCalls); }, [&] { return vlbench::Proof(bareZeros); }},
                   {.unit = "us", .calls = kCalls});
  lua_close(L);
}
BENCHMARK(BM_ServIsExist)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
