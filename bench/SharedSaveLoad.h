// What the shared-save benchmarks share between the benchmark's own game and
// the sample's game run in a process of its own (vl_sampleload_child): the
// heap's rise at a load's peak, the game's Lua state's bytes counted in it,
// and the player's file of many objectives both load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua5.1/lua.hpp>

#include "support/CountingNew.h"

namespace vlbench {

// How far the heap rises over what it holds as the scope opens, at its
// peak: what the engine takes from the global operator new and what the
// game's Lua state takes (with CountedLuaAlloc set on it).
class PeakRise {
 public:
  PeakRise() : before_(vltest::HeapBytes()) { vltest::ResetHeapPeak(); }
  int64_t Rise() const { return vltest::HeapPeak() - before_; }

 private:
  int64_t before_ = 0;
};

// The game's Lua state's allocator, its bytes counted in the heap's.
struct CountedLuaAlloc {
  lua_Alloc alloc = nullptr;
  void* ud = nullptr;
  int64_t allocations = 0;  // blocks taken anew or moved
  static void* Alloc(void* self, void* p, size_t oldSize, size_t newSize) {
    auto* c = static_cast<CountedLuaAlloc*>(self);
    if (newSize > (p ? oldSize : 0)) ++c->allocations;
    void* r = c->alloc(c->ud, p, oldSize, newSize);
    if (r || newSize == 0) vltest::CountHeapBytes(static_cast<int64_t>(newSize) - static_cast<int64_t>(p ? oldSize : 0));
    return r;
  }
  // Counts the state's blocks from now on; Release puts its allocator back.
  void Count(lua_State* L) {
    alloc = lua_getallocf(L, &ud);
    lua_setallocf(L, &CountedLuaAlloc::Alloc, this);
  }
  void Release(lua_State* L) const { lua_setallocf(L, alloc, ud); }
};

// The player's file a save wrote (saved) with its objectives replaced by N
// that a loop in it adds, and N more loaded locations after those it holds:
// a few hundred bytes that make the nodes as the file runs.
inline std::string ManyObjectivesFile(const std::string& saved, int64_t objectives, int64_t locations = 0) {
  std::string text = "local t = " + saved.substr(saved.find('{')) +
                     " t.objectives = {engineType = 'TGameObjectives'} for i = 1, " + std::to_string(objectives) +
                     " do t.objectives['o' .. i] = 'Reach the station' end";
  if (locations > 0)
    text += " t.loadedLocations = t.loadedLocations or {engineType = 'TBaseGameObjectList'} for i = 1, " +
            std::to_string(locations) + " do t.loadedLocations['l' .. i] = 'l' .. i end";
  return text + " return t\n";
}

}  // namespace vlbench
