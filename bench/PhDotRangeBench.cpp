// The cost of the distance a mission script asks for every tick:
// engine_PhDotRangeHex on two render units named by registry handles, against
// a bare C function reading its two numbers and pushing one. Both are called
// alike: the function is looked up once and called with the same two
// numbers, so that the ratio does not count the lookup of a longer global
// name. Blocks of 1000 calls of the two alternate (the pair harness); both
// must answer every call with a number; "engine_x" is engine / bare
// (medians of the blocks; goal: at most 1.5); "bare_ns_per_call" is the cost
// of a script call alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include <lua5.1/lua.hpp>

#include "bench/BenchPair.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "render/RE_BaseRenderUnit.h"

EngineFunctionGroup PhysicsFunctions();

namespace {

// Reads its two arguments and answers a number, as any script function of
// two numbers does.
int BareNumber(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) - lua_tonumber(L, 2) + 500);
  return 1;
}

// n script calls of the global function fn with the two handles; the number of numbers answered.
int Calls(lua_State* L, const char* fn, double a, double b, int n) {
  int numbers = 0;
  lua_getglobal(L, fn);
  for (int i = 0; i < n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    lua_call(L, 2, 1);
    numbers += lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return numbers;
}

void BM_PhDotRangeHex(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  for (const EngineFunction& f : PhysicsFunctions())
    if (std::strcmp(f.name, "engine_PhDotRangeHex") == 0) lua_register(L, f.name, f.fn);
  lua_register(L, "bare", BareNumber);
  TBaseRenderUnit* a = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  TBaseRenderUnit* b = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  b->SetWorldPosition(D3DXVECTOR3(300, 400, 0));
  const double ha = HandleRegistry().HandleOf(a), hb = HandleRegistry().HandleOf(b);
  constexpr int kCalls = 1000;
  int engineNumbers = 0, bareNumbers = 0;
  vlbench::RunPair(state,
                   {[&] { engineNumbers = Calls(L, "engine_PhDotRangeHex", ha, hb, kCalls); },
                    [&] { return vlbench::Proof(engineNumbers); }},
                   {[&] { bareNumbers = Calls(L, "bare", ha, hb, kCalls); }, [&] { return vlbench::Proof(bareNumbers); }},
                   {.unit = "us", .calls = kCalls});
  lua_close(L);
  a->Free();
  b->Free();
}
BENCHMARK(BM_PhDotRangeHex)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
