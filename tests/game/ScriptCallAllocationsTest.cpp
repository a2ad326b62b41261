// The engine's calls into the scripts that a frame may make take nothing
// from the heap once the state is warm: the name from the list, the values
// pushed through the Lua API. Counted, not timed.
#include <gtest/gtest.h>

#include <functional>

#include "core/LuaAdapter.h"
#include "support/CountingNew.h"
#include "tests/core/LuaTestFixture.h"

namespace {

class ScriptCallAllocations : public LuaMachineFixture {};

TEST_F(ScriptCallAllocations, ACallAFrameMakesTakesNothingFromTheHeap) {
  Run("calls = 0 local function count() calls = calls + 1 end\n"
      "obj_Tick = count play_ex = count SetPPParam = count updatePlayerShip = count\n"
      "showDistanceToRocket = count\n"
      "iCursor = {SetPos = count} iGame = {CorterModeOn = count}\n"
      "i_sound = {event_collision = 'collision'}");
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"obj_Tick", [] { return LuaMachine()->Call("obj_Tick", 100); }},
      {"play_ex", [] { return LuaMachine()->Call("play_ex", TScriptField{"i_sound", "event_collision"}); }},
      {"SetPPParam", [] { return LuaMachine()->Call("SetPPParam", "radian_blur", "radian_blur_power", 2.5); }},
      {"iCursor.SetPos", [] { return LuaMachine()->Call("iCursor.SetPos", 512, 384); }},
      {"updatePlayerShip", [] { return CallScriptFunction("updatePlayerShip"); }},
      {"iGame.CorterModeOn", [] { return CallScriptFunction("iGame.CorterModeOn"); }},
      {"showDistanceToRocket", [] { return CallScriptFunction("showDistanceToRocket", "1.25"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.call());  // warm: the state's own first growth
    const int64_t before = vltest::HeapAllocations();
    for (int i = 0; i < 100; ++i) c.call();
    EXPECT_EQ(vltest::HeapAllocations() - before, 0);
  }
  EXPECT_EQ(Eval("calls"), "707");
}

}  // namespace
