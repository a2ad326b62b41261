// The sample's mission at every moment a save, a load or a loss can fall
// on, in one run of the game as its scripts stand (the opening skipped), in
// frames of exactly 30 ms; New game after each loss flies the mission anew.
// The moments: before the kill, in the very tick of the kill (the pirate
// destroyed and the mission's tick not yet run), on the way home, and docked
// at the station with the keeper's talk open (the pirate destroyed while the
// ship is near the station: the mission's autopilot docks it). At each, F6 and at once
// F9 give a game that plays on as the mission stood; a loss ends the mission
// as a loss: its message, the objective open failed, the talk closed, the
// menu; no error, exit code 0.
// Before the moments, in the same run, the missions flown home: the pirate
// destroyed far from the station in the first mission, after a win, after
// two wins, after a loss, and after a win with F6 and at once F9 on that way
// home; each docks, the keeper speaks and, answered, the mission ends with
// "Mission complete". In the first mission's fight, on its way home, with
// the console open and behind the pause menu there, in the keeper's talk and
// behind the pause menu over it, in the menu after the win, and at the loss,
// on the wreck and in the menu after it, the keys of the README's table and
// the mouse buttons act only where the README says (apps/SampleKeys.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"
#include "apps/SampleKeys.h"
#include "support/TestSupport.h"

namespace {

using vltest::Is;
using vltest::kF6;
using vltest::kF9;
using vltest::Lua;
using vltest::PressedKeys;
using vltest::Press;

// The ship set down far out, where the way home is long.
const char* kFarOut =
    "tostring(engine_SetStringPhParams(engine_GetVar('obj.pship.hex'), '2400 150 100 1 0 0 0 1 0 0 0 1 0 0 0'))";

enum class Moment { Before, KillTick, Homeward, Docked };
struct Row {
  Moment moment;
  const char* name;
  // The mission (the readers' mission_state()) after F6 and F9 at the
  // moment, and the objective the loss that follows fails (none: the game
  // plays on into the next row).
  const char* loaded;
  const char* failed;
};
const Row kRows[] = {
    {Moment::Before, "before the kill", "enemyDown=false homeward=false docked=false talk=false open=pirate", "pirate"},
    {Moment::KillTick, "in the kill's tick", "enemyDown=true homeward=true docked=false talk=false open=dock", nullptr},
    {Moment::Homeward, "on the way home", "enemyDown=true homeward=true docked=false talk=false open=dock", "dock"},
    {Moment::Docked, "docked", "enemyDown=true homeward=true docked=true talk=true open=dock", "dock"},
};

// The missions flown home, in the run's order; a row that loses its fight
// before the kill leaves the next one after a loss.
struct Home {
  const char* name;
  bool lost;      // the ship lost in the fight: no way home
  bool f6f9;      // F6 and at once F9 on the way home
};
const Home kHomes[] = {
    {"the first mission", false, false},
    {"after a win", false, false},
    {"the third after two wins", false, false},
    {"a loss", true, false},
    {"after a loss", false, false},
    {"after a win, F9 of a save made on that way home", false, true},
};

TEST(SampleMomentsRun, AtEveryMomentF6AndF9PlayOnAsTheMissionStoodAndALossEndsItAsALoss) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-moments");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterSampleTicks(dir, "", "bench.answerKeeper = false\n" + std::string(vltest::kSampleReaders) + vltest::PrintTo("printed.txt"));
  size_t home = 0, row = 0;
  int step = 0, since = 0, shown = 0, menuShown = 0;
  const std::string text = vltest::RunFramesInChild(
      dir,
      [&](int, std::ostream& out) {
        ++since;
        auto next = [&] {
          ++step;
          since = 0;
        };
        if (home < std::size(kHomes)) {
          const Home& h = kHomes[home];
          const std::string name = h.name;
          auto stuck = [&] {
            out << "stuck " << name << " at step " << step << ": " << Lua("mission_state()") << " range "
                << Lua("engine_PhRange(obj.pship.hex, obj.station.hex)") << " speed " << Lua("shipSpeed()") << "\n";
            return false;
          };
          switch (step) {
            case 0:  // the fight on, the pirate flying
              if (!Is("fight.started and not fight.lostAt and not fight.over and not pilot.renewing and "
                      "player.ship ~= nil and saves.pending.enemy == nil and engine_IsVar('obj.enemy') == 1 and "
                      "tonumber(engine_GetVar('obj.enemy.isDestroyed')) ~= 1"))
                return since < 1500 || stuck();
              if (home == 0) {
                // Esc takes the game from the menu the bench leaves up to the
                // flight as the player flies it.
                Press(vltest::kEscape);
                out << PressedKeys("fight") << "\n";
              }
              if (h.lost) {
                Lua("tostring(destroy('pship'))");
                step = 4;
                since = 0;
                return true;
              }
              Lua(kFarOut);
              Lua("tostring(destroy('enemy'))");
              next();
              return true;
            case 1:  // on the way home
              if (!Is("fight.homeward")) return since < 100 || stuck();
              if (since < 30) return true;
              if (home == 0 && since == 30) {
                out << PressedKeys("way home") << "\n";
                Press(vltest::kTilde);
                out << PressedKeys("console") << "\n";
                Press(vltest::kTilde);
                Press(vltest::kEscape);
                return true;
              }
              // The pause menu's buttons in place, then back to the game.
              if (home == 0 && since < 60) return true;
              if (home == 0 && since == 60) {
                out << PressedKeys("paused") << "\n";
                Press(vltest::kEscape);
              }
              if (h.f6f9) {
                Press(kF6);
                Press(kF9);
              }
              next();
              return true;
            case 2:  // docked, the keeper speaking
              if (!Is("fight.docked and iDialog.open")) return since < 1500 || stuck();
              if (home == 0 && shown == 0) {
                out << PressedKeys("talk") << "\n";
                Press(vltest::kEscape);
              }
              if (home == 0 && ++shown < 30) return true;
              if (home == 0 && shown == 30) {
                out << PressedKeys("paused in the talk") << "\n";
                Press(vltest::kEscape);
              }
              out << "docked " << name << ": " << Lua("mission_state()") << "\n";
              shown = 0;
              next();
              return true;
            case 3:  // the keeper answered
              if (Is("iDialog.open")) {
                Lua("tostring(iDialog.Choose(1))");
                return since < 100 || stuck();
              }
              if (!Is("fight.over and get_visible('MainMenu') == 1")) return since < 300 || stuck();
              // The menu's buttons in place.
              if (home == 0 && ++shown < 30) return true;
              if (home == 0) out << PressedKeys("menu after a win") << "\n";
              break;
            case 4:  // lost: its message, then the menu
              if (!Is("fight.over and get_visible('MainMenu') == 1")) {
                // The message from the loss's tick on, the wreck under it
                // more than two seconds on.
                if (h.lost && Is("fight.lostAt ~= nil") && ++shown == 1) out << PressedKeys("loss message") << "\n";
                if (h.lost && shown == 75) out << PressedKeys("wreck") << "\n";
                return since < 600 || stuck();
              }
              if (h.lost && ++menuShown < 30) return true;
              if (h.lost) out << PressedKeys("menu after a loss") << "\n";
              break;
          }
          shown = menuShown = 0;
          Lua("tostring(iMenu.NewGame())");
          ++home;
          step = 0;
          since = 0;
          return true;
        }
        if (row == std::size(kRows)) return false;
        const Row& r = kRows[row];
        const std::string name = r.name;
        switch (step) {
          case 0:  // the fight on, the moment reached
            if (!Is("fight.started and not fight.lostAt and not fight.over and not pilot.renewing and player.ship ~= nil"))
              return since < 1500;
            if (!Is("fight.enemyDown")) {
              // The pirate flies (a pirate made anew once it is in the world).
              if (!Is("saves.pending.enemy == nil and engine_IsVar('obj.enemy') == 1 and "
                      "tonumber(engine_GetVar('obj.enemy.isDestroyed')) ~= 1"))
                return since < 1500;
              if (r.moment != Moment::Before) {
                if (r.moment != Moment::Docked) Lua(kFarOut);
                Lua("tostring(destroy('enemy'))");
              }
            }
            if (r.moment == Moment::Homeward && !Is("fight.homeward")) return since < 1500;
            if (r.moment == Moment::Docked && !Is("fight.docked and iDialog.open")) return since < 1500;
            Press(kF6);
            out << "saved " << name << ": " << Lua("engine_GetVar('player.vars.homeward')") << "\n";
            Press(kF9);
            next();
            return true;
          case 1:  // the loaded game, a few ticks on
            if (since < 5) return true;
            out << "loaded " << name << ": " << Lua("mission_state()") << "\n";
            if (!r.failed) {  // the game after the kill's save plays on: the next row goes on from it
              ++row;
              step = 0;
              since = 0;
              return true;
            }
            Lua("tostring(destroy('pship'))");
            next();
            return true;
          case 2:  // the loss: its message, then the menu
            if (!Is("fight.over and get_visible('MainMenu') == 1")) return since < 600;
            out << "lost " << name << ": " << Lua("mission_state()") << "\n";
            Lua("tostring(iMenu.NewGame())");
            ++row;
            step = 0;
            since = 0;
            return true;
        }
        return false;
      },
      14000);
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  vltest::ExpectKeysAsTheReadmeSays(text, {"fight", "way home", "console", "paused", "talk", "paused in the talk",
                                           "menu after a win", "loss message", "wreck", "menu after a loss"});
  std::vector<std::string> failed, lost, complete;
  for (const Home& h : kHomes) {
    SCOPED_TRACE(h.name);
    if (h.lost) {
      failed.push_back("pirate");
      lost.push_back("Your ship is lost");
      continue;
    }
    complete.push_back("Mission complete");
    EXPECT_EQ(vltest::Said(text, "docked " + std::string(h.name) + ":"),
              "enemyDown=true homeward=true docked=true talk=true open=dock")
        << text;
  }
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const std::string name = r.name;
    // A save in the kill's tick or after it holds the way home.
    if (r.moment != Moment::Before) {
      EXPECT_EQ(vltest::Said(text, "saved " + name + ":"), "1") << text;
    }
    EXPECT_EQ(vltest::Said(text, "loaded " + name + ":"), r.loaded) << text;
    if (!r.failed) continue;
    failed.push_back(r.failed);
    lost.push_back("Your ship is lost");
    // The objective that was open failed, and no talk of the station keeper
    // stays open over a lost game.
    const std::string state = vltest::Said(text, "lost " + name + ":");
    EXPECT_NE(state, "") << text;
    EXPECT_EQ(state.substr(state.find(" talk=") + 1), "talk=false open=") << text;
  }
  // Each loss, in the rows' order: its objective failed, its message.
  std::vector<std::string> failedSaid, lostSaid, completeSaid;
  for (const std::string& line : vltest::Lines(printed)) {
    if (line.rfind("objective failed: ", 0) == 0) failedSaid.push_back(line.substr(18));
    if (line.rfind("message: Your ship", 0) == 0) lostSaid.push_back(line.substr(9));
    if (line.rfind("message: Mission complete", 0) == 0) completeSaid.push_back(line.substr(9));
  }
  EXPECT_EQ(failedSaid, failed) << printed;
  EXPECT_EQ(lostSaid, lost) << printed;
  EXPECT_EQ(completeSaid, complete) << printed;
}

}  // namespace
