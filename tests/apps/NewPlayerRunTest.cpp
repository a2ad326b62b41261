// The sample game as a new player meets it, on an X server of its own and in
// frames of exactly 30 ms: the menu over the calm scene with the pointer, a
// click on New game where the pointer stands, the player's lit ship in the
// chase view, SPACE held while the pirate strikes the ship until it is
// destroyed, and the autopilot's way home to the station, where the keeper's
// dialog, answered with the number keys, completes the mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "apps/XvfbGame.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

using vltest::Rect;
using vltest::Shot;

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }

// The steps of the path, each waiting (a bounded number of frames) for what
// the game shows before the player's next move.
enum class Step { Menu, Pointing, Clicked, Flying, Fighting, Homeward, Done };

// The lines the child wrote, by their first word.
std::map<std::string, std::string> Said(const std::string& text) {
  std::map<std::string, std::string> said;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  return said;
}

int Brightness(const uint8_t* p) { return p[0] + p[1] + p[2]; }

TEST(NewPlayerRun, TheMenuNewGameAFightWonAndTheWayHome) {
  vltest::XvfbServer x;
  ASSERT_TRUE(x.Start());
  vltest::TempDir dir;
  vltest::CopyGame(dir, "new-player");
  // The game as a player starts it: the mission waits for New game, and the
  // opening fly-by plays before it.
  vltest::AfterPlayersTicks(dir, "", vltest::PrintTo("printed.txt"));
  x.UseHere();
  vltest::PlayerPath<Step> path{Step::Menu};
  Shot taken;  // each screenshot also stays in its file for the checks below
  int answers = 0;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    switch (path.step) {
      case Step::Menu:
        // The menu has come in: its pointer where the mouse is, then the
        // mouse moves up onto New game.
        if (frame < 100) return true;
        out << "pointer " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        if (!x.Screenshot(dir.File("menu.ppm"), taken)) out << "failed menu screenshot\n";
        // The arrow starts over Options; relative moves travel half as far
        // again in the menu, so this lands on New game.
        x.XDoTool("mousemove_relative 0 -46");
        path.Next(Step::Pointing);
        return true;
      case Step::Pointing:
        // The first motion may come before the window takes the pointer:
        // while the arrow has not moved, the move is made again.
        if (Lua("tostring(iCursor.y < 340)") != "true") {
          if (since % 30 == 0 && Lua("tostring(iCursor.y == 383)") == "true") x.XDoTool("mousemove_relative 0 -46");
          return since < 200;
        }
        out << "pointed " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        if (!x.Screenshot(dir.File("pointed.ppm"), taken)) out << "failed pointed screenshot\n";
        x.XDoTool("click 1");
        path.Next(Step::Clicked);
        return true;
      case Step::Clicked:
        if (Lua("tostring(game.started)") != "true") return since < 200;
        out << "started " << frame << "\n";
        path.Next(Step::Flying);
        return true;
      case Step::Flying:
        // Two seconds into the pilot's flight: the chase view.
        if (Lua("tostring(pilot.step >= 70)") != "true") return since < 1200;
        if (!x.Screenshot(dir.File("flight.ppm"), taken)) out << "failed flight screenshot\n";
        out << "flying " << frame << "\n";
        x.XDoTool("keydown space");
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting:
        if (Lua("tostring(fight.enemyDown)") != "true") return since < 1500;
        x.XDoTool("keyup space");
        out << "won " << frame << " " << Lua("engine_GetVar('player.statistics.shotCounter')") << "\n";
        path.Next(Step::Homeward);
        return true;
      case Step::Homeward:
        // At the station the keeper speaks: the first answer's key, once a
        // second while the dialog shows.
        if (Lua("tostring(iDialog.open)") == "true" && since % 33 == 0) {
          x.XDoTool("key 1");
          ++answers;
        }
        if (Lua("tostring(fight.over)") != "true") return since < 2000;
        out << "home " << frame << " " << answers << "\n";
        path.Next(Step::Done);
        return false;
      case Step::Done:
        return false;
    }
    return false;
  }, 4000);
  auto said = Said(text);
  for (const char* word : {"pointer", "pointed", "started", "flying", "won", "home"})
    ASSERT_EQ(said.count(word), 1u) << word << "\n" << text << "\n" << dir.Read("printed.txt");
  EXPECT_EQ(text.find("failed"), std::string::npos) << text;

  // 1. The menu draws the arrow where the scripts' cursor is, and the click
  // landed on New game under it.
  Shot menu, pointed, flight;
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("menu.ppm"), menu));
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("pointed.ppm"), pointed));
  ASSERT_TRUE(vltest::ReadPPM(dir.Read("flight.ppm"), flight));
  std::istringstream at(said["pointed"]);
  int px = 0, py = 0;
  at >> px >> py;
  EXPECT_GT(py, 290);
  EXPECT_LT(py, 338);
  // The arrow's pixels differ between the two shots only where the pointer
  // stood and stands: near its old place and near its new one.
  const Rect oldPlace{511 - 4, 383 - 4, 511 + 40, 383 + 40}, newPlace{px - 4, py - 4, px + 40, py + 40};
  int changedNear = 0;
  for (const Rect& r : {oldPlace, newPlace})
    for (int y = r.top; y < r.bottom; ++y)
      for (int xx = r.left; xx < r.right; ++xx) {
        const uint8_t *a = menu.At(xx, y), *b = pointed.At(xx, y);
        changedNear += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
      }
  EXPECT_GT(changedNear, 30);

  // 2. In flight the middle of the screen shows the lit ship: many pixels
  // there far brighter than the sky at the screen's top corners.
  const Rect middle{362, 234, 662, 534};
  const int sky = std::max(Brightness(flight.At(20, 20)), Brightness(flight.At(1003, 20)));
  const int lit = flight.Count(middle, [&](const uint8_t* p) { return Brightness(p) > sky + 90; });
  EXPECT_GT(lit, 400) << "sky " << sky;

  // 3. The player's shots destroyed the pirate; the objectives and the
  // mission's end were logged in order; no error line.
  EXPECT_GT(std::atoi(said["won"].substr(said["won"].find(' ') + 1).c_str()), 0);
  const std::string printed = dir.Read("printed.txt");
  std::size_t pos = 0;
  for (const char* line : {"menu: new game", "objective pirate: Destroy the pirate", "fight: your ship is struck by enemy",
                           "fight: the pirate is destroyed", "objective done: pirate", "fight: the ship is home",
                           "objective done: dock", "mission complete"}) {
    pos = printed.find(line, pos);
    ASSERT_NE(pos, std::string::npos) << line << "\n" << printed;
  }
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
