// The sample's fight through the game program's own start-up, in frames of
// exactly 30 ms: once the player flies, the armed enemy (fighting AI model)
// takes the player's ship as its attack target and its rounds strike it; the
// player's held fire destroys it, which completes the "pirate" objective; the autopilot brings
// the ship home, where the station keeper speaks, and the dialog's end completes the mission.
// Losing the ship instead shows the loss message and the menu again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_desktop.h"

namespace {

// The way home may take a minute and a half of the game's time.
constexpr int kLastFrame = 3900;

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }

float Number(const std::string& expression) { return std::stof(Lua("tostring(tonumber(" + expression + ") or -1)")); }

bool NodeVisible(const char* name) {
  uint8_t fault = 0;
  auto* node = Desktop() ? dynamic_cast<TRectNode*>(Desktop()->GetChild(fault, name, false)) : nullptr;
  return node && node->Visible();
}

// The enemy's attack target is the player's ship.
bool EnemyTargetsThePlayer() {
  return Lua("tostring(engine_IsVar('obj.enemy') == 1 and "
             "engine_GetVar('obj.enemy.ai.curAttackTarget') == tostring(engine_GetHex('obj.pship')))") == "true";
}

// The setup of the runs: the game as a player starts it, New game clicked
// once the menu is up (the opening fly-by follows).
void StartFight(const vltest::TempDir& dir, const std::string& more = "") {
  vltest::AfterPlayersTicks(dir, "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end" + more,
                            "local started = false\n" + vltest::PrintTo("printed.txt"));
}

// The lines by their first word.
std::map<std::string, std::string> Said(const std::string& text) {
  std::map<std::string, std::string> said;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  return said;
}

TEST(FightRun, TheEnemyTakesThePlayerAsTargetFireDestroysItAndTheAutopilotFliesHome) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "fight");
  StartFight(dir);
  int picked = -1, firing = -1, down = -1;
  bool keeper = false;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (Lua("tostring(pilot.step >= 1)") != "true") return frame < 900;
    if (picked < 0 && EnemyTargetsThePlayer()) {
      picked = frame;
      out << "picked " << Lua("engine_GetVar('obj.enemy.slots.nose.item')") << "\n";
    }
    // The player holds fire (what SPACE does) until the enemy is down.
    if (picked >= 0 && firing < 0) {
      firing = frame;
      Lua("tostring(engine_Serv('GUNS', 'SHOOTON'))");
    }
    if (firing >= 0 && down < 0 && Lua("tostring(fight.enemyDown)") == "true") {
      down = frame;
      out << "down " << Lua("engine_GetVar('player.statistics.shotCounter')") << "\n";
    }
    // Home, the keeper speaks: the player picks the first answer (what the
    // key 1 does) until the dialog ends.
    if (Lua("tostring(iDialog.open)") == "true") {
      if (!keeper) out << "keeper " << Lua("iDialog.Parse(iDialog.record).NPCCue or ''") << "\n";
      keeper = true;
      Lua("tostring(iDialog.Choose(1))");
    }
    if (Lua("tostring(fight.over)") == "true") {
      out << "over " << Number("engine_PhRange(obj.pship.hex, obj.station.hex)") << " " << NodeVisible("GameMessage")
          << "\n";
      return false;
    }
    return frame < kLastFrame;
  }, kLastFrame + 100);
  auto said = Said(text);
  for (const char* word : {"picked", "down", "keeper", "over"}) ASSERT_EQ(said.count(word), 1u) << word << "\n" << text;
  // The player's shots brought it down.
  EXPECT_GT(std::atoi(said["down"].c_str()), 0) << text;
  // The enemy is armed with its gun.
  EXPECT_EQ(said["picked"], "enemy_gun");
  // The keeper spoke a line.
  EXPECT_NE(said["keeper"], "") << text;
  // The autopilot brought the ship home, and the message shows.
  std::istringstream over(said["over"]);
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

// The player holds fire: the enemy closes in under its AI model and its
// rounds take the player's shield; nothing else strikes the ship meanwhile
// (ship A holds its fire at the station, whose line the way out crosses).
TEST(FightRun, TheEnemysRoundsStrikeThePlayersShip) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "fight-struck");
  StartFight(dir);
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (Lua("tostring(pilot.step >= 1)") != "true") return frame < 900;
    if (Lua("tostring(fight.strikes.enemy or 0)") != "0") {
      out << "struck " << Number("engine_GetVar('obj.pship.param.shield.cur')") << " "
          << Number("engine_GetVar('obj.pship.param.shield.max')") << " " << Lua("tostring(fight.enemyDown)") << "\n";
      return false;
    }
    return frame < kLastFrame;
  });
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

TEST(FightRun, LosingThePlayersShipShowsTheMessageAndTheMenu) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "fight-lost");
  StartFight(dir);
  int struck = -1;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (Lua("tostring(pilot.step >= 1)") != "true") return frame < 900;
    // Once the enemy is after it, the player's ship is destroyed.
    if (struck < 0 && EnemyTargetsThePlayer()) {
      struck = frame;
      Lua("tostring(engine_Execute('obj.pship.events.onDestroyed'))");
      out << "struck " << NodeVisible("MainMenu") << "\n";
    }
    if (Lua("tostring(fight.over)") == "true") {
      out << "lost " << Lua("engine_GetVar('obj.pship.isDestroyed')") << " " << NodeVisible("MainMenu") << " "
          << NodeVisible("GameMessage") << " " << Lua("tostring(fight.enemyDown)") << "\n";
      return false;
    }
    return frame < kLastFrame;
  });
  auto said = Said(text);
  ASSERT_EQ(said["struck"], "0") << text;
  ASSERT_EQ(said.count("lost"), 1u) << text;
  std::istringstream lost(said["lost"]);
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
  EXPECT_EQ(printed.find("mission complete"), std::string::npos);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
