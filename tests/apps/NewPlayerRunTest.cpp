// The sample game as a new player meets it, in the won game of
// apps/SampleGames.h: the menu over the calm scene with the pointer, a click
// on New game where the pointer stands, the player's lit ship in the chase
// view, SPACE held while the pirate strikes the ship until it is destroyed,
// and the autopilot's way home to the station, where the keeper's dialog,
// answered, completes the mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "apps/SampleGames.h"

namespace {

using vltest::Rect;
using vltest::Shot;

// The lines the child wrote, by their first word.
std::map<std::string, std::string> Said(const std::string& text) {
  std::map<std::string, std::string> said;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  return said;
}

int Brightness(const uint8_t* p) { return p[0] + p[1] + p[2]; }

TEST(SampleWonGame, TheMenuNewGameAFightWonAndTheWayHome) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  auto said = Said(text);
  for (const char* word : {"pointer", "pointed", "started", "chased", "downed", "home"})
    ASSERT_EQ(said.count(word), 1u) << word << "\n" << text << "\n" << dir.Read("printed.txt");
  EXPECT_EQ(text.find("failed"), std::string::npos) << text;

  // 1. The menu draws the arrow where the scripts' cursor is, and the click
  // landed on New game under it.
  Shot menu, pointed, flight;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("menu.ppm"), menu));
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("pointed.ppm"), pointed));
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("chase.ppm"), flight));
  std::istringstream at(said["pointed"]);
  int px = 0, py = 0;
  at >> px >> py;
  EXPECT_GT(py, 290);
  EXPECT_LT(py, 338);
  // The arrow's pixels differ between the two shots only where the pointer
  // stood and stands: near its old place and near its new one.
  const Rect oldPlace{511 - 4, 383 - 4, 511 + 40, 383 + 40}, newPlace{px - 4, py - 4, px + 40, py + 40};
  int changedNear = 0;
  for (const Rect& r : {oldPlace, newPlace})
    for (int y = r.top; y < r.bottom; ++y)
      for (int xx = r.left; xx < r.right; ++xx) {
        const uint8_t *a = menu.At(xx, y), *b = pointed.At(xx, y);
        changedNear += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
      }
  EXPECT_GT(changedNear, 30);

  // 2. In flight the middle of the screen shows the lit ship: many pixels
  // there far brighter than the sky at the screen's top corners.
  const Rect middle{362, 234, 662, 534};
  const int sky = std::max(Brightness(flight.At(20, 20)), Brightness(flight.At(1003, 20)));
  const int lit = flight.Count(middle, [&](const uint8_t* p) { return Brightness(p) > sky + 90; });
  EXPECT_GT(lit, 400) << "sky " << sky;

  // 3. The player's shots destroyed the pirate; the objectives and the
  // mission's end were logged in order; no error line.
  EXPECT_GT(std::atoi(said["downed"].substr(said["downed"].find(' ') + 1).c_str()), 0);
  const std::string printed = dir.Read("printed.txt");
  std::size_t pos = 0;
  for (const char* line : {"menu: new game", "objective pirate: Destroy the pirate", "fight: your ship is struck by enemy",
                           "fight: the pirate is destroyed", "objective done: pirate", "fight: the ship is home",
                           "objective done: dock", "mission complete"}) {
    pos = printed.find(line, pos);
    ASSERT_NE(pos, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
