// The sample's rocket against a moving pirate, through the game's own
// start-up in frames of exactly 30 ms: the pirate is sent away as soon as it
// exists, the rocket launched at it turns after it, is counted on it while
// it flies, and its hit wears the pirate's hull down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

struct Frame {
  int counted;
  float hull, range;
};

TEST(RocketHomingDeath, ARocketTurnsAfterAMovingTargetAndHitsIt) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "rocket-homing");
  // One line a frame while the pirate is there: its rocket count, its hull
  // and its range to the station (which stands still). The pirate is sent
  // away as soon as it exists.
  bool sent = false;
  const std::string text = vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    if (EvalLuaString("engine_IsVar('obj.pirate') == 1 and 'here' or ''") != "here") return !sent;
    if (!sent) {
      sent = true;
      LuaMachine()->RunCommand("engine_PhCommand('pirate', 'goToPoint', '', 600, 150, 2500)");
    }
    out << EvalLuaString("engine_GetVar('obj.pirate.targetedRocket')") << " "
        << EvalLuaString("engine_GetVar('obj.pirate.param.durability')") << " "
        << EvalLuaString("tostring(engine_PhRange(engine_GetVar('obj.pirate.hex'), engine_GetVar('obj.station.hex')))") << "\n";
    return true;
  });
  std::vector<Frame> frames;
  std::istringstream in(text);
  for (Frame f; in >> f.counted >> f.hull >> f.range;) frames.push_back(f);
  size_t first = 0;
  while (first < frames.size() && frames[first].counted != 1) ++first;
  ASSERT_LT(first, frames.size()) << text << dir.Read("logs/errlog.txt");
  size_t last = first;
  while (last + 1 < frames.size() && frames[last + 1].counted == 1) ++last;
  ASSERT_LT(last + 1, frames.size()) << text;
  // The target moved while the rocket flew after it.
  EXPECT_GT(std::abs(frames[last].range - frames[first].range), 100.0f) << text;
  // Untouched while the rocket flies; the hit wears the hull down.
  EXPECT_EQ(frames[first].hull, 1000.0f) << text;
  EXPECT_LT(frames[last + 1].hull, 1000.0f) << text;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
