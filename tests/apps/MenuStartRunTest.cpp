// The sample's menu as a player meets it, through the game's own start-up in
// frames of exactly 30 ms: until New game only the calm scene runs (nothing
// of the mission, nothing in the log), New game starts the timeline from its
// first tick; the options change the channels' volumes, which the next start
// keeps; Esc goes from the
// game to the menu with the arrow pointer, pausing it, and back; the game
// shows the centre cross at once, after New game and after the pause. In the
// first menu, the options and the opening fly-by the keys of the README's
// table and the mouse buttons act only where the README says
// (apps/SampleKeys.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "apps/SampleKeys.h"
#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_desktop.h"

namespace {

// A check that keeps the timeline for New game and prints to printed.txt.
const std::string kMenuFirst = vltest::PrintTo("printed.txt") + "game.autostart = false\n";

// The check's state line: the pilot's step, the timeline's ticks, the
// sample's ticks since New game, whether the ships have their orders and
// fired, and whether the menu shows.
const std::string kState =
    "function state(what)\n"
    "  print(what .. ': step ' .. pilot.step .. ' ticks ' .. ticks .. ' since ' .. (tickCount - (startAt or tickCount)) ..\n"
    "        ' ordered ' .. tostring(world.ordered) .. ' fired ' .. tostring(weapons.fired) ..\n"
    "        ' menu ' .. get_visible('MainMenu'))\n"
    "end\n";

TEST(MenuStartDeath, NothingOfTheMissionRunsBeforeNewGameAndNewGameStartsItsTimeline) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-start");
  vltest::AfterSampleTicks(dir, "  tickCount = n", kMenuFirst + kState);
  vltest::RunFramesInChild(dir, [](int frame, std::ostream&) {
    if (frame == 30) LuaMachine()->RunCommand("print('calm')");
    if (frame == 150) LuaMachine()->RunCommand("state('menu') startAt = tickCount iMenu.NewGame()");
    if (frame == 400) LuaMachine()->RunCommand("state('flying')");
    return frame < 400;
  });
  const std::string printed = dir.Read("printed.txt");
  const size_t calm = printed.find("calm\n"), menu = printed.find("menu: step");
  ASSERT_NE(calm, std::string::npos) << printed;
  ASSERT_NE(menu, std::string::npos) << printed;
  // Four seconds of the calm scene log nothing but the menu's own motion, and
  // nothing of the timeline ran.
  std::istringstream between(printed.substr(calm + 5, menu - calm - 5));
  for (std::string line; std::getline(between, line);) EXPECT_EQ(line.rfind("menu: ", 0), 0u) << line;
  const std::string calmState = "menu: step 0 ticks 0 since 0 ordered false fired false menu 1\n";
  EXPECT_EQ(printed.compare(menu, calmState.size(), calmState), 0) << printed.substr(menu);
  const size_t ordered = printed.find("ship_a to station");
  ASSERT_NE(ordered, std::string::npos) << printed;
  EXPECT_GT(ordered, menu) << printed;
  // New game: the menu is gone and the timeline counts from its first tick,
  // the pilot from the timeline's 45th.
  const size_t flying = printed.find("flying: ");
  ASSERT_NE(flying, std::string::npos) << printed;
  int step = 0, ticks = 0, since = 0;
  char rest[128] = {};
  ASSERT_EQ(std::sscanf(printed.c_str() + flying, "flying: step %d ticks %d since %d %127[^\n]", &step, &ticks, &since,
                        rest),
            4)
      << printed.substr(flying);
  EXPECT_EQ(ticks, since);
  EXPECT_GT(ticks, 45);
  EXPECT_EQ(step, ticks - 44);
  EXPECT_STREQ(rest, "ordered true fired true menu 0");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The start-up's loading-bar updates draw the loading screen when it changed,
// not at every update: the same picture is not drawn and presented again.
TEST(MenuStartDeath, TheStartDrawsTheLoadingScreenOnlyWhenItChanged) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-loading");
  const std::string out = vltest::RunFramesInChild(dir, [](int, std::ostream& out) {
    out << "loading frames " << Desktop()->loadingFrames << " skipped " << Desktop()->loadingFramesSkipped << "\n";
    return false;
  });
  int frames = 0, skipped = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "loading frames %d skipped %d", &frames, &skipped), 2) << out;
  EXPECT_GE(frames, 1);
  EXPECT_GT(skipped, frames);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// A click of the left button at a point of the layout: the scripts' cursor
// is put there first, as a mouse move would.
void ClickAt(int x, int y) {
  LuaMachine()->RunCommand("engine_Serv('CURSOR', 'SETPOS', '" + std::to_string(x) + "', '" + std::to_string(y) +
                           "')");
  Desktop()->MouseButton(0, true);
  Desktop()->MouseButton(0, false);
}

void Esc() {
  Desktop()->KeyEvent(1, true);
  Desktop()->KeyEvent(1, false);
}

std::string Text(const char* node) {
  uint8_t fault = 0;
  auto* label = dynamic_cast<TLabelNode*>(Desktop()->GetChild(fault, node, false));
  return label ? label->GetText() : "-";
}

// In the child, one line for each step: what the menu shows (main menu,
// options panel, New game button), the desktop's mode, the cursor's image
// and point, the volumes of the music and the ambience in percent, and
// whether the game started.
void Report(std::ostream& out, const char* step) {
  const int music = static_cast<int>(SoundEngine()->GetVolume(sgMusic) * 100 + 0.5f);
  const int ambience = static_cast<int>(SoundEngine()->GetVolume(sgAmbience) * 100 + 0.5f);
  out << step << ": " << EvalLuaString("get_visible('MainMenu') .. get_visible('OptionsPanel') .. "
                                       "get_visible('NewGameButton')")
      << " mode " << int(Desktop()->interfaceMode) << " cursor " << Cursor().Selected() << " " << Cursor().GetX()
      << "," << Cursor().GetY() << " music " << music << " ambience " << ambience << " started "
      << EvalLuaString("tostring(game.started)") << " paused " << Desktop()->pause << "\n";
}

TEST(MenuStartDeath, TheOptionsChangeTheVolumesTheNextStartKeepsThemAndEscGoesToTheMenuAndBack) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-options");
  vltest::AfterSampleTicks(dir, "", kMenuFirst);
  // The settings an earlier build of the game wrote, before it kept the
  // volumes: the first start reads them without an error line and the
  // volumes start at their full levels.
  std::filesystem::copy_file(vltest::SourceDir() + "/tests/apps/fixtures/new_before_volumes.cfg",
                             dir.File("new.cfg"));
  // Clicks stand ten frames apart: closer ones would be double clicks.
  const std::string text = vltest::RunFramesInChild(dir, [](int frame, std::ostream& out) {
    if (frame == 60) {  // the channels' volumes have faded in
      Report(out, "menu");
      out << vltest::PressedKeys("first menu") << "\n";
      ClickAt(512, 394);  // Options
    }
    if (frame == 70) {
      Report(out, "options");
      out << vltest::PressedKeys("options") << "\n";
    }
    if (frame >= 80 && frame < 110 && frame % 10 == 0) ClickAt(585, 314);   // music down, three times
    if (frame >= 110 && frame < 210 && frame % 10 == 0) ClickAt(585, 384);  // sound down, ten times
    if (frame == 250) {  // the muted channels faded out within their second
      out << Text("OptionMusic") << ", " << Text("OptionSound") << "\n";
      Report(out, "set");
      ClickAt(512, 464);  // Back
      Report(out, "back");
    }
    if (frame == 260) {
      ClickAt(512, 314);  // New game
      Report(out, "new game");
    }
    if (frame == 265) out << vltest::PressedKeys("fly-by") << "\n";
    if (frame == 270) {
      Desktop()->MouseMove(100, 0);  // the game's centre cross
      Esc();
      Report(out, "esc");
    }
    if (frame == 280) {
      Esc();
      Report(out, "esc again");
    }
    if (frame == 290) {
      Esc();
      Report(out, "esc in the game");
    }
    if (frame == 300) ClickAt(512, 474);  // Exit: the game ends as a player ends it
    return frame < 310;
  });
  vltest::ExpectKeysAsTheReadmeSays(text, {"first menu", "options", "fly-by"});
  std::string reports;
  for (const std::string& line : vltest::Lines(text))
    if (line.rfind("keys ", 0) != 0) reports += line + "\n";
  // The music at 70 percent of its 70, the sounds muted; each level shows.
  // In the game the centre cross (cursor 1) stands in the middle from the
  // start, before any mouse move.
  EXPECT_EQ(reports,
            "menu: 101 mode 2 cursor 0 511,383 music 70 ambience 40 started false paused 0\n"
            "options: 110 mode 2 cursor 0 512,394 music 70 ambience 40 started false paused 0\n"
            "Music volume: 70%, Sound volume: 0%\n"
            "set: 110 mode 2 cursor 0 585,384 music 49 ambience 0 started false paused 0\n"
            "back: 101 mode 2 cursor 0 512,464 music 49 ambience 0 started false paused 0\n"
            "new game: 001 mode 1 cursor 1 511,383 music 49 ambience 0 started true paused 0\n"
            "esc: 101 mode 2 cursor 0 511,383 music 49 ambience 0 started true paused 1\n"
            "esc again: 001 mode 1 cursor 1 511,383 music 49 ambience 0 started true paused 0\n"
            "esc in the game: 101 mode 2 cursor 0 511,383 music 49 ambience 0 started true paused 1\n");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  // The game started again in its folder: the options show the levels the
  // player left, and the channels play at them from the start.
  const std::string again = vltest::RunFramesInChild(dir, [](int frame, std::ostream& out) {
    if (frame < 60) return true;
    out << Text("OptionMusic") << ", " << Text("OptionSound") << "\n";
    Report(out, "again");
    return false;
  });
  EXPECT_EQ(again,
            "Music volume: 70%, Sound volume: 0%\n"
            "again: 101 mode 2 cursor 0 511,383 music 49 ambience 0 started false paused 0\n");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
