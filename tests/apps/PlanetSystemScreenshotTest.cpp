// The game program on an X server of its own (Xvfb): the sample planet
// system shows behind the sample ships on the screen, as a screenshot of the
// whole display taken while the game runs proves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using vltest::Shot;

TEST(PlanetSystemScreenshot, TheGameShowsThePlanetsBehindTheSampleShipsOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-shot");
  // The sample's scripts, with a tick that says when frames are on the
  // screen and then waits for the screenshot before the game goes on (the
  // sample soon puts the camera behind ship A; the last frame stays on the
  // screen meanwhile), and quits once the screenshot is taken. The container
  // is taken out of the world as soon as it is made: it starts beside the
  // camera and drifts off in a random direction, so by the shot (later the
  // longer the frames take) it may stand in front of a planet.
  const std::string main = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(main.empty());
  dir.Write("data/Scripts/main.lua", main +
                                         "local sampleCreate = world.create\n"
                                         "function world.create()\n"
                                         "  sampleCreate()\n"
                                         "  engine_DelVar('obj.container')\n"
                                         "end\n"
                                         "local sampleTick = obj_Tick\n"
                                         "local shotTicks = 0\n"
                                         "function obj_Tick(ms)\n"
                                         "  sampleTick(ms)\n"
                                         "  shotTicks = shotTicks + 1\n"
                                         "  if shotTicks == 3 then\n"
                                         "    local f = io.open('said.fifo', 'w') f:write('ready\\n') f:close()\n"
                                         "    local g = io.open('go.fifo', 'r') g:read('*l') g:close()\n"
                                         "  end\n"
                                         "  local q = io.open('quit.txt', 'r')\n"
                                         "  if q then q:close() engine_Serv('game', 'quit') end\n"
                                         "end\n");

  ASSERT_EQ(mkfifo(dir.File("go.fifo").c_str(), 0600), 0);
  vltest::XvfbGame game(dir);
  std::string failure;
  ASSERT_TRUE(game.Start(failure)) << failure;
  ASSERT_EQ(game.NextLine(), "ready") << dir.Read("logs/errlog.txt");
  Shot shot;
  std::string out;
  const bool shotTaken = game.Screenshot(shot, out);
  dir.Write("quit.txt", "quit");
  std::ofstream(dir.File("go.fifo")) << "go\n";
  const int status = game.WaitEnd(120);
  ASSERT_TRUE(shotTaken) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");

  ASSERT_EQ(shot.width, 1024);
  ASSERT_EQ(shot.height, 768);
  // The red planet's banded orange (the ship's red wings have almost no
  // green), the blue planet's sea, and the sky where the clear colour was.
  int orange = 0, sea = 0, clear = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = shot.At(x, y);
      orange += p[0] > 170 && p[1] > 60 && p[1] < 170 && p[2] < 110;
      sea += p[2] > 150 && p[2] > p[0] + 60 && p[1] > 60;
      clear += p[0] == 0x0D && p[1] == 0x1A && p[2] == 0x26;
    }
  EXPECT_GT(orange, 3000);  // a disc of more than 30 pixels radius
  EXPECT_GT(sea, 1500);
  EXPECT_LT(clear, shot.width * shot.height / 100);
}

// Two screenshots of the running sample world: at its start, and once ship A,
// sent to the station, has come within 600 units of it (the script measures
// the range each tick).
TEST(PlanetSystemScreenshot, TheSampleShipsMoveBetweenTwoScreenshotsOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-move");
  const std::string main = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(main.empty());
  dir.Write("data/Scripts/main.lua",
            main +
                "local sampleTick = obj_Tick\n"
                "local said = 0\n"
                "local function say(text)\n"
                "  local f = io.open('said.fifo', 'w') f:write(text .. '\\n') f:close()\n"
                "end\n"
                "function obj_Tick(ms)\n"
                "  sampleTick(ms)\n"
                "  if said == 0 and ticks == 3 then said = 1 say('start') end\n"
                "  if said == 1 and world.ordered and engine_PhRange(obj.ship_a.hex, obj.station.hex) < 600 then\n"
                "    said = 2 say('near')\n"
                "  end\n"
                "  local q = io.open('quit.txt', 'r')\n"
                "  if q then q:close() engine_Serv('game', 'quit') end\n"
                "end\n");
  vltest::XvfbGame game(dir);
  std::string failure;
  ASSERT_TRUE(game.Start(failure)) << failure;
  Shot shots[2];
  std::string heard[2], out;
  for (int i = 0; i < 2; ++i) {
    heard[i] = game.NextLine();
    if (heard[i].empty()) break;
    game.Screenshot(shots[i], out);
  }
  dir.Write("quit.txt", "quit");
  const int status = game.WaitEnd(120);
  ASSERT_EQ(heard[0], "start") << dir.Read("logs/errlog.txt");
  ASSERT_EQ(heard[1], "near") << dir.Read("logs/errlog.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  for (const Shot& s : shots) ASSERT_EQ(s.width * s.height, 1024 * 768) << out;
  // Both are frames of the running world, and the picture changed between
  // them (the start-up scene animates as well: the range is the measure).
  EXPECT_GT(vltest::ChangedPixels(shots[0], shots[1]), 1024 * 768 / 50);
}

}  // namespace
