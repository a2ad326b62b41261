// The sample game played as ./play.sh starts it (apps/SampleGames.h): the
// won game from the menu to "Mission complete" and the menu (the centre
// cross for the aim, the autopilot's lamp, the target panel after the kill,
// the console and the pause menu on the way home, the keeper's numbered and
// lit answers, the message long enough to read; then New game flies the
// mission again, with an F6 and two F9s, and the menu of the saved game),
// the lost game to the ship's destruction in view (its scorched wreck in its
// place, its lights gone with it), the loss message and the menu, and on
// without a restart: New game in a new ship to a win, lost again and
// Continue; each checked on the screen and in what the game printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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
  for (const char* word : {"menu", "aim", "aim-arrow", "ship", "flying", "hit", "later", "won", "panel", "console",
                           "console-closed", "pause", "resumed", "keeper", "answer", "home-autopilot", "answered", "lit",
                           "over", "message"})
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
  // The aim: the centre cross right after New game and after the pause,
  // the arrow over the pause menu.
  EXPECT_EQ(Said(text, "aim"), "1 0") << text;
  // On the screen: the cross's white arms above and below the middle
  // (511, 383), and no arrow with its black edge where the pointer stood.
  Shot aim;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("aim.ppm"), aim));
  auto white = [](const uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
  auto black = [](const uint8_t* p) { return p[0] < 12 && p[1] < 12 && p[2] < 12; };
  EXPECT_GE(aim.Count(Rect{509, 369, 513, 380}, white) + aim.Count(Rect{509, 386, 513, 397}, white), 30) << text;
  int arrowX = 0, arrowY = 0;
  std::istringstream(Said(text, "aim-arrow")) >> arrowX >> arrowY;
  const Rect arrowBox{std::max(arrowX, 0), std::max(arrowY, 0), std::min(arrowX + 24, 1024), std::min(arrowY + 24, 768)};
  EXPECT_LT(aim.Count(arrowBox, black), 10) << text;
  EXPECT_EQ(Said(text, "resumed"), "0 1 0") << text;
  // The autopilot's lamp: out in the fight, lit on the way home (its box
  // in the lamps' first column, sixth row, shows its light frame and
  // text), out at home.
  EXPECT_EQ(text.find("fight-autopilot"), std::string::npos) << text;
  EXPECT_EQ(Said(text, "home-autopilot"), "0") << text;
  Shot home;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("home.ppm"), home));
  auto lampLight = [](const uint8_t* p) { return p[0] > 200 && p[1] > 130 && p[2] < 180; };
  EXPECT_GT(home.Count(Rect{226, 726, 332, 742}, lampLight), 60);
  // The target panel after the kill tells one thing: the kill, or no
  // target; never the old target's name and numbers beside it.
  const std::string panel = Said(text, "panel");
  EXPECT_TRUE(panel == "1 0 0 1" || panel == "0 1 0 1") << text;
  EXPECT_EQ(text.find("early-keeper"), std::string::npos) << text;
  // The console over the game: the heads-up display gives way while it is
  // open, its lines in their green on the panel's dark ground; closed, the
  // display is back.
  std::istringstream console(Said(text, "console"));
  int consoleShown = 0, hudShown = 1, consoleLines = 0;
  console >> consoleShown >> hudShown >> consoleLines;
  EXPECT_EQ(consoleShown, 1) << text;
  EXPECT_EQ(hudShown, 0) << text;
  EXPECT_GT(consoleLines, 0) << text;
  Shot consoleShot;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("console.ppm"), consoleShot));
  auto consoleText = [](const uint8_t* p) { return p[1] > 160 && p[0] < p[1] - 40 && p[2] < p[1] - 40; };
  auto hudText = [](const uint8_t* p) { return p[0] > 160 && p[1] > 160 && p[2] > 160; };
  EXPECT_GT(consoleShot.Count(Rect{0, 0, 1024, 200}, consoleText), 100);
  EXPECT_LT(consoleShot.Count(Rect{0, 0, 1024, 200}, hudText), 20);
  EXPECT_EQ(Said(text, "console-closed"), "0 1") << text;
  // The pause menu: its arrow, and the button that goes back says so.
  EXPECT_EQ(Said(text, "pause"), "1 1 Resume game") << text;
  // The keeper's answers carry their keys' numbers; the one under the
  // arrow is lit (its ground brighter than the others').
  EXPECT_EQ(Said(text, "answer").rfind("1. ", 0), 0u) << text;
  EXPECT_EQ(Said(text, "lit"), "f0406890") << text;
  // The end: the menu with the message, no heads-up display, no dialog;
  // the message stays three seconds at least (100 frames).
  EXPECT_EQ(Said(text, "over"), "1 1 0 0");
  EXPECT_GE(std::atoi(Said(text, "message").c_str()), 100) << text;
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

// After "Mission complete" the menu's first button names New game, in the
// letters it showed when the game began (not "Resume game").
TEST(SampleWonGame, AfterTheWinTheMenusFirstButtonNamesNewGame) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(Said(game.text, "after-win"), "1 New game") << game.text;
  int same = 0, apart = -1;
  std::istringstream(Said(game.text, "after-win-letters")) >> same >> apart;
  EXPECT_GT(same, 60) << game.text;
  EXPECT_LT(apart, same / 10) << game.text;
}

// The pirate made anew comes back selected, as the player sees it: in the
// second fight after New game following the win, and after F9 past its kill
// in that fight (with its wreck gone, the saved selection names an object
// that the load makes again). The target panel shows its name and its
// picture (no kill message), its bar stands in the target list under the
// panel and its row in the enemy list, five seconds after it came back.
TEST(SampleWonGame, NewGameAfterTheWinAndF9PastTheKillBringThePirateBackSelectedWithItsPictureBarAndRow) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const std::string& text = game.text;
  for (const std::string word : {"again", "f9"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Said(text, word + "-panel"), "0 1 1 Pirate Vex") << text;
    EXPECT_EQ(Said(text, word + "-selected"), "enemy") << text;
    EXPECT_EQ(Said(text, word + "-rows"), "1 1") << text;
    const std::string lists = Said(text, word + "-lists");
    const size_t slash = lists.find(" /");
    ASSERT_NE(slash, std::string::npos) << text;
    EXPECT_NE(lists.substr(0, slash).find("Pirate Vex"), std::string::npos) << text;
    EXPECT_EQ(lists.substr(slash + 2), " Pirate Vex") << text;
    // The viewport's blue ground and the lit hull on it (no empty dark
    // box); the white bar of the target row (120 x 3) and the white letters
    // of the enemy row.
    int ground = 0, hull = 0, bar = 0, name = 0;
    std::istringstream(Said(text, word + "-pixels")) >> ground >> hull >> bar >> name;
    EXPECT_GT(ground, 2000) << text;
    EXPECT_GT(hull, 200) << text;
    EXPECT_GT(bar, 180) << text;
    EXPECT_GT(name, 20) << text;
  }
  EXPECT_EQ(game.dir.Read("logs/errlog.txt"), "");
}

// SPACE up since the kill: F9 brings the pirate back, the guns take their
// aim at it, and they stay silent for the five seconds after.
TEST(SampleWonGame, WithSpaceUpTheGunsStaySilentWhenF9BringsThePirateBack) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  std::string back, later;
  std::istringstream(Said(game.text, "f9-shots")) >> back >> later;
  ASSERT_NE(back, "") << game.text;
  EXPECT_EQ(later, back) << game.text;
}

// A reload keeps the rows of the objectives the loaded game holds as they
// are (F9 right after F6: the same row, once) and drops the rows it lacks
// (F9 past the kill: the way home's objective goes, the pirate's comes back).
TEST(SampleWonGame, AReloadKeepsTheObjectiveRowsTheGameHoldsAndDropsThoseItLacks) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const std::string& text = game.text;
  ASSERT_NE(Said(text, "reload-before"), "") << text;
  EXPECT_EQ(Said(text, "reload-after"), Said(text, "reload-before")) << text;
  EXPECT_NE(Said(text, "reload-before").find(" Destroy the pirate"), std::string::npos) << text;
  EXPECT_NE(Said(text, "before-f9").find("Return to the station"), std::string::npos) << text;
  EXPECT_NE(text.find("f9-objectives Destroy the pirate\n"), std::string::npos) << text;
}

// The menu of a saved game: Continue stands under Exit as far as the other
// buttons stand apart, each as tall as the others (the rows of the buttons'
// frames down the screenshot).
TEST(SampleWonGame, TheMenuOfASavedGameStandsContinueUnderExitAsFarAsTheOtherButtonsStandApart) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(Said(game.text, "paused"), "1 Continue") << game.text;
  std::istringstream in(Said(game.text, "paused-edges"));
  std::vector<int> edges;
  for (int y = 0; in >> y;) edges.push_back(y);
  ASSERT_GE(edges.size(), 8u) << game.text;
  for (size_t i = 2; i < 8; i += 2) {
    EXPECT_EQ(edges[i + 1] - edges[i], edges[1] - edges[0]) << "button " << i / 2 << "\n" << game.text;
    EXPECT_EQ(edges[i] - edges[i - 1], edges[2] - edges[1]) << "gap above button " << i / 2 << "\n" << game.text;
  }
}

// The rows of the heads-up lists in a frame, as TellListRows wrote them:
// the enemies Vex, the tender and the raider in that order, the friends, the
// pirate among the targets; every row on its backdrop with its white marker.
void ExpectListRows(const std::string& text, const std::string& word) {
  SCOPED_TRACE(word);
  const std::string rows = Said(text, word + "-rows");
  ASSERT_NE(rows, "") << text;
  std::istringstream in(rows);
  std::string names;
  for (std::string row; in >> row;) {
    const size_t slash = row.find('/'), second = row.rfind('/');
    ASSERT_NE(slash, second) << row;
    names += row.substr(0, slash) + " ";
    EXPECT_GE(std::atoi(row.substr(slash + 1).c_str()), 80) << row << "\n" << rows;    // of 6 x 18
    EXPECT_GE(std::atoi(row.substr(second + 1).c_str()), 60) << row << "\n" << rows;   // per cent
  }
  EXPECT_EQ(names,
            "EnemyList:enemy_enemy EnemyList:enemy_tender EnemyList:enemy_raider FriendList:friend_wingman "
            "FriendList:friend_ship_a FriendList:friend_ship_b TargetList:target_enemy ")
      << rows;
}

// The first frame the pirate made anew has its rows, after New game
// following the win and after F9 past its kill: every row of the lists on
// its backdrop with its marker, the pirate first among the enemies as in the
// first fight.
TEST(SampleWonGame, InTheFirstFrameAfterNewGameAndF9TheListsRowsStandOnTheirBackdropsInTheFirstFightsOrder) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  for (const char* word : {"again-first", "f9-first"}) ExpectListRows(game.text, word);
}

// The fight's start: the ship flies out clear of the station, the Collision
// lamp dark through the pilot's first eight seconds.
TEST(SampleWonGame, TheShipFliesOutOfTheStationWithoutACollision) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  std::istringstream in(Said(game.text, "fly-out-impact"));
  int lit = -1, steps = 0;
  in >> lit >> steps;
  EXPECT_GE(steps, 70) << game.text;  // the lamp was watched through the fly-out
  EXPECT_EQ(lit, 0) << game.text;
}

// A shipState line: its six values (shield, armour, hull, rockets, the
// laser's and the ion gun's status) and its place.
struct ShipLine {
  std::vector<std::string> values;
  double x = 0, y = 0, z = 0;
  std::string Values(size_t from, size_t to) const {
    std::string out;
    for (size_t i = from; i < to && i < values.size(); ++i) out += (i > from ? " " : "") + values[i];
    return out;
  }
};
ShipLine ParseShip(const std::string& line) {
  std::istringstream in(line);
  ShipLine s;
  for (std::string v; s.values.size() < 6 && in >> v;) s.values.push_back(v);
  in >> s.x >> s.y >> s.z;
  return s;
}

// After the loss, without a restart: New game flies the mission anew in a
// ship made anew (full gauges, its weapons, under the player's control, the
// wreck gone), F6 and the win with the player's guns; New game again, lost
// again; Continue goes on with the game saved with F6, in a ship made anew
// with the saved gauges, rockets and place, and it plays on.
TEST(SampleLostGame, AfterTheLossNewGameFliesTheMissionInANewShipToAWinAndAfterTheNextLossContinueLoadsTheSavedGame) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const std::string& text = game.text;
  const std::string printed = game.Printed();
  for (const char* word : {"renewed", "renewed-ship", "saved", "won", "again", "lost-again", "continued",
                           "continued-ship", "continued-later"})
    ASSERT_NE(Said(text, word), "") << word << "\n" << text << "\n" << printed.substr(printed.size() - std::min<size_t>(printed.size(), 3000));
  // A new ship, flown by the player, the wreck gone; full gauges, rockets,
  // the laser's row.
  EXPECT_EQ(Said(text, "renewed"), "1 0 0 1 1 0") << text;
  EXPECT_EQ(ParseShip(Said(text, "renewed-ship")).Values(0, 6), "200 100 200 8 1 0") << text;
  // The win, New game and Continue on the menu.
  EXPECT_EQ(Said(text, "won"), "1 1 1 Mission complete") << text;
  EXPECT_EQ(ParseShip(Said(text, "again")).Values(0, 3), "200 100 200") << text;
  EXPECT_EQ(Said(text, "lost-again"), "1 1 1 1") << text;
  // Continued as saved, in a ship made anew.
  const std::string saved = Said(text, "saved");
  ASSERT_NE(saved.find(" save_0"), std::string::npos) << text;
  const ShipLine before = ParseShip(saved), after = ParseShip(Said(text, "continued"));
  EXPECT_EQ(after.Values(0, 4), before.Values(0, 4)) << text;  // gauges and rockets
  EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y, after.z - before.z), 0.01) << text;
  EXPECT_EQ(Said(text, "continued-ship"), "1 0 0 1 0 Game loaded") << text;
  // Three seconds on: the saved gun rows, the ship flown on, the pirate
  // alive and after it, the game not over.
  const ShipLine later = ParseShip(Said(text, "continued-later"));
  EXPECT_EQ(later.Values(4, 6), before.Values(4, 6)) << text;
  EXPECT_GT(std::hypot(later.x - after.x, later.y - after.y, later.z - after.z), 10) << text;
  const std::string rest = Said(text, "continued-later");
  EXPECT_EQ(rest.substr(rest.size() - 13), "1 1 false nil") << text;
  std::size_t at = 0;
  for (const char* line : {"mission failed: the player's ship is lost", "menu: new game", "pilot: a new ship",
                           "player ship: pship", "game: the mission again", "message: Game saved",
                           "fight: the pirate is destroyed", "mission complete", "menu: new game",
                           "game: the mission again", "mission failed: the player's ship is lost",
                           "menu: continue save_0", "pilot: a new ship", "player ship: pship", "loaded: save_0",
                           "message: Game loaded"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(game.dir.Read("logs/errlog.txt"), "");
}

// The lists in the first frame of the new ship after the loss and of the
// game Continue loaded: every row on its backdrop with its marker, in order.
TEST(SampleLostGame, InTheFirstFrameAfterNewGameAndContinueTheListsRowsStandOnTheirBackdrops) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  for (const char* word : {"renewed-first", "continue-first"}) ExpectListRows(game.text, word);
}

TEST(SampleLostGame, StoppedWithoutFireThePilotLosesTheShipAndTheMenuComes) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& text = game.text;
  const std::string printed = dir.Read("printed.txt");
  ASSERT_NE(Said(text, "lost"), "") << text << "\n" << printed;
  EXPECT_EQ(Said(text, "lost"), "1 1 1 0 false") << text;
  EXPECT_EQ(Said(text, "back"), "1 1 0") << text;
  // The destruction in view, without the menu, the message over it.
  ASSERT_NE(Said(text, "wreck"), "") << text;
  EXPECT_EQ(text.find("failed"), std::string::npos) << text;
  std::istringstream loss(Said(text, "loss")), wreck(Said(text, "wreck"));
  int lossArea = 0, lossMenu = 1, wreckArea = 0, wreckMenu = 1, wreckMessage = 0;
  loss >> lossArea >> lossMenu;
  wreck >> wreckArea >> wreckMenu >> wreckMessage;
  EXPECT_EQ(lossMenu, 0) << text;
  EXPECT_EQ(wreckMenu, 0) << text;
  EXPECT_EQ(wreckMessage, 1) << text;
  EXPECT_LT(wreckArea, lossArea / 2) << text;
  // Behind the menu, three seconds on: the ship's hull and its engine glow
  // are gone from where it flew (its wreck took its place).
  std::istringstream behind(Said(text, "behind")), lossGlow(Said(text, "loss-glow"));
  int behindArea = -1, behindGlow = -1, glowAtLoss = 0;
  behind >> behindArea >> behindGlow;
  lossGlow >> glowAtLoss;
  EXPECT_LT(behindArea, lossArea / 4) << text;
  EXPECT_LT(behindGlow, glowAtLoss / 4 + 1) << text;
  // The menu's hint after the loss on one line within its box, and away
  // while the options show.
  std::istringstream hint(Said(text, "hint"));
  int lines = 0, widest = 0, box = 0;
  hint >> lines >> widest >> box;
  EXPECT_EQ(lines, 1) << text;
  EXPECT_LE(widest, box) << text;
  std::istringstream options(Said(text, "options-hint"));
  int hintShown = -1;
  options >> hintShown;
  EXPECT_EQ(hintShown, 0) << text;
  // The arrow over Options lights it; back from the options it is not lit.
  EXPECT_EQ(Said(text, "options-lit").substr(Said(text, "options-lit").find(' ') + 1), "f0406890") << text;
  EXPECT_EQ(Said(text, "back-lit"), "f0203048") << text;
  std::size_t at = 0;
  for (const char* line : {"menu: new game", "fight: your ship is struck by enemy", "objective failed: pirate",
                           "mission failed: the player's ship is lost", "message: Your ship is lost"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
  // Nothing completed before the loss (the game goes on after it).
  EXPECT_EQ(printed.substr(0, printed.find("message: Your ship is lost")).find("mission complete"), std::string::npos)
      << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The chase view keeps its distance, as the README says: eight notches of
// the wheel turned forward with left Alt held leave the ship's wings as wide
// on the screen as before. Both views are of the ship at its least speed
// keeping its motion, without a hit, for two seconds of the game's time (the
// second time counted from when the game took the wheel's notches), so they
// are the same however fast the machine ran the game.
TEST(SampleLostGame, TheWheelWithLeftAltHeldLeavesTheShipAsLargeInTheChaseView) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const std::string& text = game.text;
  ASSERT_NE(Said(text, "unwheeled"), "") << text;
  ASSERT_NE(Said(text, "wheeled"), "") << text;
  std::istringstream before(Said(text, "unwheeled")), after(Said(text, "wheeled"));
  int span = 0, wheeledSpan = 0;
  before >> span;
  after >> wheeledSpan;
  // The wings span a good part of the view's middle, and as much after.
  EXPECT_GT(span, 150) << text;
  EXPECT_NEAR(wheeledSpan, span, span / 20) << text;
  // Left Alt was held: the S pressed with the wheel came with it.
  EXPECT_NE(game.Printed().find("key S with LALT"), std::string::npos) << game.Printed();
}

// The pirate's hits destroy the ship: near three seconds on, before the
// menu, where the ship was lost its wreck shows its lit, scorched plates (no
// body that takes no light, near black before the sky) and neither its
// position lights nor its nozzles glow on without it.
TEST(SampleLostGame, TheLostShipBreaksUpIntoAWreckInTheLightAndItsLightsGoOutWithIt) {
  const vltest::PlayedGame& game = vltest::LostSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  const std::string& text = game.text;
  ASSERT_NE(Said(text, "loss-around"), "") << text;
  ASSERT_NE(Said(text, "after"), "") << text;
  std::istringstream loss(Said(text, "loss-around")), after(Said(text, "after"));
  int lossDark = -1, lossLights = 0, afterDark = -1, afterLights = -1, afterMenu = 1;
  loss >> lossDark >> lossLights;
  after >> afterDark >> afterLights >> afterMenu;
  EXPECT_EQ(afterMenu, 0) << text;
  // The ship as it was lost shows its lights: the measure sees them.
  EXPECT_GT(lossLights, 400) << text;
  EXPECT_LT(afterLights, lossLights / 20) << text;
  // A wreck that took no light (a rock seen from its dark side, some 150
  // pixels wide) would cover well over ten thousand pixels.
  EXPECT_LT(afterDark, lossDark + 1000) << text;
}

}  // namespace
