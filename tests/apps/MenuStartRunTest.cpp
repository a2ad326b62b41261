// The sample's menu as a player meets it, through the game's own start-up in
// frames of exactly 30 ms: until New game only the calm scene runs (nothing
// of the mission, nothing in the log), New game starts the timeline from its
// first tick; the options change the channels' volumes; Esc goes from the
// game to the menu with the arrow pointer and back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_desktop.h"

namespace {

// A check that keeps the timeline for New game and prints to printed.txt.
const std::string kMenuFirst = vltest::PrintTo("printed.txt") + "game.autostart = false\n";

TEST(MenuStartDeath, NothingOfTheMissionRunsBeforeNewGameAndNewGameStartsItsTimeline) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-start");
  vltest::AfterSampleTicks(dir,
                           "  local function state(what)\n"
                           "    print(what .. ': step ' .. pilot.step .. ' ticks ' .. ticks .. ' ordered ' ..\n"
                           "          tostring(world.ordered) .. ' fired ' .. tostring(weapons.fired) ..\n"
                           "          ' menu ' .. get_visible('MainMenu'))\n"
                           "  end\n"
                           "  if n == 10 then print('calm') end\n"
                           "  if n == 60 then state('menu') iMenu.NewGame() end\n"
                           "  if n == 120 then state('flying') end",
                           kMenuFirst);
  vltest::RunFramesInChild(dir, [](int frame, std::ostream&) { return frame < 125; });
  const std::string printed = dir.Read("printed.txt");
  const size_t calm = printed.find("calm\n"), menu = printed.find("menu: step");
  ASSERT_NE(calm, std::string::npos) << printed;
  ASSERT_NE(menu, std::string::npos) << printed;
  // Fifty ticks of the calm scene log nothing, and nothing of the timeline ran.
  EXPECT_EQ(menu, calm + 5) << printed;
  EXPECT_NE(printed.find("menu: step 0 ticks 0 ordered false fired false menu 1\n"), std::string::npos) << printed;
  const size_t ordered = printed.find("ship_a to station");
  ASSERT_NE(ordered, std::string::npos) << printed;
  EXPECT_GT(ordered, menu) << printed;
  // New game: the menu is gone and the timeline runs from its first tick, the
  // pilot from the timeline's 45th.
  EXPECT_NE(printed.find("menu: new game\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("flying: step 16 ticks 60 ordered true fired true menu 0\n"), std::string::npos) << printed;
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
      << EvalLuaString("tostring(game.started)") << "\n";
}

TEST(MenuStartDeath, TheOptionsChangeTheVolumesAndEscGoesToTheMenuAndBack) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-options");
  vltest::AfterSampleTicks(dir, "", kMenuFirst);
  const std::string text = vltest::RunFramesInChild(dir, [](int frame, std::ostream& out) {
    switch (frame) {
      case 10:
        Report(out, "menu");
        ClickAt(512, 394);  // Options
        Report(out, "options");
        for (int i = 0; i < 3; ++i) ClickAt(585, 314);    // music down
        for (int i = 0; i < 10; ++i) ClickAt(585, 384);   // sound down to nothing
        out << Text("OptionMusic") << ", " << Text("OptionSound") << "\n";
        break;
      case 50:  // the muted channels faded out within their second
        Report(out, "set");
        ClickAt(512, 464);  // Back
        Report(out, "back");
        break;
      case 55:
        ClickAt(512, 314);  // New game
        Report(out, "new game");
        break;
      case 60:
        Desktop()->MouseMove(100, 0);  // the game's centre cross
        Esc();
        Report(out, "esc");
        break;
      case 65:
        Esc();
        Report(out, "esc again");
        break;
      case 70:
        Esc();
        Report(out, "esc in the game");
        return false;
    }
    return true;
  });
  // The music at 70 percent of its 70, the sounds muted; each level shows.
  EXPECT_EQ(text,
            "menu: 101 mode 2 cursor 0 511,383 music 70 ambience 40 started false\n"
            "options: 110 mode 2 cursor 0 512,394 music 70 ambience 40 started false\n"
            "Music volume: 70%, Sound volume: 0%\n"
            "set: 110 mode 2 cursor 0 585,384 music 49 ambience 0 started false\n"
            "back: 101 mode 2 cursor 0 512,464 music 49 ambience 0 started false\n"
            "new game: 001 mode 1 cursor 0 512,314 music 49 ambience 0 started true\n"
            "esc: 101 mode 2 cursor 0 511,383 music 49 ambience 0 started true\n"
            "esc again: 001 mode 1 cursor 0 511,383 music 49 ambience 0 started true\n"
            "esc in the game: 101 mode 2 cursor 0 511,383 music 49 ambience 0 started true\n");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
