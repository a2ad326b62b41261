// The sample game played as ./play.sh starts it (the built game folder, its
// settings, no bench: the check only writes down what the game printed), on
// an X server of its own with the mouse and the keys from xdotool, in frames
// of exactly 30 ms. Won: the menu without the heads-up display, New game
// clicked, the ship clear of every widget in flight, SPACE held and a rocket
// launched while the pirate's rounds take the shield, the pirate destroyed,
// the autopilot home (its lamp lit, the target panel telling the kill
// alone, the console opened over the game and closed, the pause menu's
// resume), the station keeper's numbered answers on screen answered with a
// key and a click on the lit answer, "Mission complete" long enough to read
// and the menu; the centre cross for the aim from New game on and after the
// pause. Lost: the pilot stops the ship and holds fire; the pirate destroys
// it, its destruction shows with the loss message, then the menu comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/HudWidgets.h"
#include "ui/IE_PolygonNode.h"
#include "apps/XvfbGame.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

using vltest::Rect;
using vltest::Shot;

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }
bool Is(const std::string& condition) { return Lua("tostring(" + condition + ")") == "true"; }

// Two minutes of the game's time at the most.
constexpr int kFrames = 4000;

// The shield row's bar of the status panel (824 + 34, 16 + 14, 96 x 8): its
// blue pixels.
int ShieldBar(const Shot& shot) {
  return shot.Count(Rect{858, 30, 954, 38}, [](const uint8_t* p) { return p[2] > 160 && p[0] < 120; });
}

// The part of the screen the lit ship takes: its grey hull plates (the sky
// is a dark violet, the planets red and blue, the flashes of hits white),
// joined to the plate nearest to where the chase view shows the ship's back,
// within the screen's middle.
Rect ShipBox(const Shot& shot) {
  const Rect middle{300, 400, 724, 720};
  auto lit = [&](int x, int y) {
    const uint8_t* p = shot.At(x, y);
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 70 && hi < 235 && hi - lo < 40;
  };
  int sx = -1, sy = -1, nearest = 1 << 30;
  for (int y = 440; y < 660; ++y)
    for (int x = 380; x < 644; ++x) {
      const int d = (x - 512) * (x - 512) + (y - 590) * (y - 590);
      if (d < nearest && lit(x, y)) nearest = d, sx = x, sy = y;
    }
  if (sx < 0) return Rect{0, 0, 0, 0};
  Rect box{sx, sy, sx + 1, sy + 1};
  std::vector<char> seen(size_t(shot.width) * shot.height, 0);
  std::vector<std::pair<int, int>> todo{{sx, sy}};
  seen[size_t(sy) * shot.width + sx] = 1;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    // Neighbours within two pixels, so thin seams of the hull join up.
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (!middle.Holds(nx, ny)) continue;
        char& s = seen[size_t(ny) * shot.width + nx];
        if (s || !lit(nx, ny)) continue;
        s = 1;
        todo.push_back({nx, ny});
      }
  }
  return box;
}

// The lines the child wrote, one step a line: its first word, the rest.
std::string Said(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
  return "";
}

// The game copied into the folder as the player starts it, for the child to
// run on the server (the check writes down what the game printed); then the
// menu's pointer moved onto New game and clicked: NewGame answers false
// while it waits.
class Player {
 public:
  Player(vltest::XvfbServer& x, const vltest::TempDir& dir, const std::string& caption) : x_(x) {
    vltest::CopyGame(dir, caption);
    vltest::AfterPlayersTicks(dir, "", vltest::PrintTo("printed.txt"));
    x.UseHere();
  }
  // The menu has come in: a screenshot, then the pointer onto New game.
  bool NewGame(int frame, int since, const vltest::TempDir& dir, std::ostream& out) {
    if (step_ == 0) {
      if (frame < 100) return false;
      Shot menu;
      if (!x_.Screenshot(dir.File("menu.ppm"), menu)) out << "failed menu screenshot\n";
      out << "menu " << Lua("get_visible('Hud') .. ' ' .. get_visible('MainMenu')") << "\n";
      // The arrow starts over Options; relative moves travel half as far
      // again in the menu, so this lands on New game.
      x_.XDoTool("mousemove_relative 0 -46");
      step_ = 1;
      return false;
    }
    if (step_ == 1) {
      if (!Is("iCursor.y < 340")) {
        if (since % 30 == 0 && Is("iCursor.y == 383")) x_.XDoTool("mousemove_relative 0 -46");
        return false;
      }
      x_.XDoTool("click 1");
      step_ = 2;
      return false;
    }
    return Is("game.started");
  }

 private:
  vltest::XvfbServer& x_;
  int step_ = 0;
};

TEST(SamplePlayRun, NewGameTheFightWonTheWayHomeTheKeeperAndMissionComplete) {
  vltest::XvfbServer x;
  ASSERT_TRUE(x.Start());
  vltest::TempDir dir;
  Player player(x, dir, "sample-play-won");
  enum class Step { Menu, Flying, Fighting, Homeward, Keeper, Answered, Over, Message, Done };
  vltest::PlayerPath<Step> path{Step::Menu};
  int shieldAtFirstHit = -1;
  bool shipShot = false;
  Shot shot;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    switch (path.step) {
      case Step::Menu:
        if (!player.NewGame(frame, since, dir, out)) return since < 600;
        // Right after New game: the centre cross, not the arrow.
        if (!x.Screenshot(dir.File("aim.ppm"), shot)) out << "failed aim screenshot\n";
        out << "aim " << Lua("get_visible('cross') .. ' ' .. get_visible('arrow')") << "\n";
        out << "arrow at " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        path.Next(Step::Flying);
        return true;
      case Step::Flying:
        // Flying in the chase view, the opening fly-by over: fire.
        if (!Is("intro.done and fight.started")) return since < 1500;
        out << "flying " << Lua("get_visible('Hud') .. ' ' .. get_visible('MainMenu')") << "\n";
        x.XDoTool("keydown space");
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting:
        // Away from the station's grey hull: the ship and every widget the
        // interface shows.
        if (!shipShot && Is("engine_PhRange(obj.pship.hex, obj.station.hex) > 450")) {
          shipShot = true;
          if (!x.Screenshot(dir.File("flight.ppm"), shot)) out << "failed flight screenshot\n";
          const Rect ship = ShipBox(shot);
          out << "ship " << ship.left << " " << ship.top << " " << ship.right << " " << ship.bottom << "\n";
          for (const vltest::Widget& w : vltest::Widgets())
            if (w.box.left < ship.right && ship.left < w.box.right && w.box.top < ship.bottom && ship.top < w.box.bottom)
              out << "covered by " << w.name << "\n";
        }
        // A rocket every five seconds, three in all.
        if (since % 166 == 0 && since <= 500) x.XDoTool("key r");
        // The pirate's first hit, and the shield bar a few seconds later.
        if (shieldAtFirstHit < 0 && Is("(fight.strikes.enemy or 0) > 0")) {
          if (!x.Screenshot(dir.File("hit.ppm"), shot)) out << "failed hit screenshot\n";
          shieldAtFirstHit = frame;
          out << "hit " << ShieldBar(shot) << " " << Lua("engine_GetVar('obj.pship.param.shield.cur')") << "\n";
        }
        if (shieldAtFirstHit >= 0 && frame == shieldAtFirstHit + 150) {
          if (!x.Screenshot(dir.File("later.ppm"), shot)) out << "failed later screenshot\n";
          out << "later " << ShieldBar(shot) << " " << Lua("engine_GetVar('obj.pship.param.shield.cur')") << "\n";
        }
        if (Is("get_visible('itAutopilot') == 1 and not fight.enemyDown")) out << "autopilot lit in the fight\n";
        if (!Is("fight.enemyDown")) return since < 2000;
        x.XDoTool("keyup space");
        out << "won " << Lua("engine_GetVar('items.pship_rockets.charge.cur')") << "\n";
        path.Next(Step::Homeward);
        return true;
      case Step::Homeward:
        // On the way home: the panel after the kill and the autopilot's
        // lamp, the console opened and closed, the pause menu and back.
        if (since == 10) {
          if (!x.Screenshot(dir.File("home.ppm"), shot)) out << "failed home screenshot\n";
          out << "panel " << Lua("get_visible('KillMessage') .. ' ' .. get_visible('TargetAnimationPanel') .. ' ' .. "
                                 "get_visible('EnemyShipInfo') .. ' ' .. get_visible('itAutopilot')")
              << "\n";
          x.XDoTool("key grave");
        } else if (since == 20) {
          if (!x.Screenshot(dir.File("console.ppm"), shot)) out << "failed console screenshot\n";
          out << "console " << Lua("get_visible('ConsolePanel') .. ' ' .. get_visible('Hud') .. ' ' .. #iConsole.lines")
              << "\n";
          x.XDoTool("key grave");
        } else if (since == 30) {
          out << "console closed " << Lua("get_visible('ConsolePanel') .. ' ' .. get_visible('Hud')") << "\n";
          x.XDoTool("key Escape");
        } else if (since == 40) {
          if (!x.Screenshot(dir.File("pause.ppm"), shot)) out << "failed pause screenshot\n";
          out << "pause " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('arrow') .. ' ' .. "
                                 "getfast_text(get_hex('NewGameButton'))")
              << "\n";
          x.XDoTool("key Escape");
        } else if (since == 50) {
          out << "resumed " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('cross') .. ' ' .. get_visible('arrow')")
              << "\n";
        }
        if (since <= 50 && Is("iDialog.open")) out << "home before the checks\n";
        if (!Is("iDialog.open")) return since < 2000;
        if (!x.Screenshot(dir.File("keeper.ppm"), shot)) out << "failed keeper screenshot\n";
        out << "keeper " << Lua("get_visible('Hud') .. ' ' .. get_visible('DialogPanel')") << "\n";
        out << "answer " << Lua("getfast_text(get_hex('DialogAnswer1'))") << "\n";
        out << "autopilot at home " << Lua("get_visible('itAutopilot')") << "\n";
        // The first answer by its key.
        x.XDoTool("key 1");
        path.Next(Step::Keeper);
        return true;
      case Step::Keeper:
        if (!Is("iDialog.open and string.find(iDialog.record, 'Fuel at') ~= nil")) return since < 200;
        out << "answered " << frame << "\n";
        // The keeper's price, and its one answer by the mouse: the pointer
        // from the middle of the screen down onto the first answer's button.
        x.XDoTool("mousemove_relative 0 84");
        path.Next(Step::Answered);
        return true;
      case Step::Answered:
        if (!Is("iCursor.y > 492 and iCursor.y < 526")) {
          if (since % 30 == 0 && Is("iCursor.y == 383")) x.XDoTool("mousemove_relative 0 84");
          return since < 200;
        }
        // The answer under the arrow is lit.
        {
          uint8_t fault = 0;
          auto* answer = Desktop() ? dynamic_cast<TPolygonNode*>(Desktop()->GetChild(fault, "DialogAnswer1", false)) : nullptr;
          out << "lit " << std::hex << (answer ? answer->FillColor() : 0) << std::dec << "\n";
        }
        x.XDoTool("click 1");
        path.Next(Step::Over);
        return true;
      case Step::Over:
        if (!Is("fight.over")) return since < 200;
        out << "over " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('GameMessage') .. ' ' .. "
                              "get_visible('Hud') .. ' ' .. get_visible('DialogPanel')")
            << "\n";
        path.Next(Step::Message);
        return true;
      case Step::Message:
        // "Mission complete" stays a while over the menu.
        if (Is("get_visible('GameMessage') == 1") && since < 400) return true;
        out << "message " << since << "\n";
        path.Next(Step::Done);
        return false;
      case Step::Done:
        return false;
    }
    return false;
  }, kFrames);
  const std::string printed = dir.Read("printed.txt");
  for (const char* word : {"menu", "aim", "arrow at", "ship", "flying", "hit", "later", "won", "panel", "console", "pause",
                           "resumed", "keeper", "answer", "answered", "lit", "over", "message"})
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
  std::istringstream(Said(text, "arrow at")) >> arrowX >> arrowY;
  const Rect arrowBox{std::max(arrowX, 0), std::max(arrowY, 0), std::min(arrowX + 24, 1024), std::min(arrowY + 24, 768)};
  EXPECT_LT(aim.Count(arrowBox, black), 10) << text;
  EXPECT_EQ(Said(text, "resumed"), "0 1 0") << text;
  // The autopilot's lamp: out in the fight, lit on the way home (its box
  // in the lamps' first column, sixth row, shows its light frame and
  // text), out at home.
  EXPECT_EQ(text.find("autopilot lit in the fight"), std::string::npos) << text;
  EXPECT_EQ(Said(text, "autopilot at home"), "0") << text;
  Shot home;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("home.ppm"), home));
  auto lampLight = [](const uint8_t* p) { return p[0] > 200 && p[1] > 130 && p[2] < 180; };
  EXPECT_GT(home.Count(Rect{226, 726, 332, 742}, lampLight), 60);
  // The target panel after the kill tells one thing: the kill, or no
  // target; never the old target's name and numbers beside it.
  const std::string panel = Said(text, "panel");
  EXPECT_TRUE(panel == "1 0 0 1" || panel == "0 1 0 1") << text;
  EXPECT_EQ(text.find("home before the checks"), std::string::npos) << text;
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
  EXPECT_EQ(Said(text, "console closed"), "0 1") << text;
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

TEST(SamplePlayRun, StoppedWithoutFireThePilotLosesTheShipAndTheMenuComes) {
  vltest::XvfbServer x;
  ASSERT_TRUE(x.Start());
  vltest::TempDir dir;
  Player player(x, dir, "sample-play-lost");
  int since = 0, started = -1, stops = 0, lostAt = -1;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    ++since;
    vltest::TakeWindowEvents();
    if (started < 0) {
      if (!player.NewGame(frame, since, dir, out)) return since < 600;
      started = frame;
      return true;
    }
    // Flying: S steps the speed down to a stop by the station.
    if (!Is("intro.done and pilot.step >= 1")) return frame < started + 1500;
    if (stops < 24 && since % 5 == 0) {
      x.XDoTool("key s");
      ++stops;
    }
    // The loss: the ship's destruction plays in view before the menu (a
    // second into it, the ship's grey hull plates are gone from the view's
    // middle or torn apart).
    if (lostAt < 0 && Is("fight.lostAt ~= nil")) {
      lostAt = frame;
      Shot loss;
      if (!x.Screenshot(dir.File("loss.ppm"), loss)) out << "failed loss screenshot\n";
      const Rect box = ShipBox(loss);
      out << "loss " << (box.right - box.left) * (box.bottom - box.top) << " " << Lua("get_visible('MainMenu')")
          << "\n";
    }
    if (lostAt >= 0 && frame == lostAt + 30) {
      Shot wreck;
      if (!x.Screenshot(dir.File("wreck.ppm"), wreck)) out << "failed wreck screenshot\n";
      const Rect box = ShipBox(wreck);
      out << "wreck " << (box.right - box.left) * (box.bottom - box.top) << " " << Lua("get_visible('MainMenu')")
          << " " << Lua("get_visible('GameMessage')") << "\n";
    }
    if (Is("fight.over")) {
      out << "lost " << Lua("engine_GetVar('obj.pship.isDestroyed') .. ' ' .. get_visible('MainMenu') .. ' ' .. "
                            "get_visible('GameMessage') .. ' ' .. get_visible('Hud') .. ' ' .. tostring(fight.enemyDown)")
          << "\n";
      return false;
    }
    return true;
  }, kFrames);
  const std::string printed = dir.Read("printed.txt");
  ASSERT_NE(Said(text, "lost"), "") << text << "\n" << printed;
  EXPECT_EQ(Said(text, "lost"), "1 1 1 0 false") << text;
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
