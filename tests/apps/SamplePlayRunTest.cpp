// The sample game played as ./play.sh starts it (apps/SampleGames.h): the
// won game from the menu to "Mission complete" and the menu, the lost game
// to the loss message and the menu, each checked on the screen and in what
// the game printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "apps/SampleGames.h"

namespace {

using vltest::Rect;
using vltest::Said;
using vltest::Shot;
using vltest::ShieldBar;

TEST(SampleWonGame, NewGameTheFightWonTheWayHomeTheKeeperAndMissionComplete) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  const std::string printed = dir.Read("printed.txt");
  for (const char* word : {"menu", "ship", "flying", "hit", "later", "won", "keeper", "answered", "over"})
    ASSERT_NE(Said(text, word), "") << word << "\n" << text << "\n" << printed;
  EXPECT_EQ(text.find("failed"), std::string::npos) << text;
  // The menu came without the heads-up display; the flight with it.
  EXPECT_EQ(Said(text, "menu"), "0 1");
  EXPECT_EQ(Said(text, "flying"), "1 0");
  // On the screens: the heads-up display's radar disc (C040C0FF, blue well
  // above red) shows in the flight and not over the menu, nor does the
  // shield bar that shows at the pirate's first hit.
  Shot menuShot, flightShot;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("menu.ppm"), menuShot));
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("flight.ppm"), flightShot));
  const Rect radar{452, 640, 572, 760};
  auto radarBlue = [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 80; };
  EXPECT_EQ(ShieldBar(menuShot), 0);
  EXPECT_LT(menuShot.Count(radar, radarBlue), 100);
  EXPECT_GT(flightShot.Count(radar, radarBlue), 1000);
  // The ship in view, clear of every widget.
  std::istringstream ship(Said(text, "ship"));
  Rect box{};
  ship >> box.left >> box.top >> box.right >> box.bottom;
  EXPECT_GT((box.right - box.left) * (box.bottom - box.top), 4000) << text;
  EXPECT_EQ(text.find("covered by"), std::string::npos) << text;
  // The shield bar fell under the pirate's fire.
  int barHit = 0, barLater = 0;
  std::istringstream(Said(text, "hit")) >> barHit;
  std::istringstream(Said(text, "later")) >> barLater;
  EXPECT_GT(barHit, 0) << text;
  EXPECT_LT(barLater, barHit) << text;
  // R launched rockets.
  EXPECT_LT(std::atof(Said(text, "won").c_str()), 8) << text;
  // The keeper's panel over the game without the heads-up display, its line
  // light on the panel's dark ground.
  EXPECT_EQ(Said(text, "keeper"), "0 1");
  Shot keeper;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("keeper.ppm"), keeper));
  EXPECT_GT(keeper.Count(Rect{132, 428, 892, 484}, [](const uint8_t* p) { return p[0] > 140 && p[1] > 140 && p[2] > 140; }),
            40);
  // The end: the menu with the message, no heads-up display, no dialog.
  EXPECT_EQ(Said(text, "over"), "1 1 0 0");
  std::size_t at = 0;
  for (const char* line : {"menu: new game", "objective pirate: Destroy the pirate", "fight: your ship is struck by enemy",
                           "fight: the pirate is destroyed", "objective done: pirate", "objective dock: Return to the station",
                           "fight: the ship is home", "objective done: dock", "mission complete",
                           "message: Mission complete"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(printed.find("struck by ship_a"), std::string::npos) << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

TEST(SampleLostGame, StoppedWithoutFireThePilotLosesTheShipAndTheMenuComes) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  const std::string printed = dir.Read("printed.txt");
  ASSERT_NE(Said(text, "lost"), "") << text << "\n" << printed;
  EXPECT_EQ(Said(text, "lost"), "1 1 1 0 false") << text;
  EXPECT_EQ(Said(text, "back"), "0 1") << text;
  std::size_t at = 0;
  for (const char* line : {"menu: new game", "fight: your ship is struck by enemy", "objective failed: pirate",
                           "mission failed: the player's ship is lost", "message: Your ship is lost"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(printed.find("mission complete"), std::string::npos) << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
