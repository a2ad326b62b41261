// The sample saved, left and continued after a restart, three times the
// game as ./play.sh starts it, on an X server of its own with the mouse and
// the keys from xdotool, in frames of exactly 30 ms; played once for the
// checks below.
//
// First: New game clicked, the flight out until the pirate's rounds have
// taken the shield down and the ship is far from the station, F6, then Esc
// and a click on the menu's Exit.
// Second: Continue clicked in the menu; the player steers with the mouse
// toward the pirate while holding SPACE (the guns aim themselves), the
// pirate destroyed, F6 at once (a save after the kill, the destroyed pirate
// still selected), F9 once the pirate is gone from the game, the autopilot
// home, the keeper answered with the number keys until the mission is over,
// then Exit.
// Third: Continue with the game saved after the kill: the pirate the new
// start made is gone at once and so is the saved selection of the destroyed
// one; the autopilot flies home and the mission is won.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

using vltest::PlayedGame;
using vltest::Said;
using vltest::Shot;

using vltest::Lua;
using vltest::Is;

// What the player's steps read of the game, as Lua functions: the turn (to
// the left, radians) and the climb that would point the ship's nose at an
// object, and the game's state in one line: the shield's share, the armour,
// the hull, whether the pirate flies, the selection ("-" for none) and
// whether the autopilot flies the ship home.
const char* kReadings = R"lua(
local function numbers(hex)
  local t = {}
  for v in string.gmatch(engine_GetStringPhParams(hex), '%S+') do t[#t + 1] = tonumber(v) end
  return t
end
function courseTo(id)
  local p, q = numbers(engine_GetVar('obj.pship.hex')), numbers(engine_GetVar('obj.' .. id .. '.hex'))
  local d, f = { q[1] - p[1], q[2] - p[2], q[3] - p[3] }, { p[4], p[5], p[6] }
  local function elevation(v) return math.atan2(v[3], math.sqrt(v[1] ^ 2 + v[2] ^ 2)) end
  local turn = math.atan2(f[1] * d[2] - f[2] * d[1], f[1] * d[1] + f[2] * d[2])
  return string.format('%.3f %.3f', turn, elevation(d) - elevation(f))
end
function state()
  local function n(path) return tonumber(engine_GetVar(path)) or -1 end
  local hex = engine_IsVar('obj.enemy') == 1 and engine_GetVar('obj.enemy.hex') or ''
  local pirate = hex ~= '' and hex ~= '0' and tonumber(engine_GetVar('obj.enemy.isDestroyed')) ~= 1
  local selected = engine_GetVar('player.selected')
  return string.format('%.3f %g %g %s %s %s', n('obj.pship.param.shield.cur') / n('obj.pship.param.shield.max'),
    n('obj.pship.param.armor.cur'), n('obj.pship.param.durability.cur'), tostring(pirate),
    selected == '' and '-' or selected, tostring(fight.homeward))
end
)lua";

// The shield row's bar of the status panel (824 + 34, 16 + 14, 96 x 8): the
// share of it that is filled. The filled part is drawn in the row's colour,
// amber or red (strong colours), the empty part in white over the panel.
float ShieldShare(const Shot& shot) {
  const int filled = shot.Count(vltest::Rect{858, 30, 954, 38}, [](const uint8_t* p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100;
  });
  return filled / (96.0f * 8.0f);
}

// The menu's arrow starts over Options (and stands in the middle of the
// screen when the menu comes from the game); relative moves travel half as
// far again in the menu.
constexpr char kOntoContinue[] = "mousemove_relative 0 110";  // 383 -> 548, Continue (530 - 578)
constexpr char kOntoExit[] = "mousemove_relative 0 61";       // 383 -> 474, Exit (450 - 498)

// The menu's Exit, by the mouse, once the menu has come (its buttons slide
// in); true while the player is on the way there. The click ends the game.
bool ExitByTheMenu(vltest::XvfbServer& x, int since) {
  if (since == 40) x.XDoTool(kOntoExit);
  if (since > 40 && since % 30 == 0 && Is("iCursor.y == 383")) x.XDoTool(kOntoExit);
  if (since > 40 && Is("iCursor.y >= 450 and iCursor.y < 498")) x.XDoTool("click 1");
  return since < 300;
}

// Continue in the menu by the mouse and the first frames after it: once the
// heads-up display shows, a screenshot and the line "<word> <frames since
// the click> <shield share on screen> <title card shown> <New objective lit>
// <state>". Answers true once the line is written.
struct Continuing {
  int clickedAt = -1;
  bool Step(vltest::XvfbServer& x, const vltest::TempDir& dir, const char* word, int frame, int since,
            std::ostream& out) {
    if (clickedAt < 0) {
      if (since == 1) x.XDoTool(kOntoContinue);
      if (since % 30 == 0 && Is("iCursor.y == 383")) x.XDoTool(kOntoContinue);
      if (!Is("iCursor.y >= 530 and iCursor.y < 578")) return false;
      out << word << "-menu " << Lua("get_visible('ContinueButton') .. ' ' .. tostring(game.saveId)") << "\n";
      x.XDoTool("click 1");
      clickedAt = frame;
      return false;
    }
    if (!Is("get_visible('Hud') == 1")) return false;
    Shot shot;
    if (!x.Screenshot(dir.File(std::string(word) + ".ppm"), shot)) out << "failed " << word << " screenshot\n";
    out << word << " " << frame - clickedAt << " " << ShieldShare(shot) << " "
        << Lua("get_visible('MissionTitle') .. ' ' .. get_visible('itNewMission')") << " " << Lua("state()") << "\n";
    return true;
  }
};

// The keeper answered with the number keys, one a second, until the
// mission is over; true while it goes on.
bool AnswerTheKeeper(vltest::XvfbServer& x, int since) {
  if (Is("fight.over")) return false;
  if (since % 33 == 0 && Is("iDialog.open")) x.XDoTool("key 1");
  return true;
}

// The error log's lines so far, told as "<word> <lines>".
void TellErrors(PlayedGame& game, const char* word) {
  const std::string errors = game.dir.Read("logs/errlog.txt");
  game.text += std::string(word) + " " + std::to_string(std::count(errors.begin(), errors.end(), '\n')) + "\n" +
               errors;
}

void PlaySavedAndContinued(PlayedGame& game) {
  vltest::XvfbServer x;
  const vltest::TempDir& dir = game.dir;
  if (!vltest::PlayersCopy(x, dir, "sample-continued")) return;

  // First: New game, flown out until the shield is down by a tenth, F6, Exit.
  vltest::AfterPlayersTicks(dir, "", std::string(kReadings) + vltest::PrintTo("printed1.txt"));
  enum class First { Menu, Pointing, Flying, Saving, Leaving } first = First::Menu;
  int since = 0;
  game.text += vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    vltest::TakeWindowEvents();
    auto next = [&](First s) { first = s, since = 0; };
    switch (first) {
      case First::Menu:
        if (frame < 100) return true;
        x.XDoTool(vltest::kOntoNewGame);
        next(First::Pointing);
        return true;
      case First::Pointing:
        if (!vltest::PointedAtNewGame(x, since)) return since < 200;
        x.XDoTool("click 1");
        next(First::Flying);
        return true;
      case First::Flying:
        if (!Is("fight.started and tonumber(engine_GetVar('obj.pship.param.shield.cur')) < "
                "0.9 * tonumber(engine_GetVar('obj.pship.param.shield.max')) and "
                "engine_PhRange(obj.pship.hex, obj.station.hex) > 800"))
          return since < 3000;
        x.XDoTool("key F6");
        next(First::Saving);
        return true;
      case First::Saving:
        if (!Is("game.saveId ~= nil")) return since < 100;
        out << "saved " << Lua("state()") << "\n";
        x.XDoTool("key Escape");
        next(First::Leaving);
        return true;
      case First::Leaving:
        return ExitByTheMenu(x, since);
    }
    return false;
  }, 4000);
  TellErrors(game, "first-errors");

  // Second: Continue, the pirate hunted with the mouse and the guns, F6
  // after the kill, home, the keeper, Exit.
  vltest::AfterPlayersTicks(dir, "", std::string(kReadings) + vltest::PrintTo("printed2.txt"));
  enum class Second { Menu, Continuing, Hunting, Saving, Loading, Reloaded, Homeward, Keeper, Leaving } second = Second::Menu;
  Continuing continuing;
  int moves = 0;
  since = 0;
  game.text += vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    vltest::TakeWindowEvents();
    auto next = [&](Second s) { second = s, since = 0; };
    switch (second) {
      case Second::Menu:
        if (frame < 100) return true;
        next(Second::Continuing);
        return true;
      case Second::Continuing:
        if (!continuing.Step(x, dir, "continued", frame, since, out)) return since < 300;
        out << "course " << Lua("courseTo('enemy')") << "\n";
        x.XDoTool("keydown space");
        next(Second::Hunting);
        return true;
      case Second::Hunting: {
        // The nose turned toward the pirate's marker, a move of the mouse
        // every third frame.
        if (Is("fight.enemyDown")) {
          x.XDoTool("keyup space");
          out << "downed " << frame << " " << moves << " " << Lua("engine_GetVar('player.statistics.shotCounter')")
              << " " << Lua("math.floor(engine_PhRange(obj.pship.hex, obj.station.hex))") << "\n";
          x.XDoTool("key F6");
          next(Second::Saving);
          return true;
        }
        if (since % 3 == 0 && Is("engine_IsVar('obj.enemy') == 1")) {
          std::istringstream course(Lua("courseTo('enemy')"));
          float turn = 0, climb = 0;
          course >> turn >> climb;
          const int dx = static_cast<int>(std::lround(std::clamp(-turn * 40.0f, -25.0f, 25.0f)));
          const int dy = static_cast<int>(std::lround(std::clamp(-climb * 40.0f, -25.0f, 25.0f)));
          if (dx || dy) {
            x.XDoTool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
            ++moves;
          }
          if (since == 45) out << "steered " << moves << " " << Lua("courseTo('enemy')") << "\n";
        }
        return since < 3000;
      }
      case Second::Saving:
        // F6 keeps the one quick save: save_0 is written again.
        if (dir.Read("printed2.txt").find("saved: save_0") == std::string::npos) return since < 100;
        out << "saved-after-kill " << Lua("state()") << " " << Lua("game.saveId") << "\n";
        next(Second::Loading);
        return true;
      case Second::Loading:
        // The pirate's wreck stays; the pirate itself goes half a second
        // after its end. Then F9: the saved selection names an object that
        // is gone for good.
        if (!Is("engine_IsVar('obj.enemy') ~= 1")) return since < 300;
        x.XDoTool("key F9");
        next(Second::Reloaded);
        return true;
      case Second::Reloaded:
        if (since < 5) return true;
        out << "reloaded " << Lua("state()") << "\n";
        next(Second::Homeward);
        return true;
      case Second::Homeward:
        // The autopilot, two minutes at the most.
        if (since == 30) out << "autopilot " << Lua("get_visible('itAutopilot') .. ' ' .. state()") << "\n";
        if (!Is("iDialog.open")) return since < 4000;
        out << "home " << since << "\n";
        next(Second::Keeper);
        return true;
      case Second::Keeper:
        if (AnswerTheKeeper(x, since)) return since < 1000;
        out << "won " << Lua("get_visible('MainMenu')") << "\n";
        next(Second::Leaving);
        return true;
      case Second::Leaving:
        return ExitByTheMenu(x, since);
    }
    return false;
  }, 9000);
  TellErrors(game, "second-errors");

  // Third: Continue with the game saved after the kill; the autopilot home.
  vltest::AfterPlayersTicks(dir, "", std::string(kReadings) + vltest::PrintTo("printed3.txt"));
  enum class Third { Menu, Continuing, Homeward, Keeper } third = Third::Menu;
  Continuing again;
  since = 0;
  game.text += vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    vltest::TakeWindowEvents();
    auto next = [&](Third s) { third = s, since = 0; };
    switch (third) {
      case Third::Menu:
        if (frame < 100) return true;
        next(Third::Continuing);
        return true;
      case Third::Continuing:
        if (!again.Step(x, dir, "recontinued", frame, since, out)) return since < 300;
        next(Third::Homeward);
        return true;
      case Third::Homeward:
        if (since == 30) out << "later " << Lua("get_visible('itAutopilot') .. ' ' .. state()") << "\n";
        if (!Is("iDialog.open")) return since < 4000;
        out << "home-again " << since << "\n";
        next(Third::Keeper);
        return true;
      case Third::Keeper:
        if (AnswerTheKeeper(x, since)) return since < 1000;
        out << "won-again " << Lua("get_visible('MainMenu')") << "\n";
        return false;
    }
    return false;
  }, 6000);
  TellErrors(game, "third-errors");
}

const PlayedGame& SavedAndContinued() { return vltest::PlayedOnce(PlaySavedAndContinued); }

// The numbers of a line the steps wrote.
std::istringstream Line(const PlayedGame& game, const char* word) { return std::istringstream(Said(game.text, word)); }

// The state() line: shield share, armour, hull, pirate flying, selection, homeward.
struct State {
  float shield = -1, armor = -1, hull = -1;
  std::string pirate, selected, homeward;
};
State ReadState(std::istream& in) {
  State s;
  in >> s.shield >> s.armor >> s.hull >> s.pirate >> s.selected >> s.homeward;
  return s;
}

TEST(SampleContinuedGame, ContinueAfterARestartShowsTheSavedGaugesInItsFirstFramesWithoutTheOpening) {
  const PlayedGame& game = SavedAndContinued();
  EXPECT_EQ(game.failure, "") << game.text;
  for (auto [savedWord, continuedWord] : {std::pair{"saved", "continued"}, std::pair{"saved-after-kill", "recontinued"}}) {
    ASSERT_NE(Said(game.text, savedWord), "") << savedWord << "\n" << game.text;
    ASSERT_NE(Said(game.text, continuedWord), "") << continuedWord << "\n" << game.text;
    std::istringstream savedLine = Line(game, savedWord), line = Line(game, continuedWord);
    const State saved = ReadState(savedLine);
    int frames = 0, title = -1, newObjective = -1;
    float onScreen = 0;
    line >> frames >> onScreen >> title >> newObjective;
    const State loaded = ReadState(line);
    // The saved shield was down: the full gauges of a new start differ.
    EXPECT_LT(saved.shield, 0.9f) << game.text;
    // The heads-up display comes within half a second of the click, with the
    // saved game in it: the shield bar as saved (a new start shows it full),
    // no title card, no "New objective".
    EXPECT_LE(frames, 15) << continuedWord << "\n" << game.text;
    EXPECT_NEAR(onScreen, saved.shield, 0.08f) << continuedWord << "\n" << game.text;
    EXPECT_NEAR(loaded.shield, saved.shield, 0.03f) << continuedWord << "\n" << game.text;
    EXPECT_EQ(loaded.armor, saved.armor) << continuedWord << "\n" << game.text;
    EXPECT_EQ(loaded.hull, saved.hull) << continuedWord << "\n" << game.text;
    EXPECT_EQ(title, 0) << continuedWord << "\n" << game.text;
    EXPECT_EQ(newObjective, 0) << continuedWord << "\n" << game.text;
  }
  // The menu offered the save the first run made, then the one after the kill.
  EXPECT_EQ(Said(game.text, "continued-menu"), "1 save_0") << game.text;
  EXPECT_EQ(Said(game.text, "recontinued-menu"), "1 save_0") << game.text;
}

TEST(SampleContinuedGame, AfterContinueTheMouseSteersTheGunsKillThePirateAndAfterF6AndF9TheAutopilotBringsTheShipHome) {
  const PlayedGame& game = SavedAndContinued();
  EXPECT_EQ(game.failure, "") << game.text;
  for (const char* word : {"course", "steered", "downed", "reloaded", "autopilot", "home", "won"})
    ASSERT_NE(Said(game.text, word), "") << word << "\n" << game.text << game.dir.Read("printed2.txt");
  // Steered: many moves of the mouse, the nose brought toward the pirate.
  std::istringstream start = Line(game, "course"), steered = Line(game, "steered");
  float turnAtStart = 0, climbAtStart = 0, turnSteered = 0, climbSteered = 0;
  int moves = 0;
  start >> turnAtStart >> climbAtStart;
  steered >> moves >> turnSteered >> climbSteered;
  EXPECT_GT(moves, 10) << game.text;
  EXPECT_LT(std::hypot(turnSteered, climbSteered), std::max(0.3f, std::hypot(turnAtStart, climbAtStart))) << game.text;
  // Killed by the player's guns (their shots counted), then home under the
  // autopilot: its lamp lit, the pirate gone, well within the two minutes.
  std::istringstream downed = Line(game, "downed");
  int frame = 0, shots = 0, range = 0;
  downed >> frame >> moves >> shots >> range;
  EXPECT_GT(shots, 0) << game.text;
  // Out of the station's reach (300): the autopilot has to fly the ship home.
  EXPECT_GT(range, 450) << game.text;
  std::istringstream autopilot = Line(game, "autopilot");
  int lamp = 0;
  autopilot >> lamp;
  const State flying = ReadState(autopilot);
  EXPECT_EQ(lamp, 1) << game.text;
  EXPECT_EQ(flying.pirate, "false") << game.text;
  EXPECT_EQ(flying.homeward, "true") << game.text;
  EXPECT_GT(std::stoi(Said(game.text, "home")), 30) << game.text;
  EXPECT_EQ(Said(game.text, "won"), "1") << game.text;
  // Loaded after the pirate had gone: its selection dropped (no report of a
  // link to it), the autopilot on its way.
  std::istringstream reloaded = Line(game, "reloaded");
  const State loaded = ReadState(reloaded);
  EXPECT_EQ(loaded.pirate, "false") << game.text;
  EXPECT_EQ(loaded.selected, "-") << game.text;
  EXPECT_EQ(loaded.homeward, "true") << game.text;
  const std::string printed = game.dir.Read("printed2.txt");
  std::size_t at = 0;
  for (const char* line : {"menu: continue save_0", "loaded: save_0", "fight: the pirate is destroyed",
                           "message: Pirate destroyed: autopilot to the station", "saved: save_0", "enemy deleted",
                           "loaded: save_0", "fight: the ship is home", "mission complete"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(Said(game.text, "first-errors"), "0") << game.text;
  EXPECT_EQ(Said(game.text, "second-errors"), "0") << game.text;
}

TEST(SampleContinuedGame, AGameSavedAfterTheKillContinuesWithoutThePirateOrItsSelectionAndTheAutopilotFliesHome) {
  const PlayedGame& game = SavedAndContinued();
  EXPECT_EQ(game.failure, "") << game.text;
  for (const char* word : {"saved-after-kill", "recontinued", "later", "home-again", "won-again"})
    ASSERT_NE(Said(game.text, word), "") << word << "\n" << game.text << game.dir.Read("printed3.txt");
  // Saved with the pirate destroyed and still selected.
  std::istringstream savedLine = Line(game, "saved-after-kill");
  const State saved = ReadState(savedLine);
  EXPECT_EQ(saved.pirate, "false") << game.text;
  EXPECT_EQ(saved.homeward, "true") << game.text;
  // The pirate the new start made flew at the load: it is gone, and the
  // selection of the destroyed one with it; the autopilot flies home.
  std::istringstream continued = Line(game, "recontinued");
  std::string frames, share, title, lamp;
  continued >> frames >> share >> title >> lamp;
  const State loaded = ReadState(continued);
  EXPECT_EQ(loaded.pirate, "false") << game.text;
  EXPECT_EQ(loaded.selected, "-") << game.text;
  EXPECT_EQ(loaded.homeward, "true") << game.text;
  std::istringstream later = Line(game, "later");
  int autopilot = 0;
  later >> autopilot;
  const State flying = ReadState(later);
  EXPECT_EQ(autopilot, 1) << game.text;
  EXPECT_EQ(flying.pirate, "false") << game.text;
  EXPECT_EQ(flying.selected, "-") << game.text;
  EXPECT_GT(std::stoi(Said(game.text, "home-again")), 30) << game.text;
  EXPECT_EQ(Said(game.text, "won-again"), "1") << game.text;
  // No report: no link to an object that is gone.
  EXPECT_EQ(Said(game.text, "third-errors"), "0") << game.text;
  const std::string printed = game.dir.Read("printed3.txt");
  EXPECT_EQ(printed.find("saves: enemy back"), std::string::npos) << printed;
  EXPECT_NE(printed.find("fight: the ship is home"), std::string::npos) << printed;
}

}  // namespace
