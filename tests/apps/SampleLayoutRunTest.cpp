// The sample's interface laid out as the player sees it, in the game program
// started as the player starts it (frames of exactly 30 ms), at the settings'
// 1024 x 768 (the won game of apps/SampleGames.h) and at 1280 x 960: over the menu no heads-up display; in the
// menu and in the flight no two shown widgets overlap outside a container,
// every text fits its box, the lists name their ships and no lamp is lit for
// what did not happen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "apps/HudWidgets.h"
#include "apps/SampleGames.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/SettingsRecord.h"
#include "support/TestSupport.h"

namespace {

using vltest::Lua;

// The layout's lines of a game: the menu's and the flight's reports, the
// heads-up display's visibility, the lists' names and the lamps lit.
void CheckLayout(const std::string& text) {
  std::istringstream in(text);
  std::string section, menu, flight, names;
  std::string huds;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0) {
      section = line.substr(3);
      continue;
    }
    if (line.rfind("hud ", 0) == 0) {
      huds += line.substr(4);
      continue;
    }
    if (line.rfind("names", 0) == 0) {
      names = line.substr(5);
      continue;
    }
    if (line.rfind("lit ", 0) == 0) {
      ADD_FAILURE() << line;
      continue;
    }
    if (line.rfind("widget ", 0) == 0) {
      (section == "menu" ? menu : flight) += line.substr(7) + " ";
      continue;
    }
    ADD_FAILURE() << section << ": " << line;
  }
  // Over the menu no heads-up display; in the flight it shows.
  EXPECT_EQ(huds, "01") << text;
  EXPECT_NE(menu.find("NewGameButton"), std::string::npos) << text;
  for (const char* hudPart : {"ParametersPanel", "CommandPanel", "Radar", "TargetPanel"}) {
    EXPECT_EQ(menu.find(hudPart), std::string::npos) << hudPart << "\n" << text;
    EXPECT_NE(flight.find(hudPart), std::string::npos) << hudPart << "\n" << text;
  }
  // The lists name their ships.
  EXPECT_EQ(names, " Pirate Vex Pirate tender Raider / Wingman Rook Trader Alma Trader Brisk") << text;
}

struct Size {
  uint32_t width, height;
};

class SampleLayoutRun : public ::testing::TestWithParam<Size> {};

TEST_P(SampleLayoutRun, TheMenuAndTheFlightShowEveryWidgetClearAndEveryTextInItsBox) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-layout");
  SettingsRecord settings;
  ASSERT_EQ(ReadSettingsFile(dir.File("config.bin"), settings), SettingsReadResult::Ok);
  settings.width = GetParam().width;
  settings.height = GetParam().height;
  ASSERT_TRUE(WriteSettingsFile(dir.File("config.bin"), settings));
  vltest::AfterPlayersTicks(dir, "");
  int flying = -1;
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame == 100) {
      vltest::ReportLayout(out, "menu");
      out << "hud " << Lua("get_visible('Hud')") << "\n";
      LuaMachine()->RunCommand("iMenu.NewGame()");
      return true;
    }
    if (frame < 100) return true;
    // The mission's lamp stays dark until something of the mission happened.
    if (Lua("tostring(get_visible('itMissionComplete'))") == "1") out << "lit itMissionComplete " << frame << "\n";
    if (flying < 0 && Lua("tostring(intro.done and pilot.step >= 60 and fight.started)") == "true") flying = frame;
    if (flying >= 0 && frame == flying + 30) {
      vltest::ReportLayout(out, "flight");
      out << "hud " << Lua("get_visible('Hud')") << "\n";
      out << "names" << vltest::ListTexts("EnemyList") << " /" << vltest::ListTexts("FriendList") << "\n";
      return false;
    }
    return frame < 2000;
  });
  CheckLayout(text);
}

// The settings' own 1024 x 768, in the won game: the player's game starts
// in them.
TEST(SampleWonGame, TheMenuAndTheFlightShowEveryWidgetClearAndEveryTextInItsBoxAt1024x768) {
  const vltest::PlayedGame& game = vltest::WonSampleGame();
  EXPECT_EQ(game.failure, "") << game.text;
  SettingsRecord settings;
  ASSERT_EQ(ReadSettingsFile(game.dir.File("config.bin"), settings), SettingsReadResult::Ok);
  EXPECT_EQ(settings.width, 1024u);
  EXPECT_EQ(settings.height, 768u);
  CheckLayout(game.dir.Read("layout.txt"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleLayoutRun, ::testing::Values(Size{1280, 960}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
