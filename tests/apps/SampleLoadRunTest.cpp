// The player's saved games through the sample as ./play.sh starts it (New
// game clicked in the menu, the keys pressed on the desktop, frames of
// exactly 30 ms): F9 brings back what changed since F6; a game saved before
// the player quit goes on after a restart through the menu's Continue; and
// New game after the mission's end flies it again in the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"
#include "apps/SampleKeys.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_Lists.h"
#include "ui/IE_desktop.h"

namespace {

using vltest::kF6;
using vltest::kF9;
constexpr int kEsc = 1, kTwo = 3, kR = 19, kSpace = 57;

using vltest::Lua;
using vltest::Is;
using vltest::Press;

// The state() line of the sample's readers (vltest::kSampleReaders), parsed.
struct LoadState {
  std::string gauges, guns, rockets, pirate, selected;
  double x = 0, y = 0, z = 0;
};
LoadState Parse(const std::string& line) {
  std::istringstream in(line);
  std::string shield, armor, hull, gun, ion, rocket;
  LoadState s;
  in >> shield >> armor >> hull >> gun >> ion >> rocket >> s.rockets >> s.x >> s.y >> s.z >> s.pirate >> s.selected;
  s.gauges = shield + " " + armor + " " + hull;
  s.guns = gun + " " + ion + " " + rocket;
  return s;
}
double Apart(const LoadState& a, const LoadState& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The lines the child wrote: the rest of the first one that starts with the word.
using vltest::Said;

// The lines must come in this order in the text.
void InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
  }
}

// The player wins the fight: fire held (once, until the pirate is gone),
// then the station keeper answered until the mission ends. True once it has
// ended.
bool PlayToTheEnd(bool& firing) {
  if (Is("fight.over")) return true;
  if (!firing && Is("fight.started and not fight.enemyDown")) {
    firing = true;
    Lua("tostring(engine_Serv('GUNS', 'SHOOTON'))");
  }
  if (Is("iDialog.open")) Lua("tostring(iDialog.Choose(1))");
  return false;
}

// The objectives the game gives beside the mission's own, in the order given
// (not their names' order), and the two of them done once the game is saved.
constexpr const char* kGiven[] = {"hold", "escort", "scan", "beacon", "relay", "mine", "cargo", "flare"};
constexpr const char* kDoneAfterSave[] = {"escort", "beacon"};
// A done objective's row has gone from the line, and its place come free,
// after this many frames: its flash and a little more (3250 ms) in the
// game's time, which the sample's tick gets in steps of four frames.
constexpr int kDoneRowGoneFrames = 150;

// The ids of the objectives line's rows, top to bottom, each after a space.
std::string MissionRows() {
  uint8_t fault = 0;
  auto* list = Desktop() ? dynamic_cast<TListNode*>(Desktop()->GetChild(fault, "MissionList", false)) : nullptr;
  std::string ids;
  if (list)
    for (TImageNode* row : list->Rows()) ids += " " + row->Name().substr(std::size("mission_") - 1);
  return ids;
}

// The wingman's five commands (F1-F5), in their keys' order: for each, true
// once it was sent (its cool-down is its own maximum, no longer the 1 of a
// list never used), and whether it is ready.
constexpr int kF1 = 59;
const char kCommandsSent[] =
    "(function() local t = {} for _, c in ipairs({'attackMyTarget', 'attackMyAttacker', 'rocketShot', 'guardMe', "
    "'escape'}) do t[#t + 1] = tostring(tonumber(engine_GetVar('player.followers.commandList.' .. c .. "
    "'.timer.max')) > 1) end return table.concat(t, ' ') end)()";
const char kCommandsReady[] =
    "(function() local t = {} for _, c in ipairs({'attackMyTarget', 'attackMyAttacker', 'rocketShot', 'guardMe', "
    "'escape'}) do t[#t + 1] = tostring(engine_Execute('player.followers.commandList.' .. c, 'isReady')) end "
    "return table.concat(t, ' ') end)()";
constexpr char kAllFive[] = "true true true true true";

const std::string kNewGameClicked =
    "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end\n";

// F6 with the pirate alive and the ship out beyond the station, the game
// holding nine objectives (the line shows seven); then the world changes:
// two objectives done (their rows go once their flash is over, and the two
// that waited come in), the other gun row, three rockets spent, the pirate
// destroyed by the player's guns and gone, the ship's gauges lowered, the
// ship far away. F9 brings back each: gauges, gun rows, rockets and place at
// once, the objectives in the order they were given, the pirate (and the
// player's selection of it) a moment later, fighting again; no error; the
// mission plays on to "Mission complete".
TEST(SampleLoadRun, F9BringsBackWhatChangedSinceF6AndTheMissionPlaysOnToItsEnd) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-load");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterPlayersTicks(dir, kNewGameClicked,
                            "local started = false\n" + std::string(vltest::kSampleReaders) + vltest::PrintTo("printed.txt"));
  enum class Step { Flying, Changing, Gone, Loaded, Fighting, Playing };
  Step step = Step::Flying;
  int since = 0, strikes = 0, doneAt = -1, loadedAt = -1;
  bool firing = false;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    auto next = [&](Step s) {
      step = s;
      since = 0;
    };
    // The objectives line once the done rows' time is over, as the game's
    // own tick has run it: after the two done, and after the load (the
    // pirate's row, done before it, gone).
    if (doneAt >= 0 && frame == doneAt + kDoneRowGoneFrames)
      out << "rows-after-done" << MissionRows() << " " << Lua("tostring(fight.enemyDown)") << "\n";
    if (loadedAt >= 0 && frame == loadedAt + kDoneRowGoneFrames) out << "rows-loaded" << MissionRows() << "\n";
    // Just after the load: the pirate's row done before it, still flashing
    // then, has gone with the game left behind.
    if (loadedAt >= 0 && frame == loadedAt + 12) out << "rows-just-loaded" << MissionRows() << "\n";
    switch (step) {
      case Step::Flying:
        if (!Is("intro.done and fight.started and engine_PhRange(obj.pship.hex, obj.station.hex) > 450")) return frame < 1500;
        for (const char* id : kGiven)
          Lua(std::string("tostring(engine_Execute('player.objectives', 'add', '") + id + "', 'Objective " + id +
              "'))");
        out << "rows-given" << MissionRows() << "\n";
        Press(kF6);
        out << "saved " << Lua("state()") << "\n";
        for (const char* id : kDoneAfterSave)
          Lua(std::string("tostring(engine_Execute('player.objectives', 'done', '") + id + "'))");
        doneAt = frame;
        next(Step::Changing);
        return true;
      case Step::Changing:
        if (since == 1) Press(kTwo);
        if (since == 1 || since == 20 || since == 40) Press(kR);
        if (since < 60) return true;
        // The player's guns destroy the pirate (SPACE held until it is down).
        if (!Is("fight.enemyDown")) {
          if (!firing) Desktop()->KeyEvent(kSpace, true);
          firing = true;
          return since < 2500;
        }
        Desktop()->KeyEvent(kSpace, false);
        firing = false;
        Lua("tostring(engine_SetVar('obj.pship.param.shield.cur', '5'))");
        Lua("tostring(engine_SetVar('obj.pship.param.armor.cur', '7'))");
        Lua("tostring(engine_SetVar('obj.pship.param.durability.cur', '9'))");
        Lua("tostring(engine_SetStringPhParams(engine_GetVar('obj.pship.hex'), '40000 -3000 9000 1 0 0 0 1 0 0 0 1 0 0 0'))");
        next(Step::Gone);
        return true;
      case Step::Gone:
        if (!Is("engine_IsVar('obj.enemy') ~= 1")) return since < 600;
        out << "changed " << Lua("state()") << "\n";
        Press(kF9);
        loadedAt = frame;
        out << "loaded " << Lua("state()") << "\n";
        next(Step::Loaded);
        return true;
      case Step::Loaded:
        // The guns at the next of the sample's ticks, the pirate once it is
        // in the world again.
        if (since < 12) return true;
        out << "later " << Lua("state()") << "\n";
        strikes = std::stoi(Lua("tostring(fight.strikes.enemy or 0)"));
        next(Step::Fighting);
        return true;
      case Step::Fighting:
        // The pirate fights: its hits reach the player's ship again (before
        // the player fires back).
        if (std::stoi(Lua("tostring(fight.strikes.enemy or 0)")) <= strikes) return since < 1500;
        out << "fights " << Lua("engine_GetVar('obj.enemy.slots.nose.item')") << "\n";
        next(Step::Playing);
        return true;
      case Step::Playing:
        if (!PlayToTheEnd(firing)) return since < 2500;
        out << "over " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('NewGameButton')") << "\n";
        return false;
    }
    return false;
  }, 6000);
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  for (const char* word :
       {"saved", "changed", "loaded", "later", "fights", "over", "rows-given", "rows-after-done", "rows-just-loaded", "rows-loaded"})
    ASSERT_NE(Said(text, word), "") << word << "\n" << text << "\n" << printed.substr(printed.size() - std::min<size_t>(printed.size(), 3000));
  const LoadState saved = Parse(Said(text, "saved")), changed = Parse(Said(text, "changed")), loaded = Parse(Said(text, "loaded")), later = Parse(Said(text, "later"));
  // Saved: the pirate flying and selected, the laser's row alone, rockets full.
  EXPECT_EQ(saved.pirate, "true") << text;
  EXPECT_EQ(saved.selected, "enemy") << text;
  EXPECT_EQ(saved.guns, "1 0 0") << text;
  // Each change took hold.
  EXPECT_NE(changed.gauges, saved.gauges) << text;
  EXPECT_EQ(changed.guns, "0 1 0") << text;
  EXPECT_LT(std::stod(changed.rockets), std::stod(saved.rockets)) << text;
  EXPECT_GT(Apart(changed, saved), 30000) << text;
  EXPECT_EQ(changed.pirate, "false") << text;
  // At once: the gauges, the rockets and the place as saved.
  EXPECT_EQ(loaded.gauges, saved.gauges) << text;
  EXPECT_EQ(loaded.rockets, saved.rockets) << text;
  EXPECT_LT(Apart(loaded, saved), 0.01) << text;
  // A moment later: the saved gun row alone, the pirate back and selected.
  EXPECT_EQ(later.guns, saved.guns) << text;
  EXPECT_EQ(later.pirate, "true") << text;
  EXPECT_EQ(later.selected, "enemy") << text;
  // Nine objectives, seven rows; once the two done rows have gone, the two
  // that waited come in (the pirate still flying); the loaded game's rows
  // in the order given, not in the order the load hands them over.
  EXPECT_EQ(Said(text, "rows-given"), "pirate hold escort scan beacon relay mine") << text;
  EXPECT_EQ(Said(text, "rows-after-done"), "pirate hold scan relay mine cargo flare false") << text;
  EXPECT_EQ(Said(text, "rows-just-loaded"), "pirate hold escort scan beacon relay mine") << text;
  EXPECT_EQ(Said(text, "rows-loaded"), "pirate hold escort scan beacon relay mine") << text;
  // Fighting with its gun.
  EXPECT_EQ(Said(text, "fights"), "enemy_gun") << text;
  // The mission's end: the menu, New game there.
  EXPECT_EQ(Said(text, "over"), "1 1") << text;
  InOrder(printed, {"message: Game saved", "fight: the pirate is destroyed", "saved scene: home", "loaded: save_0",
                    "message: Game loaded", "saves: enemy back", "saves: guns pship_gun", "fight: the pirate is destroyed",
                    "mission complete", "message: Mission complete"});
  EXPECT_EQ(printed.find("struck by pship"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("load failed"), std::string::npos) << printed;
}

// SPACE held down from before F6 (the pirate alive) to the end of the fight:
// the player's guns destroy the pirate (the kill makes an entry in the
// player's statistics that the save does not hold), F9 comes at once (its
// wreck still there) and SPACE stays held across the load, the wreck's going
// and the pirate's return. The load drops the kill's entry and brings the
// pirate back with the saved gauges; the held fire goes on after the save,
// and after the load from the loaded ship's guns at the pirate brought back:
// the shot counter the load set back climbs again and the player's guns
// destroy it; the mission is won. No error line, no failed load.
TEST(SampleLoadRun, SpaceHeldThroughTheKillAndAnF9BeforeTheWreckHasGoneDestroysThePirateItBringsBack) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-held");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterPlayersTicks(dir, kNewGameClicked,
                            "local started = false\n" + std::string(vltest::kSampleReaders) + vltest::PrintTo("printed.txt"));
  enum class Step { Flying, Killing, Loaded, Back, Playing };
  Step step = Step::Flying;
  int since = 0;
  const std::string shots = "engine_GetVar('player.statistics.shotCounter')";
  const std::string kills = "engine_GetTable('player.statistics.destroyedEnemyes')";
  const std::string wreck = "engine_IsVar('obj.enemy') .. ' ' .. engine_GetVar('obj.enemy.isDestroyed')";
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    auto next = [&](Step s) {
      step = s;
      since = 0;
    };
    switch (step) {
      case Step::Flying:
        if (!Is("intro.done and fight.started and engine_PhRange(obj.pship.hex, obj.station.hex) > 450")) return frame < 1500;
        Desktop()->KeyEvent(kSpace, true);
        Press(kF6);
        out << "saved " << Lua("state()") << "\n";
        out << "kills " << (Lua(kills).find("c_") != std::string::npos) << "\n";
        next(Step::Killing);
        return true;
      case Step::Killing:
        // The fire goes on after the save.
        if (since == 300) out << "firing " << Lua(shots) << "\n";
        if (!Is("fight.enemyDown")) return since < 2500;
        out << "killed " << Lua(shots) << " " << Lua(wreck) << "\n";
        out << "kill-entry " << (Lua(kills).find("c_") != std::string::npos) << "\n";
        Press(kF9);
        out << "loaded " << Lua(shots) << " " << Lua("state()") << "\n";
        next(Step::Loaded);
        return true;
      case Step::Loaded:
        if (Parse(Lua("state()")).pirate != "true") return since < 900;
        out << "back " << Lua(shots) << " " << (Lua(kills).find("c_") != std::string::npos) << "\n";
        out << "later " << Lua("state()") << "\n";
        next(Step::Back);
        return true;
      case Step::Back:
        if (!Is("fight.enemyDown")) return since < 2500;
        out << "downed " << Lua(shots) << " " << (Lua(kills).find("c_") != std::string::npos) << "\n";
        Desktop()->KeyEvent(kSpace, false);
        next(Step::Playing);
        return true;
      case Step::Playing:
        if (Is("fight.over")) {
          out << "over " << Lua("get_visible('MainMenu')") << "\n";
          return false;
        }
        if (Is("iDialog.open")) Lua("tostring(iDialog.Choose(1))");
        return since < 3000;
    }
    return false;
  }, 8000);
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  for (const char* word : {"saved", "kills", "firing", "killed", "kill-entry", "loaded", "back", "later", "downed", "over"})
    ASSERT_NE(Said(text, word), "") << word << "\n" << text << "\n" << printed.substr(printed.size() - std::min<size_t>(printed.size(), 3000));
  auto count = [&](const char* word) { return std::stoi(Said(text, word)); };
  // The save holds no kill; the player's guns made one; the load dropped it
  // and brought the pirate back with the gauges as saved.
  EXPECT_EQ(Said(text, "kills"), "0") << text;
  EXPECT_EQ(Said(text, "kill-entry"), "1") << text;
  const LoadState saved = Parse(Said(text, "saved")), later = Parse(Said(text, "later"));
  EXPECT_EQ(saved.pirate, "true") << text;
  EXPECT_EQ(later.pirate, "true") << text;
  EXPECT_EQ(later.gauges, saved.gauges) << text;
  // Shots in the ten seconds after the save; the pirate's wreck there at F9.
  EXPECT_GT(count("firing"), 0) << text;
  EXPECT_EQ(Said(text, "killed").substr(Said(text, "killed").find(' ') + 1), "1 1") << text;
  // The load set the counter back and dropped the kill; the held fire's
  // shots after it destroyed the pirate brought back.
  EXPECT_LT(count("loaded"), count("killed")) << text;
  EXPECT_EQ(Said(text, "back").substr(Said(text, "back").find(' ') + 1), "0") << text;
  EXPECT_GT(count("downed"), count("loaded")) << text;
  EXPECT_EQ(Said(text, "downed").substr(Said(text, "downed").find(' ') + 1), "1") << text;
  EXPECT_EQ(Said(text, "over"), "1") << text;
  InOrder(printed, {"message: Game saved", "fight: the pirate is destroyed", "loaded: save_0", "message: Game loaded",
                    "saves: enemy back", "fight: the pirate is destroyed", "mission complete",
                    "message: Mission complete"});
  EXPECT_EQ(printed.find("load failed"), std::string::npos) << printed;
}

// F6 on the way home (the pirate destroyed by the guns, the autopilot
// flying the ship to the station, some ten seconds out), and the save loaded on each way a player
// comes to it, each from where the one before left the game: F9 on the way
// home; after "Mission complete", the intro clip played from the menu (the
// message gone with the menu), then Continue, the ship docked and F9 (its
// "Game loaded" gone with the game when Esc brings the pause menu); Continue,
// the ship docked and lost there, then Continue from the menu of the loss.
// Each load flies the ship home, where the keeper's talk ends the mission.
// In the fight the player gives the wingman each of its five commands
// (F1-F5) once, and saves once all five are ready again.
// Then Exit; started again, the menu offers the saved game (the engine
// names it at start-up), and Continue goes on with it: the ship where it was
// saved, with its gauges, rockets and guns and the wingman's five commands
// ready at once, flown home, where the keeper's
// talk ends the mission. Then New game flies it again in the same run: the
// ship back at the start of the fight at the mission's speed (not held where
// the autopilot stopped it at the station), the pirate back and fighting,
// and the mission won again. During the intro clip, in the menu that offers
// the saved game and while Continue loads it, the keys of the README's table
// and the mouse buttons act only where the README says (apps/SampleKeys.h).
TEST(SampleLoadRun, AWayHomeSaveLoadedBeforeOrAfterDockingAfterALossOrAfterARestartDocksAndEndsTheMission) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-continue");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterPlayersTicks(dir, kNewGameClicked,
                            "local started = false\n" + std::string(vltest::kSampleReaders) + vltest::PrintTo("printed.txt"));
  // What comes before a load, from where the way before left the game.
  enum class Act { Fly, Continue, Dock, Lose };
  enum class Load { F9, Continue };
  struct Way {
    const char* name;
    std::vector<Act> before;
    Load load;
  };
  const Way ways[] = {
      {"before-docking", {Act::Fly}, Load::F9},
      {"after-docking", {Act::Continue, Act::Dock}, Load::F9},
      {"after-a-loss", {Act::Continue, Act::Dock, Act::Lose}, Load::Continue},
  };
  enum class Stage { Fight, Before, Loaded, Paused, Docking, Ending, Clip, Exit };
  Stage stage = Stage::Fight;
  size_t way = 0, act = 0;
  int waited = 0;
  bool shooting = false;
  // The fight's flags, and the ship's range from the station and its speed
  // while it flies.
  const std::string where = "tostring(fight.homeward) .. ' ' .. tostring(fight.docked) .. ' ' .. tostring(fight.over) .. ' ' .. "
                            "(fight.lostAt and 'lost' or math.floor(engine_PhRange(obj.pship.hex, obj.station.hex)) .. ' ' .. "
                            "shipSpeed())";
  const std::string first = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++waited;
    auto next = [&](Stage s) {
      stage = s;
      waited = 0;
    };
    const Way& w = ways[std::min(way, std::size(ways) - 1)];
    const std::string name = w.name;
    // A step that waits goes on for the frames given; then "stuck" and where the game is.
    auto waiting = [&](int frames) {
      if (waited < frames) return true;
      out << "stuck " << name << " " << act << " " << Lua(where) << " " << Lua("getfast_text(get_hex('GameMessage'))") << "\n";
      return false;
    };
    switch (stage) {
      case Stage::Fight:
        if (!shooting && Is("intro.done and fight.started")) {
          shooting = true;
          Lua("tostring(engine_Serv('GUNS', 'SHOOTON'))");
        }
        // Each command not sent yet, its key pressed now and then while
        // the fight goes on.
        if (Is("fight.started and not fight.enemyDown") && frame % 15 == 0) {
          std::istringstream sent(Lua(kCommandsSent));
          std::string word;
          for (int k = 0; k < 5 && sent >> word; ++k)
            if (word != "true") Press(kF1 + k);
        }
        // F6 on the way home, some ten seconds out, the five commands ready.
        if (!Is("fight.homeward and not fight.docked and engine_PhRange(obj.pship.hex, obj.station.hex) < 1500") ||
            Lua(kCommandsReady) != kAllFive)
          return frame < 6000;
        Press(kF6);
        out << "saved " << Lua("state()") << "\n";
        out << "commands sent " << Lua(kCommandsSent) << "\n";
        next(Stage::Before);
        return true;
      case Stage::Before: {
        if (act == w.before.size()) {
          if (w.load == Load::F9) {
            Press(kF9);
          } else {
            Lua("tostring(run('ContinueButton::ONMOUSECLICK'))");
          }
          out << name << "-load " << Lua(where) << "\n";
          next(Stage::Loaded);
          return true;
        }
        bool done = false;
        switch (w.before[act]) {
          case Act::Fly:
            // Two seconds on the way home.
            done = waited >= 60;
            break;
          case Act::Continue:
            if (waited == 1) Lua("tostring(run('ContinueButton::ONMOUSECLICK'))");
            done = Is("iMenu.inGame and saves.continuing == nil and fight.homeward and not fight.over");
            break;
          case Act::Dock:
            done = Is("fight.docked and iDialog.open");
            break;
          case Act::Lose:
            if (waited == 1) Lua("tostring(destroy('pship'))");
            done = Is("fight.over and fight.lostAt ~= nil and get_visible('MainMenu') == 1");
            break;
        }
        if (!done) return waiting(1500);
        ++act;
        waited = 0;
        return true;
      }
      case Stage::Loaded:
        // The load is taken at once (F9) or at the next ticks (Continue).
        if (!Is("getfast_text(get_hex('GameMessage')) == 'Game loaded' and get_visible('GameMessage') == 1"))
          return waiting(300);
        if (way == 1) {
          // The pause menu: the message of the game leaves with the game.
          Press(kEsc);
          out << "paused " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('GameMessage')") << "\n";
          next(Stage::Paused);
          return true;
        }
        next(Stage::Docking);
        return true;
      case Stage::Paused:
        // A second on, the message still gone; then back to the game.
        if (waited < 30) return true;
        out << "paused-later " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('GameMessage')") << "\n";
        Press(kEsc);
        next(Stage::Docking);
        return true;
      case Stage::Docking:
        if (!Is("fight.docked")) return waiting(1500);
        out << name << "-docked " << Lua(where) << "\n";
        next(Stage::Ending);
        return true;
      case Stage::Ending:
        if (!Is("fight.over")) {
          if (Is("iDialog.open")) Lua("tostring(iDialog.Choose(1))");
          return waiting(300);
        }
        out << name << "-over "
            << Lua("get_visible('MainMenu') .. ' ' .. get_visible('GameMessage') .. ' ' .. getfast_text(get_hex('GameMessage'))")
            << "\n";
        ++way;
        act = 0;
        next(way == 1 ? Stage::Clip : way == std::size(ways) ? Stage::Exit : Stage::Before);
        return true;
      case Stage::Clip:
        // The intro clip from the menu of the won mission, to its end.
        if (waited == 1) {
          Lua("tostring(iCinema.PlayIntro())");
          out << "clip " << Lua("tostring(iCinema.playing) .. ' ' .. get_visible('GameMessage')") << "\n";
        }
        // A second into the clip (of four), the message still gone.
        if (waited == 30) {
          out << "clip-later " << Lua("tostring(iCinema.playing) .. ' ' .. get_visible('GameMessage')") << "\n";
          out << vltest::PressedKeys("intro clip") << "\n";
        }
        if (Is("iCinema.playing")) return waiting(600);
        next(Stage::Before);
        return true;
      case Stage::Exit:
        // The player leaves through the menu's Exit: the game ends here.
        Lua("tostring(iMenu.Exit())");
        return false;
    }
    return false;
  }, 12000);
  const std::string firstPrinted = dir.Read("printed.txt");
  ASSERT_NE(Said(first, "saved"), "") << first << firstPrinted;
  EXPECT_EQ(Parse(Said(first, "saved")).pirate, "false") << first;
  // Each load docks and the keeper's talk ends the mission: the menu, and
  // "Mission complete" over it.
  for (const Way& w : ways) {
    const std::string name = w.name;
    EXPECT_NE(Said(first, name + "-docked"), "") << name << "\n" << first;
    EXPECT_EQ(Said(first, name + "-over"), "1 1 Mission complete") << name << "\n" << first;
  }
  // The messages left with their screens and stay gone: "Mission complete"
  // when the clip came, "Game loaded" when the pause menu came.
  EXPECT_EQ(Said(first, "clip"), "true 0") << first;
  EXPECT_EQ(Said(first, "clip-later"), "true 0") << first;
  vltest::ExpectKeysAsTheReadmeSays(first, {"intro clip"});
  EXPECT_EQ(Said(first, "paused"), "1 0") << first;
  EXPECT_EQ(Said(first, "paused-later"), "1 0") << first;
  InOrder(firstPrinted, {"message: Game saved", "loaded: save_0", "fight: the ship is home", "mission complete",
                         "cinema: the intro starts", "menu: continue save_0", "loaded: save_0", "fight: the ship is home",
                         "loaded: save_0", "fight: the ship is home", "mission complete", "menu: continue save_0",
                         "loaded: save_0", "fight: the ship is home", "mission failed", "menu: continue save_0",
                         "loaded: save_0", "fight: the ship is home", "mission complete", "menu: exit"});
  EXPECT_NE(firstPrinted.find("menu: exit"), std::string::npos) << firstPrinted;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");

  // Started again: the same game folder, a check of its own.
  vltest::AfterPlayersTicks(dir, "",
                            std::string(vltest::kSampleReaders) + vltest::PrintTo("printed2.txt") +
                                "local loadSave = game.loadSave\n"
                                "function game.loadSave(id)\n"
                                "  local loaded = loadSave(id)\n"
                                "  continued = state()\n"
                                "  return loaded\n"
                                "end\n");
  enum class Step { Menu, Continued, FirstWin, NewGame, SecondWin };
  Step step = Step::Menu;
  int since = 0;
  bool firing = false;
  const std::string second = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    auto next = [&](Step s) {
      step = s;
      since = 0;
      firing = false;
    };
    switch (step) {
      case Step::Menu:
        if (frame < 60) return true;
        out << "menu " << Lua("get_visible('ContinueButton') .. ' ' .. tostring(iLoading.args.id)") << "\n";
        out << vltest::PressedKeys("first menu with a save") << "\n";
        Lua("tostring(run('ContinueButton::ONMOUSECLICK'))");
        next(Step::Continued);
        return true;
      case Step::Continued:
        // The menu stays while the saved game loads.
        if (since == 1) out << vltest::PressedKeys("continue loading") << "\n";
        if (!Is("continued ~= nil")) return since < 600;
        out << "continued " << Lua("continued") << "\n";
        out << "commands " << Lua(kCommandsReady) << "\n";
        next(Step::FirstWin);
        return true;
      case Step::FirstWin:
        if (!PlayToTheEnd(firing)) return since < 2500;
        // Options, then Back: New game is there, and flies the mission again.
        Lua("tostring(run('OptionsButton::ONMOUSECLICK'))");
        Lua("tostring(run('OptionsBackButton::ONMOUSECLICK'))");
        out << "won " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('NewGameButton')") << "\n";
        Lua("tostring(run('NewGameButton::ONMOUSECLICK'))");
        next(Step::NewGame);
        return true;
      case Step::NewGame:
        // The ship at the fight's start, the pirate back once it is in the world.
        if (since < 12) return true;
        out << "again " << Lua("state()") << " " << Lua("tostring(fight.over) .. ' ' .. get_visible('MainMenu')") << "\n";
        // "Mission complete", shown as the first win ended (five seconds of
        // fading in, standing and fading out), is gone from the fight flown again.
        out << "message " << Lua("get_visible('GameMessage')") << "\n";
        next(Step::SecondWin);
        return true;
      case Step::SecondWin:
        // Three seconds into the fight flown again, the ship's speed.
        if (since == 100) out << "flying " << Lua("tostring(shipSpeed())") << "\n";
        if (!PlayToTheEnd(firing)) return since < 2500;
        out << "won again " << Lua("get_visible('MainMenu')") << "\n";
        // A game the engine cannot load (there is none of that name):
        // refused, told, and nothing changes.
        out << "before refusal " << Lua("state()") << "\n";
        Lua("tostring(game.loadSave('save_7'))");
        out << "after refusal " << Lua("state()") << "\n";
        return false;
    }
    return false;
  }, 6000);
  const std::string printed = dir.Read("printed2.txt");
  // The refusal is the one line of the error log.
  const std::string errors = dir.Read("logs/errlog.txt");
  EXPECT_NE(errors.find("TPlayer.load error: the save save_7 was not loaded"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(Said(second, "after refusal"), Said(second, "before refusal")) << second;
  for (const char* word : {"menu", "continued", "won", "again"})
    ASSERT_NE(Said(second, word), "") << word << "\n" << second << "\n"
                                      << printed.substr(printed.size() - std::min<size_t>(printed.size(), 3000));
  vltest::ExpectKeysAsTheReadmeSays(second, {"first menu with a save", "continue loading"});
  // The menu offered the game the engine named at start-up.
  EXPECT_EQ(Said(second, "menu"), "1 save_0");
  // Continued as saved: gauges, guns, rockets, place.
  const LoadState before = Parse(Said(first, "saved")), after = Parse(Said(second, "continued"));
  EXPECT_EQ(after.gauges, before.gauges) << first << second;
  EXPECT_EQ(after.guns, before.guns) << first << second;
  EXPECT_EQ(after.rockets, before.rockets) << first << second;
  EXPECT_LT(Apart(after, before), 0.01) << first << second;
  // The wingman's commands, each used in the fight and ready when saved,
  // ready at once.
  EXPECT_EQ(Said(first, "commands sent"), kAllFive) << first;
  EXPECT_EQ(Said(second, "commands"), kAllFive) << second;
  // Won, with New game on the menu; flown again from the start with the
  // ship's gauges and rockets full and the pirate there.
  EXPECT_EQ(Said(second, "won"), "1 1");
  EXPECT_EQ(Said(second, "message"), "0") << second;
  const LoadState again = Parse(Said(second, "again"));
  EXPECT_EQ(again.gauges, "200 100 200") << second;
  EXPECT_EQ(again.rockets, "8") << second;
  EXPECT_EQ(again.pirate, "true") << second;
  // The ship flies the fight at about the mission's speed (the engine's top
  // speed, 120), not held where the autopilot stopped it at the station.
  EXPECT_GE(std::stoi("0" + Said(second, "flying")), 90) << second;
  EXPECT_EQ(Said(second, "won again"), "1");
  InOrder(printed, {"menu: continue save_0", "loaded: save_0", "message: Game loaded", "fight: the ship is home",
                    "mission complete", "menu: options", "menu: new game", "game: the mission again",
                    "objective pirate: Destroy the pirate", "saves: enemy back",
                    "fight: the pirate is destroyed", "mission complete", "load failed: save_7",
                    "message: Load failed"});
}

}  // namespace
