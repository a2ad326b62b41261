// The sample's rocket against a moving pirate, through the game's own
// start-up in frames of exactly 30 ms: the pirate is sent away as soon as it
// exists, the rocket launched at it turns after it, is counted on it while
// it flies, and its hit wears the pirate's hull down. The sample's drifting
// container is taken out of the world first, as in the other rocket runs:
// the rocket would strike it, not the pirate, if it drifted into its way.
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
  vltest::AfterSampleTicks(dir, "", "engine_DelVar('obj.container')\nworld.destroyAt = -1\n");
  // One line a frame while the pirate is there: its rocket count, its hull
  // and its range to the station (which stands still). The pirate is sent
  // away as soon as it exists. The run stops on the frame after the rocket
  // was last counted (it hit or went), or when the pirate goes; its last
  // line names the hull of every object, so a failure shows what was struck.
  bool sent = false, counted = false;
  const std::string text = vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    const auto hulls = [&] {
      out << "hulls:";
      for (const char* id : {"pirate", "ship_a", "ship_b", "ship_c", "station", "pship", "asteroid", "container"})
        out << " " << id << "="
            << EvalLuaString(std::string("engine_IsVar('obj.") + id + ".param.durability') == 1 and engine_GetVar('obj." +
                             id + ".param.durability') or 'none'");
      out << "\n";
    };
    if (EvalLuaString("engine_IsVar('obj.pirate') == 1 and 'here' or ''") != "here") {
      if (sent) hulls();
      return !sent;
    }
    if (!sent) {
      sent = true;
      LuaMachine()->RunCommand("engine_PhCommand('pirate', 'goToPoint', '', 600, 150, 2500)");
    }
    const std::string count = EvalLuaString("engine_GetVar('obj.pirate.targetedRocket')");
    out << count << " " << EvalLuaString("engine_GetVar('obj.pirate.param.durability')") << " "
        << EvalLuaString("tostring(engine_PhRange(engine_GetVar('obj.pirate.hex'), engine_GetVar('obj.station.hex')))") << "\n";
    if (count == "1") counted = true;
    if (!counted || count == "1") return true;
    hulls();
    return false;
  });
  std::vector<Frame> frames;
  std::istringstream in(text);
  for (Frame f; in >> f.counted >> f.hull >> f.range;) frames.push_back(f);
  size_t first = 0;
  while (first < frames.size() && frames[first].counted != 1) ++first;
  ASSERT_LT(first, frames.size()) << text << dir.Read("logs/errlog.txt");
  ASSERT_LT(frames.size(), 2400u) << "the outcome was known long before";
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
