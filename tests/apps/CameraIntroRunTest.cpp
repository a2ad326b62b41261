// The sample mission's opening through the game's own start-up: the camera
// flies the intro track (loaded from data/tracks/intro.lua) past its points,
// ends in free look, plays the cut-scene shot whose end calls
// camera.callback(), and then the mission's ticks begin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apps/XvfbGame.h"
#include "core/LuaEval.h"
#include "platform/d3dx9math.h"
#include "support/TestSupport.h"

namespace {

// The intro track's points (data/tracks/intro.lua), one every 1.5 seconds.
const D3DXVECTOR3 kPoints[] = {
    {850, 150, 250}, {1200, -200, 200}, {1550, 150, 150}, {1200, 500, 200}, {900, 350, 250},
};

// The check: the game time since the fly-by started, and at the first tick
// at or past each point's time the camera's place.
const char* kIntroSetup =
    "intro.skip = false\n"
    "local flown, point = 0, 0\n"
    "function introTick(ms)\n"
    "  if not intro.started or intro.done then return end\n"
    "  if point <= 4 and flown >= point * 1500 then\n"
    "    local x, y, z = engine_CameraGetPos()\n"
    "    local said = 'point ' .. point .. ' at ' .. x .. ' ' .. y .. ' ' .. z\n"
    "    log(said)\n"
    "    if introPoint then introPoint(point) end\n"
    "    point = point + 1\n"
    "  end\n"
    "  flown = flown + ms\n"
    "end\n";

TEST(CameraIntroRun, TheIntroFliesPastItsPointsAndTheCutSceneEndsInTheCameraCallback) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "camera-intro");
  vltest::AfterSampleTicks(dir, "  introTick(ms)\n  if intro.done then ticksAfter = (ticksAfter or 0) + 1 end",
                           vltest::PrintTo("printed.txt") + kIntroSetup);
  vltest::RunFramesInChild(dir, [](int, std::ostream&) { return EvalLuaString("ticksAfter") != "3"; });
  const std::string out = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> order;
  int points = 0;
  while (std::getline(lines, line)) {
    int i;
    D3DXVECTOR3 p;
    if (std::sscanf(line.c_str(), "point %d at %f %f %f", &i, &p.x, &p.y, &p.z) == 4) {
      ASSERT_EQ(i, points) << out;
      // A tick is 120 ms, in which the camera flies about 40 units: it is
      // within about two ticks' flight of the point (the points are 500 apart).
      const D3DXVECTOR3 off = p - kPoints[i];
      EXPECT_LT(D3DXVec3Length(&off), 100.0f) << line;
      ++points;
      continue;
    }
    for (const char* mark : {"intro fly-by starts", "intro fly-by ended in free look", "cut scene starts",
                             "camera.callback()"})
      if (line == mark) order.push_back(line);
    if (line.rfind("ship_a to station:", 0) == 0 && order.size() == 4) order.push_back("mission");
  }
  EXPECT_EQ(points, 5) << out;
  EXPECT_EQ(order, (std::vector<std::string>{"intro fly-by starts", "intro fly-by ended in free look",
                                             "cut scene starts", "camera.callback()", "mission"}))
      << out;
}

TEST(CameraIntroRun, TwoScreenshotsDuringTheFlyByDifferOnXvfb) {
  vltest::XvfbGame game("xvfb-intro");
  // The check holds the game at points 1 and 3 for a screenshot each, and
  // ends it once the mission begins.
  game.AfterSampleTicks(
      "  introTick(ms)\n"
      "  if intro.done then engine_Serv('game', 'quit') end",
      std::string(kIntroSetup) +
          "function introPoint(i) if i == 1 or i == 3 then testHold('point ' .. i) end end\n");
  ASSERT_TRUE(game.Start());
  std::vector<vltest::Shot> shots;
  ASSERT_TRUE(game.ShotsAtLines({"point 1", "point 3"}, shots, /*held=*/true));
  EXPECT_TRUE(game.EndsWell());
  // The station is seen from two places 700 units apart: its body and the
  // stars behind it stand elsewhere on the screen. How much of the station a
  // view holds depends on where between two points the last frame before the
  // hold caught the turning camera (frames follow the clock here), so the
  // bound is 1 % of the screen (22110 and 13928 changed pixels measured).
  EXPECT_GT(vltest::ChangedPixels(shots[0], shots[1]), 1024 * 768 / 100);
}

}  // namespace
