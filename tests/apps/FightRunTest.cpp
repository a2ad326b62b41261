// The sample's fight, in the games of apps/SampleGames.h: once the player
// flies, the armed enemy (fighting AI model) takes the player's ship as its
// attack target and its rounds strike it; the player's held fire destroys it,
// which completes the "pirate" objective; the autopilot brings the ship home,
// where the station keeper speaks, and the dialog's end completes the mission.
// Losing the ship instead shows the loss message and the menu again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "apps/SampleGames.h"

namespace {

// The lines by their first word.
std::map<std::string, std::string> Said(const std::string& text) {
  std::map<std::string, std::string> said;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  return said;
}

TEST(SampleWonGame, TheEnemyTakesThePlayerAsTargetFireDestroysItAndTheAutopilotFliesHome) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  auto said = Said(text);
  for (const char* word : {"picked", "down", "cue", "home-range"}) ASSERT_EQ(said.count(word), 1u) << word << "\n" << text;
  // The player's shots brought it down.
  EXPECT_GT(std::atoi(said["down"].c_str()), 0) << text;
  // The enemy is armed with its gun.
  EXPECT_EQ(said["picked"], "enemy_gun");
  // The keeper spoke a line.
  EXPECT_NE(said["cue"], "") << text;
  // The autopilot brought the ship home, and the message shows.
  std::istringstream over(said["home-range"]);
  float range = -1;
  int shown = 0;
  over >> range >> shown;
  EXPECT_LT(range, 300) << text;
  EXPECT_EQ(shown, 1) << text;
  const std::string printed = dir.Read("printed.txt");
  std::size_t at = 0;
  for (const char* line : {"objective pirate: Destroy the pirate", "fight: your ship is struck by enemy",
                           "fight: the pirate is destroyed",
                           "objective done: pirate", "message: Pirate destroyed: autopilot to the station",
                           "fight: the ship is home", "objective done: dock", "mission complete: the pirate is destroyed and the ship is home",
                           "message: Mission complete"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  const std::string log = dir.Read("logs/log.txt");
  EXPECT_NE(log.find("->searshBestEnemy->ai->enemy->obj->_G"), std::string::npos);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The enemy closes in under its AI model and its rounds take the player's
// shield (read at its first hit); nothing else strikes the ship meanwhile
// (ship A holds its fire at the station, whose line the way out crosses).
TEST(SampleWonGame, TheEnemysRoundsStrikeThePlayersShip) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  auto said = Said(text);
  ASSERT_EQ(said.count("struck"), 1u) << text;
  std::istringstream struck(said["struck"]);
  float shield = -1, max = -1;
  std::string enemyDown;
  struck >> shield >> max >> enemyDown;
  // A hit of the enemy's gun took its share of the shield, and nothing more did.
  EXPECT_GT(max, 0) << text;
  EXPECT_LT(shield, max) << text;
  EXPECT_GT(shield, max - 60) << text;
  EXPECT_EQ(enemyDown, "false");
  const std::string printed = dir.Read("printed.txt");
  EXPECT_NE(printed.find("fight: your ship is struck by enemy"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("fight: your ship is struck by ship_a"), std::string::npos) << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

TEST(SampleLostGame, LosingThePlayersShipShowsTheMessageAndTheMenu) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  auto said = Said(text);
  ASSERT_EQ(said["struck"], "0") << text;
  ASSERT_EQ(said.count("ended"), 1u) << text;
  std::istringstream lost(said["ended"]);
  float destroyed = 0;
  int menu = 0, message = 0;
  std::string enemyDown;
  lost >> destroyed >> menu >> message >> enemyDown;
  EXPECT_EQ(destroyed, 1) << text;
  EXPECT_EQ(menu, 1) << text;
  EXPECT_EQ(message, 1) << text;
  EXPECT_EQ(enemyDown, "false") << text;
  const std::string printed = dir.Read("printed.txt");
  for (const char* line : {"mission failed: the player's ship is lost", "message: Your ship is lost"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
  // Nothing completed before the loss (the game goes on after it).
  EXPECT_EQ(printed.substr(0, printed.find("message: Your ship is lost")).find("mission complete"), std::string::npos);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
