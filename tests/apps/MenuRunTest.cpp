// The sample game's interface in the running program on an X server of its
// own: the main menu's texts over the scene, the console panel on the "~"
// key, and a click on Exit ending the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/XvfbGame.h"
#include "apps/GameFolder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Rect {
  int left, top, right, bottom;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

TEST(MenuRun, TheMenuShowsItsTextsTheConsoleOpensOnTildeAndExitEndsTheGame) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-menu");
  // The check the sample runs when it finds one: it says when frames are on
  // the screen, when the console panel shows and when the cursor is over Exit.
  dir.Write("data/Scripts/autorun.lua",
            "function autorunSay(text) local f = io.open('said.fifo', 'w') f:write(text, '\\n') f:close() end\n"
            "set('ExitButton::ONMOUSEOVER', \"autorunSay('over exit')\")\n"
            "local sampleTick, ticks, consoleSaid = obj_Tick, 0, false\n"
            "function obj_Tick(ms)\n"
            "  sampleTick(ms)\n"
            "  ticks = ticks + 1\n"
            "  if ticks == 3 then autorunSay('menu') end\n"
            "  if not consoleSaid and get_visible('ConsolePanel') == 1 then\n"
            "    consoleSaid = true\n"
            "    autorunSay('console ' .. get_visible('ConsolePanel'))\n"
            "  end\n"
            "end\n");

  vltest::XvfbGame game(dir);
  std::string failure;
  ASSERT_TRUE(game.Start(failure)) << failure;
  ASSERT_EQ(game.NextLine(), "menu") << dir.Read("logs/errlog.txt");

  // 1. The button texts light pixels inside their buttons only: nothing
  // white elsewhere on the menu panel.
  vltest::Shot shot;
  std::string out;
  ASSERT_TRUE(game.Screenshot(shot, out)) << out;
  ASSERT_EQ(shot.width, 1024);
  ASSERT_EQ(shot.height, 768);
  const Rect buttons[] = {{362, 290, 662, 338}, {362, 370, 662, 418}, {362, 450, 662, 498}};
  const Rect panel{312, 180, 712, 560};
  int inside[3] = {}, outside = 0;
  for (int y = panel.top; y < panel.bottom; ++y)
    for (int x = panel.left; x < panel.right; ++x) {
      if (!White(shot.At(x, y))) continue;
      bool counted = false;
      for (int i = 0; i < 3; ++i)
        if (buttons[i].Holds(x, y)) ++inside[i], counted = true;
      outside += !counted;
    }
  for (int i = 0; i < 3; ++i) EXPECT_GT(inside[i], 60) << "button " << i;
  EXPECT_EQ(outside, 0);

  // 2. "~" opens the console panel.
  ASSERT_EQ(game.XDoTool("key grave"), 0);
  EXPECT_EQ(game.NextLine(), "console 1");

  // 3. The cursor (from the middle of the layout) moves onto Exit; a click there ends the game.
  ASSERT_EQ(game.XDoTool("mousemove_relative 0 60"), 0);
  ASSERT_EQ(game.NextLine(), "over exit");
  ASSERT_EQ(game.XDoTool("click 1"), 0);
  const int status = game.WaitEnd(120);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
