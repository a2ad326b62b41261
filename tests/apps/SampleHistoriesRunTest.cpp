// The sample played through a history of plays in one run, as ./play.sh
// starts it (the built game folder, its settings, no bench: apps/SampleGames.h),
// on an X server of its own with the mouse and the keys from xdotool, in
// frames of exactly 30 ms. The plays follow each other as the table gives
// them: lost and won in several orders, New game and Continue after each, F6,
// the player's own kill and F9. Each fight plays from where the play starts
// until the pirate's first hit; then, to keep the run short, the player's
// ship stops (or, in a row that says so, flies on at full speed) and the
// check keeps the loser's gauges (the player's ship's, or
// the pirate's while SPACE is held) spent down to one point of hull and the
// winner's whole, so that the next hit ends the fight (the other run proofs
// play whole fights). A fight is as whole as the first: the pirate
// closes in and strikes, and at its first hit the target panel shows its
// name and picture, the enemy list its row and the target list its bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"

namespace {

using vltest::Is;
using vltest::Lua;

enum class Start { NewGame, Continue };
enum class End { Loss, Win, KillThenF9 };

struct Play {
  const char* name;
  Start start;
  bool f6;           // F6 once the pirate has struck
  End end;
  bool escInDialog;  // Esc while the station keeper speaks, then the pause menu's first button
  bool atSpeed = false;  // no S: the ship flies on at full speed to the fight's end
};

constexpr Play kHistory[] = {
    {"New game, F6, lost", Start::NewGame, true, End::Loss, false},
    {"New game after a loss, won", Start::NewGame, false, End::Win, false},
    {"New game after a win, lost at full speed", Start::NewGame, false, End::Loss, false, true},
    {"Continue after a loss, won, Esc while the keeper speaks", Start::Continue, false, End::Win, true},
    {"New game after a win, F6, the pirate destroyed by the guns, F9", Start::NewGame, true, End::KillThenF9, false},
};
constexpr int kPlays = sizeof(kHistory) / sizeof(kHistory[0]);

// The check's Lua: a ship's gauges spent (no shield or armour, one point of
// hull) or mended (full; neither for a destroyed ship), and the range from
// the pirate to the player's ship.
constexpr char kSetup[] = R"lua(
function spend(id)
  if engine_IsVar('obj.' .. id) ~= 1 or tonumber(engine_GetVar('obj.' .. id .. '.isDestroyed')) == 1 then return end
  for g, cur in pairs({ shield = '0', armor = '0', durability = '1' }) do
    engine_SetVar('obj.' .. id .. '.param.' .. g .. '.cur', cur)
  end
end
function mend(id)
  if engine_IsVar('obj.' .. id) ~= 1 or tonumber(engine_GetVar('obj.' .. id .. '.isDestroyed')) == 1 then return end
  for _, g in ipairs({ 'shield', 'armor', 'durability' }) do
    local gauge = 'obj.' .. id .. '.param.' .. g
    engine_SetVar(gauge .. '.cur', tostring(tonumber(engine_GetVar(gauge .. '.max'))))
  end
end
function pirateRange()
  return math.floor(engine_PhRange(engine_GetVar('obj.enemy.hex'), engine_GetVar('obj.pship.hex')))
end
)lua";

// The name of the fight in the lines: "fight<play>" from 1, "-f9" after F9.
std::string FightWord(int play, bool afterF9) {
  return "fight" + std::to_string(play + 1) + (afterF9 ? "-f9" : "");
}

// The loss as the player sees it, the frames after it given: as it came, the
// ship's lights around it ("loss<play>-lights", from 1); a second on and
// two and a half, its wreck's plates in the view's middle, where the chase
// view showed the ship, and the lights about the place where the ship was
// ("loss<play>-1s", "loss<play>-2.5s").
void TellTheLoss(vltest::XvfbServer& x, const vltest::TempDir& dir, int play, int after, vltest::Rect& around,
                 std::ostream& out) {
  static constexpr std::pair<int, const char*> kShots[] = {{0, "lights"}, {33, "1s"}, {83, "2.5s"}};
  for (const auto& [frames, name] : kShots) {
    if (after != frames) continue;
    const std::string word = "loss" + std::to_string(play + 1) + "-" + name;
    vltest::Shot shot;
    if (!x.Screenshot(dir.File(word + ".ppm"), shot)) out << "failed " << word << " screenshot\n";
    if (after == 0) {
      around = vltest::Grown(vltest::ShipBox(shot), 50);
      out << word << " " << vltest::LightGlow(shot, around) << "\n";
    } else {
      out << word << " " << vltest::WreckPlates(shot, vltest::Rect{300, 400, 724, 720}) << " "
          << vltest::LightGlow(shot, around) << "\n";
    }
  }
}

void PlayHistory(vltest::PlayedGame& game) {
  vltest::XvfbServer x;
  const vltest::TempDir& dir = game.dir;
  if (!vltest::PlayersCopy(x, dir, "sample-histories", kSetup)) return;
  enum class Step { Starting, Entering, Fighting, Ending, Homeward, Keeper, Paused, Resumed, Over, Reloading, Done };
  vltest::PlayerPath<Step> path{Step::Starting};
  int play = 0, strikes = 0, firstRange = 0, nearest = 0, lostAt = -1;
  vltest::Rect around{0, 0, 0, 0};
  bool afterF9 = false;
  std::string talk;
  vltest::Shot shot;
  auto strikesNow = [] { return std::stoi(Lua("tostring(fight.strikes.enemy or 0)")); };
  game.text = vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    const Play& p = kHistory[play];
    switch (path.step) {
      case Step::Starting: {
        // The menu's New game (its first button) or Continue (under Exit);
        // the first time once the menu has come in.
        const bool continuing = p.start == Start::Continue;
        const vltest::Click c = vltest::ClickMenuButton(x, continuing ? 530 : 290, continuing ? 578 : 338,
                                                        play == 0 ? 100 : 40, since, out);
        if (c != vltest::Click::Clicked) return c == vltest::Click::Pointing;
        out << "play " << play + 1 << " " << p.name << "\n";
        path.Next(Step::Entering);
        return true;
      }
      case Step::Entering:
        // The fight under way (the first after the opening fly-by), the
        // pirate at work in it.
        if (!Is("fight.started and not fight.over and pilot.renewing == nil and obj.pship.hex ~= '0'") ||
            !vltest::PirateBack())
          return vltest::Waiting(since, play == 0 ? 2500 : 900, out, vltest::FightState());
        strikes = strikesNow();
        firstRange = nearest = std::stoi(Lua("tostring(pirateRange())"));
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting: {
        // The pirate closes in and strikes.
        nearest = std::min(nearest, std::stoi(Lua("tostring(pirateRange())")));
        if (strikesNow() <= strikes)
          return vltest::Waiting(since, 1500, out, vltest::FightState() + " range " + std::to_string(nearest));
        const std::string word = FightWord(play, afterF9);
        if (!x.Screenshot(dir.File(word + ".ppm"), shot)) out << "failed " << word << " screenshot\n";
        out << word << "-closed " << firstRange << " " << nearest << "\n";
        vltest::TellThePirate(word.c_str(), shot, out);
        if (afterF9) {
          path.Next(Step::Done);
          return false;
        }
        if (p.f6) x.XDoTool("key F6");
        if (p.end != End::Loss) x.XDoTool("keydown space");
        path.Next(Step::Ending);
        return true;
      }
      case Step::Ending:
        // S steps the speed down to a stop (twenty steps), so that the
        // pirate's passes come within the guns' reach (a row at full speed
        // keeps the speed the fight started at); the loser's gauges
        // held spent (the tender heals the pirate, shields come back), and
        // the winner's whole, until the next hit ends the fight.
        if (!p.atSpeed && since <= 120 && since % 5 == 0) x.XDoTool("key s");
        // (From a third of a second on: the F6 of the row saves the fight as
        // it was at the hit, the window's keys reaching the game at the next
        // frame.)
        if (since >= 10 && !Is("fight.lostAt or fight.enemyDown"))
          Lua(p.end == End::Loss ? "tostring(spend('pship'))" : "tostring(spend('enemy')) .. tostring(mend('pship'))");
        if (p.end == End::Loss) {
          // The pirate comes in for a volley about every ten seconds.
          if (lostAt < 0 && Is("fight.lostAt ~= nil")) lostAt = since;
          if (lostAt >= 0) TellTheLoss(x, dir, play, since - lostAt, around, out);
          if (!Is("fight.over")) return vltest::Waiting(since, 2500, out, vltest::FightState());
          lostAt = -1;
          path.Next(Step::Over);
          return true;
        }
        if (!Is("fight.enemyDown")) return vltest::Waiting(since, 1500, out, vltest::FightState());
        x.XDoTool("keyup space");
        path.Next(p.end == End::Win ? Step::Homeward : Step::Reloading);
        return true;
      case Step::Homeward:
        // Home, the keeper speaks; Esc pauses the talk behind the menu in
        // the row that asks for it.
        if (!Is("iDialog.open")) return vltest::Waiting(since, 2500, out, vltest::FightState());
        if (!p.escInDialog) {
          path.Next(Step::Keeper);
          return true;
        }
        talk = Lua("iDialog.record");
        x.XDoTool("key Escape");
        path.Next(Step::Paused);
        return true;
      case Step::Paused: {
        // The pause menu over the talk; its first button (Resume game)
        // clicked by the mouse.
        if (since == 40)
          out << "paused " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('DialogPanel')") << "\n";
        const vltest::Click c = vltest::ClickMenuButton(x, 290, 338, 40, since, out);
        if (c != vltest::Click::Clicked) return c == vltest::Click::Pointing;
        path.Next(Step::Resumed);
        return true;
      }
      case Step::Resumed:
        // The game again, the talk where it was, unanswered.
        if (since < 10) return true;
        out << "resumed " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('DialogPanel')") << " "
            << (Lua("iDialog.record") == talk) << "\n";
        path.Next(Step::Keeper);
        return true;
      case Step::Keeper:
        // The keeper answered by the key 1 until the mission ends.
        if (since % 30 == 0) x.XDoTool("key 1");
        if (!Is("fight.over")) return vltest::Waiting(since, 900, out, vltest::FightState());
        path.Next(Step::Over);
        return true;
      case Step::Over:
        out << "over " << play + 1 << " " << Lua("tostring(fight.lostAt ~= nil) .. ' ' .. get_visible('MainMenu')") << "\n";
        if (++play == kPlays) return false;
        path.Next(Step::Starting);
        return true;
      case Step::Reloading:
        // The pirate's wreck gone, F9: the game saved with F6 in this fight,
        // the pirate made anew.
        if (!Is("engine_IsVar('obj.enemy') ~= 1")) return vltest::Waiting(since, 600, out, vltest::FightState());
        x.XDoTool("key F9");
        afterF9 = true;
        path.Next(Step::Entering);
        return true;
      case Step::Done:
        return false;
    }
    return false;
  }, 20000);
}

const vltest::PlayedGame& HistoryGame() { return vltest::PlayedOnce(PlayHistory); }

// In each fight of the history the pirate closes in and strikes, and the
// display shows it whole at its first hit: its name and picture in the
// target panel (no kill message), selected, its row in the enemy list and
// its bar in the target list.
TEST(SampleHistoriesRun, EachFightOfAHistoryOfPlaysInOneRunIsAsWholeAsTheFirst) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(game.dir.Read("logs/errlog.txt"), "");
  const std::string& text = game.text;
  EXPECT_EQ(text.find("stuck"), std::string::npos) << text;
  for (int play = 0; play < kPlays; ++play)
    for (bool afterF9 : {false, true}) {
      if (afterF9 && kHistory[play].end != End::KillThenF9) continue;
      const std::string word = FightWord(play, afterF9);
      SCOPED_TRACE(word + ": " + kHistory[play].name);
      int first = -1, nearest = -1;
      std::istringstream(vltest::Said(text, word + "-closed")) >> first >> nearest;
      ASSERT_GE(nearest, 0) << text;
      EXPECT_LT(nearest, first) << text;
      EXPECT_EQ(vltest::Said(text, word + "-panel"), "0 1 1 Pirate Vex") << text;
      EXPECT_EQ(vltest::Said(text, word + "-selected"), "enemy") << text;
      EXPECT_EQ(vltest::Said(text, word + "-rows"), "1 1") << text;
      int ground = 0, hull = 0, bar = 0, name = 0;
      std::istringstream(vltest::Said(text, word + "-pixels")) >> ground >> hull >> bar >> name;
      EXPECT_GT(ground, 2000) << text;
      EXPECT_GT(hull, 200) << text;
      EXPECT_GT(bar, 180) << text;
      EXPECT_GT(name, 20) << text;
    }
  // Each play ended as its row says, in the menu.
  for (int play = 0; play < kPlays; ++play)
    if (kHistory[play].end != End::KillThenF9)
      EXPECT_EQ(vltest::Said(text, "over " + std::to_string(play + 1)),
                std::string(kHistory[play].end == End::Loss ? "true" : "false") + " 1")
          << text;
}

// Lost, stopped or at full speed, the ship's wreck takes its place where the
// chase view showed it and stays in the view's middle a second on and two
// and a half, through "Your ship is lost", with the ship's lights out.
TEST(SampleHistoriesRun, TheLostShipsWreckStaysInViewThroughTheLossWithItsLightsOutAlsoAtFullSpeed) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  for (int play = 0; play < kPlays; ++play) {
    if (kHistory[play].end != End::Loss) continue;
    SCOPED_TRACE(kHistory[play].name);
    const std::string word = "loss" + std::to_string(play + 1);
    int lights = 0;
    std::istringstream(vltest::Said(game.text, word + "-lights")) >> lights;
    // The ship as it was lost shows its lights: the measure sees them.
    EXPECT_GT(lights, 400) << game.text;
    int early = 0, late = 0, lightsLate = -1;
    std::istringstream(vltest::Said(game.text, word + "-1s")) >> early;
    std::istringstream(vltest::Said(game.text, word + "-2.5s")) >> late >> lightsLate;
    // Out of view, the middle shows a hundred or two brown pixels of the
    // planet's rim and the debris; the wreck there covers thousands.
    EXPECT_GT(early, 2000) << game.text;
    EXPECT_GT(late, 2000) << game.text;
    // Two and a half seconds on (a second on, the burst's cooling sparks
    // still burn in the lights' colours).
    EXPECT_GE(lightsLate, 0) << game.text;
    EXPECT_LT(lightsLate, lights / 10) << game.text;
  }
}

// Esc while the station keeper speaks: the pause menu stands over the talk,
// which is hidden behind it; the menu's first button takes the click and
// resumes the game, where the talk goes on unanswered.
TEST(SampleHistoriesRun, EscWhileTheKeeperSpeaksPausesTheTalkBehindTheMenuWhoseButtonsTakeTheClicks) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(vltest::Said(game.text, "paused"), "1 0") << game.text;
  EXPECT_EQ(vltest::Said(game.text, "resumed"), "0 1 1") << game.text;
}

}  // namespace
