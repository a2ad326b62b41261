// The service dispatcher's cost per call: engine_Serv("DIRECTIVE", "ISEXIST")
// from a script's loop, as a mission asks every tick, against a bare C
// function that reads the same two texts (letter case aside, as the
// dispatcher does) and answers "0" to that one question. Both are called
// from the same Lua loop, the function looked up once, so that the ratio
// counts neither the lookup of a longer global name nor texts pushed from C.
// Loops of 1000 calls of the two alternate (the pair harness); each side
// proves the number of "0" answers its loop counted, all 1000 (the bare
// function is checked once to answer nothing else to another question);
// "engine_x" is dispatcher / bare (medians of the loops; goal: at most 1.5);
// "bare_ns_per_call" is the cost of a script call alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>

#include <lua5.1/lua.hpp>

#include "bench/BenchPair.h"
#include "core/LuaAdapter.h"
#include "script/IE_Serv.h"

namespace {

// Whether the text is the word of upper-case letters, letter case aside.
bool IsWord(const char* s, size_t n, std::string_view word) {
  if (!s || n != word.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if ((s[i] & ~0x20) != word[i]) return false;
  return true;
}

int BareIsExist(lua_State* L) {
  size_t serviceLength = 0, commandLength = 0;
  const char* service = lua_tolstring(L, 1, &serviceLength);
  const char* command = lua_tolstring(L, 2, &commandLength);
  lua_pushstring(L, IsWord(service, serviceLength, "DIRECTIVE") && IsWord(command, commandLength, "ISEXIST") ? "0" : "");
  return 1;
}

// The script's loop: n calls of f, counting the "0" answers.
constexpr const char* kLoop =
    "local f, n = ...\n"
    "local zeros = 0\n"
    "for i = 1, n do\n"
    "  if f('DIRECTIVE', 'ISEXIST') == '0' then zeros = zeros + 1 end\n"
    "end\n"
    "return zeros\n";

// One run of the loop (at the registry reference) over the global function fn; the "0" answers.
int Loop(lua_State* L, int loop, const char* fn, int n) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
  lua_getglobal(L, fn);
  lua_pushinteger(L, n);
  lua_call(L, 2, 1);
  const int zeros = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return zeros;
}

void BM_ServIsExist(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_register(L, "engine_Serv", LuaEntry<engine_Serv>);
  lua_register(L, "bare", BareIsExist);
  if (luaL_loadstring(L, kLoop) != 0) {
    lua_close(L);
    return state.SkipWithError("the loop does not load");
  }
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  // The bare function reads its texts: another question has another answer.
  lua_getglobal(L, "bare");
  lua_pushstring(L, "directive");
  lua_pushstring(L, "ISEXISTS");
  lua_call(L, 2, 1);
  const bool readsItsTexts = std::strcmp(lua_tostring(L, -1), "0") != 0;
  lua_pop(L, 1);
  if (!readsItsTexts) {
    lua_close(L);
    return state.SkipWithError("the bare function answers without reading its texts");
  }
  constexpr int kCalls = 1000;
  int engineZeros = 0, bareZeros = 0;
  vlbench::RunPair(state,
                   {[&] { engineZeros = Loop(L, loop, "engine_Serv", kCalls); }, [&] { return vlbench::Proof(engineZeros); }},
                   {[&] { bareZeros = Loop(L, loop, "bare", kCalls); }, [&] { return vlbench::Proof(bareZeros); }},
                   {.unit = "us", .calls = kCalls});
  lua_close(L);
}
BENCHMARK(BM_ServIsExist)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
