// The game program on an X server of its own (Xvfb): the sample planet
// system shows behind the sample ships on the screen, as a screenshot of the
// whole display taken while the game runs proves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Shot;

TEST(PlanetSystemScreenshot, TheGameShowsThePlanetsBehindTheSampleShipsOnXvfb) {
  vltest::XvfbGame game("xvfb-shot");
  // The sample's scripts, with a tick that says when frames are on the
  // screen and then holds until the screenshot is taken (the sample soon puts
  // the camera behind ship A; the last frame stays on the screen meanwhile),
  // and quits when the test answers so. The container is taken out of the
  // world once the scripts have made it: it starts beside the camera and
  // drifts off in a random direction, so by the shot (later the longer the
  // frames take) it may stand in front of a planet.
  game.AfterSampleTicks("  if n == 3 and testHold('ready') == 'quit' then engine_Serv('game', 'quit') end",
                        "engine_DelVar('obj.container')");
  ASSERT_TRUE(game.Start());
  Shot shot;
  ASSERT_TRUE(game.ShotAtLine("ready", shot));
  game.Go("quit");
  EXPECT_TRUE(game.EndsWell());

  // The red planet's banded orange (the ship's red wings have almost no
  // green), the blue planet's sea, and the sky where the clear colour was.
  const int orange = shot.Count([](const uint8_t* p) { return p[0] > 170 && p[1] > 60 && p[1] < 170 && p[2] < 110; });
  const int sea = shot.Count([](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60 && p[1] > 60; });
  const int clear = shot.Count([](const uint8_t* p) { return p[0] == 0x0D && p[1] == 0x1A && p[2] == 0x26; });
  EXPECT_GT(orange, 3000);  // a disc of more than 30 pixels radius
  EXPECT_GT(sea, 1500);
  EXPECT_LT(clear, shot.width * shot.height / 100);
}

// Two screenshots of the running sample world: at its start, and once ship A,
// sent to the station, has come within 600 units of it (the script measures
// the range each tick).
TEST(PlanetSystemScreenshot, TheSampleShipsMoveBetweenTwoScreenshotsOnXvfb) {
  vltest::XvfbGame game("xvfb-move");
  // The game goes on while the screenshots are taken, and quits once the
  // test's file "quit.txt" is there.
  game.AfterSampleTicks(
      "  if said == 0 and ticks == 3 then said = 1 testSay('start') end\n"
      "  if said == 1 and world.ordered and engine_PhRange(obj.ship_a.hex, obj.station.hex) < 600 then\n"
      "    said = 2 testSay('near')\n"
      "  end\n"
      "  local q = io.open('quit.txt', 'r')\n"
      "  if q then q:close() engine_Serv('game', 'quit') end",
      "local said = 0\n");
  ASSERT_TRUE(game.Start());
  std::vector<Shot> shots;
  ASSERT_TRUE(game.ShotsAtLines({"start", "near"}, shots));
  game.Dir().Write("quit.txt", "quit");
  EXPECT_TRUE(game.EndsWell());
  // Both are frames of the running world, and the picture changed between
  // them (the start-up scene animates as well: the range is the measure).
  EXPECT_GT(vltest::ChangedPixels(shots[0], shots[1]), 1024 * 768 / 50);
}

}  // namespace
