// The sample game on an X server of its own, played with the keys, in frames
// of exactly 30 ms: once "pship" is the player's ship and a game is started,
// its guns show in the weapon panel, S and W step its speed down and up, and
// SPACE held fires the selected gun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "apps/XvfbGame.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_desktop.h"

namespace {

using vltest::Lua;

// A row of the weapon panel: its place on the screen, and whether it shows.
struct Row {
  vltest::Rect place{0, 0, 0, 0};
  bool shown = false;
};
Row PanelRow(const std::string& name) {
  uint8_t fault = 0;
  auto* row = Desktop() ? dynamic_cast<TRectNode*>(Desktop()->GetChild(fault, name.c_str(), false)) : nullptr;
  if (!row) return {};
  const RECT r = row->AbsoluteRect();
  return {vltest::Rect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                       static_cast<int>(r.bottom)},
          row->Visible()};
}

TEST(PlayerKeysRun, SpeedKeysStepThePlayersShipAndTheFireKeyShoots) {
  vltest::XvfbServer x;
  ASSERT_TRUE(x.Start());
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-keys");
  vltest::AfterSampleTicks(dir, "");
  x.UseHere();
  enum class Step { Waiting, Started, SpeedDown, SpeedUp, Firing };
  vltest::PlayerPath<Step> path{Step::Waiting};
  auto speed = [] { return Lua("tostring(tonumber(engine_GetVar('obj.pship.param.p_engine.cur')))"); };
  vltest::Shot shot;
  const std::string text = vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    switch (path.step) {
      case Step::Waiting:
        if (Lua("tostring(pilot.step >= 2)") != "true") return since < 1500;
        LuaMachine()->RunCommand("iMenu.NewGame()");
        path.Next(Step::Started);
        return true;
      case Step::Started: {
        // A second into the game the weapon panel shows the guns.
        if (since < 33) return true;
        if (!x.Screenshot(dir.File("flying.ppm"), shot)) out << "failed screenshot\n";
        // Each row of the panel in its ready frame colour (FF80FF80) where it
        // shows, and nothing of it where it is hidden.
        for (const char* kind : {"Gun_", "Rocket_"})
          for (int n = 0; n < 5; ++n) {
            const std::string name = kind + std::to_string(n);
            const Row row = PanelRow(name);
            const int framed = shot.Count(row.place, [](const uint8_t* p) {
              return p[0] > 100 && p[0] < 160 && p[1] > 230 && p[2] > 100 && p[2] < 160;
            });
            out << "row " << name << " " << row.shown << " " << framed << " " << row.place.top << "\n";
          }
        out << "speed " << speed() << "\n";
        x.XDoTool("key s");
        path.Next(Step::SpeedDown);
        return true;
      }
      case Step::SpeedDown:
        if (speed() == "100") return since < 200;
        out << "speed " << speed() << "\n";
        x.XDoTool("key w");
        path.Next(Step::SpeedUp);
        return true;
      case Step::SpeedUp:
        if (speed() != "100") return since < 200;
        out << "speed " << speed() << "\n";
        x.XDoTool("keydown space");
        path.Next(Step::Firing);
        return true;
      case Step::Firing:
        if (Lua("tostring(tonumber(engine_GetVar('player.statistics.shotCounter')) > 0)") != "true") return since < 300;
        x.XDoTool("keyup space");
        out << "shot\n";
        return false;
    }
    return false;
  }, 2400);
  EXPECT_EQ(text.find("failed"), std::string::npos) << text;
  // The player's ship carries two guns and a rocket launcher: two gun rows
  // and a rocket row show, stacked at the foot of their columns by the
  // panel; the selected gun's row and the rocket row are framed in the ready
  // colour, and no place without a shown row has a frame.
  std::istringstream in(text);
  std::map<std::string, int> shownAt, framedAt;  // by column and place
  int gunRows = 0, rocketRows = 0;
  std::string speeds;
  bool fired = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "row") {
      std::string name;
      int shown = 0, framed = 0, top = 0;
      words >> name >> shown >> framed >> top;
      const std::string place = name.substr(0, name.find('_')) + " " + std::to_string(top);
      if (shown) {
        (name.rfind("Gun_", 0) == 0 ? gunRows : rocketRows) += 1;
        shownAt[place] = 1;
      }
      framedAt[place] = std::max(framedAt[place], framed);
    } else if (word == "speed") {
      std::string value;
      words >> value;
      speeds += value + " ";
    } else if (word == "shot") {
      fired = true;
    }
  }
  EXPECT_EQ(gunRows, 2) << text;
  EXPECT_EQ(rocketRows, 1) << text;
  int framedGuns = 0, framedRockets = 0;
  for (const auto& [place, framed] : framedAt) {
    if (!shownAt.count(place)) {
      EXPECT_EQ(framed, 0) << place << "\n" << text;
    } else if (framed > 100) {
      (place.rfind("Gun ", 0) == 0 ? framedGuns : framedRockets) += 1;
    }
  }
  EXPECT_EQ(framedGuns, 1) << text;
  EXPECT_EQ(framedRockets, 1) << text;
  // The ship starts at its engine's maximum, 100: S takes a twentieth off, W
  // puts it back; SPACE held fires.
  EXPECT_EQ(speeds, "100 95 100 ") << text;
  EXPECT_TRUE(fired) << text;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
