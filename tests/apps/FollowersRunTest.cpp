// The sample's wingman and enemy in the game program's own start-up: once
// the player has taken the ship, the wingman (follower model) flies with it;
// F1 sends "attackMyTarget", which reaches the scripts' followers.commands
// and greys the command panel's row while its bar grows over the 8-second
// cool-down, until the command is ready again. The enemy (fighting model)
// plays its AI events and sequences and takes the player's ship as its
// attack target once it comes near.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "core/LuaEval.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"
#include "ui/IE_CommandPanel.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kF1 = 59;
constexpr int kDelayFrames = 8000 / 30;
// Eight seconds of flight before the command.
constexpr int kFollowFrames = 8000 / 30;
// The sample's "wing_place".
constexpr float kWingPlace[] = {960, 280, 40};

using vltest::Lua;

float Distance(const char* a, const char* b) {
  TBaseRenderUnit *u = vltest::UnitOfObject(a), *v = vltest::UnitOfObject(b);
  if (!u || !v) return -1;
  const D3DXMATRIX &m = u->WorldMatrix(), &n = v->WorldMatrix();
  return std::hypot(m._41 - n._41, m._42 - n._42, m._43 - n._43);
}

TEST(FollowersRun, TheWingmanFollowsThePlayerAndF1ReachesTheScriptsAndTheCommandPanel) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "followers");
  vltest::AfterSampleTicks(dir, "  if pilot.step == 1 and not started then started = true iMenu.NewGame() end",
                           "local started = false\n" + vltest::PrintTo("printed.txt"));
  int joined = -1, sent = -1;
  bool enemyAttacked = false;
  std::istringstream run(vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    TCommandPanel* panel = Desktop() ? Desktop()->CommandPanel() : nullptr;
    if (!panel) {
      out << "no panel\n";
      return false;
    }
    auto ready = [] { return Lua("tostring(engine_Execute('player.followers.commandList.attackMyTarget', 'isReady'))"); };
    auto look = [&] {
      char colour[9];
      std::snprintf(colour, sizeof colour, "%08X", panel->Label(0)->TextColour());
      return ready() + " " + colour + " " + std::to_string(panel->Bar(0)->Width());
    };
    // The enemy's attack target, when it is one of the player's side.
    const std::string target = Lua(
        "(function(t) for _, id in ipairs({'pship', 'wingman'}) do\n"
        "  if t == tostring(engine_GetHex('obj.' .. id)) then return id end end return '' end)"
        "(engine_GetVar('obj.enemy.ai.curAttackTarget'))");
    if (!enemyAttacked && !target.empty()) {
      enemyAttacked = true;
      out << "enemy " << target << " " << Lua("engine_GetVar('obj.enemy.tasks.curTask')") << "\n";
    }
    if (joined < 0) {
      if (Lua("tostring(followers.joined)") != "true") return frame < 600;
      joined = frame;
      out << "joined " << Distance("wingman", "pship") << "\n";
    }
    if (frame == joined + kFollowFrames) {
      // The wingman is nearer the player's ship than the place it waited at.
      const D3DXMATRIX& p = vltest::UnitOfObject("pship")->WorldMatrix();
      out << "follow " << Distance("wingman", "pship") << " "
          << std::hypot(p._41 - kWingPlace[0], p._42 - kWingPlace[1], p._43 - kWingPlace[2]) << "\n";
      out << "before " << look() << "\n";
      Desktop()->KeyEvent(kF1, true);
      Desktop()->KeyEvent(kF1, false);
      sent = frame;
    } else if (sent >= 0 && frame == sent + 1) {
      // The panel shows the command on the frame after the key.
      out << "sent " << look() << "\n";
    } else if (sent >= 0 && frame == sent + kDelayFrames / 2) {
      out << "half " << look() << "\n";
    } else if (sent >= 0 && frame > sent && ready() == "true") {
      out << "ready " << look() << "\n";
      return false;
    }
    return frame < joined + kFollowFrames + kDelayFrames + 60;
  }));
  // The lines by their first word.
  std::map<std::string, std::string> said;
  for (std::string line; std::getline(run, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(said.count("no"), 0u) << run.str();
  // The wingman waits beside the player's ship.
  ASSERT_EQ(said.count("joined"), 1u) << run.str();
  EXPECT_LT(std::stof(said["joined"]), 250);
  const struct {
    const char* word;
    const char* look;  // isReady, the label's colour, the bar's width
  } looks[] = {
      {"before", "true FFFFFFFF 0"},   // ready: white, no bar
      {"sent", "false FF707070 0"},    // just sent: grey, the bar starts at 0
      {"half", "false FF707070 46"},   // half of the 92-unit bar
      {"ready", "true FFFFFFFF 0"},    // ready again
  };
  for (const auto& l : looks) EXPECT_EQ(said[l.word], l.look) << l.word << "\n" << run.str();
  // Eight seconds after the player took the ship the wingman flies with it:
  // nearer the ship than the place it waited at, which the ship left behind.
  ASSERT_EQ(said.count("follow"), 1u) << run.str();
  std::istringstream follow(said["follow"]);
  float near = -1, left = -1;
  follow >> near >> left;
  EXPECT_GE(near, 0);
  EXPECT_GT(left, 250) << run.str();
  EXPECT_LT(near, left * 0.75f) << run.str();
  // The enemy took a ship of the player's side as its attack target, in a
  // sequence of its model.
  ASSERT_EQ(said.count("enemy"), 1u) << run.str();
  std::istringstream enemy(said["enemy"]);
  std::string target, task;
  enemy >> target >> task;
  EXPECT_TRUE(target == "pship" || target == "wingman") << target;
  EXPECT_FALSE(task.empty());
  const std::string printed = dir.Read("printed.txt");
  EXPECT_NE(printed.find("followers: attackMyTarget wingman at enemy"), std::string::npos) << printed;
  // The enemy's model scans, searches and plays its sequences.
  const std::string log = dir.Read("logs/log.txt");
  for (const char* chain : {"->onScan->ai->enemy->obj->_G", "->searshBestEnemy->ai->enemy->obj->_G"})
    EXPECT_NE(log.find(chain), std::string::npos) << chain;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
