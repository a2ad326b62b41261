// The sample game's interface in the running program on an X server of its
// own: the main menu's texts over the scene, the console panel on the "~"
// key, and a click on Exit ending the game.
#include <gtest/gtest.h>

#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Rect;

bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

TEST(MenuRun, TheMenuShowsItsTextsTheConsoleOpensOnTildeAndExitEndsTheGame) {
  vltest::XvfbGame game("xvfb-menu");
  // The check the sample runs when it finds one: it says when frames are on
  // the screen, when the console panel shows or hides and when the cursor is
  // over Exit.
  game.AfterSampleTicks("  if n == 3 then testSay('menu') end\n"
                        "  if get_visible('ConsolePanel') ~= consoleShown then\n"
                        "    consoleShown = get_visible('ConsolePanel')\n"
                        "    testSay('console ' .. consoleShown)\n"
                        "  end",
                        "set('ExitButton::ONMOUSEOVER', \"testSay('over exit')\")\n"
                        "local consoleShown = 0\n");
  ASSERT_TRUE(game.Start());
  // 1. The button texts light pixels inside their buttons only: nothing
  // white elsewhere on the menu panel.
  vltest::Shot shot;
  ASSERT_TRUE(game.ShotAtLine("menu", shot));
  const Rect buttons[] = {{362, 290, 662, 338}, {362, 370, 662, 418}, {362, 450, 662, 498}};
  const Rect panel{312, 180, 712, 560};
  int inside[3] = {};
  for (int i = 0; i < 3; ++i) inside[i] = shot.Count(buttons[i], White);
  // The buttons lie apart inside the panel: the rest of its white is outside them.
  const int outside = shot.Count(panel, White) - inside[0] - inside[1] - inside[2];
  for (int i = 0; i < 3; ++i) EXPECT_GT(inside[i], 60) << "button " << i;
  EXPECT_EQ(outside, 0);

  // 2. "~" opens the console panel; typed with Shift (a tilde) it closes and
  // opens it as well.
  ASSERT_EQ(game.XDoTool("key grave"), 0);
  EXPECT_EQ(game.NextLine(), "console 1");
  ASSERT_EQ(game.XDoTool("key shift+grave"), 0);
  EXPECT_EQ(game.NextLine(), "console 0");
  ASSERT_EQ(game.XDoTool("key shift+grave"), 0);
  EXPECT_EQ(game.NextLine(), "console 1");

  // 3. The cursor (from the middle of the layout) moves onto Exit; a click there ends the game.
  ASSERT_EQ(game.XDoTool("mousemove_relative 0 60"), 0);
  ASSERT_EQ(game.NextLine(), "over exit");
  ASSERT_EQ(game.XDoTool("click 1"), 0);
  EXPECT_TRUE(game.EndsWell());
}

// A move of the real mouse reaches the scripts' cursor: iCursor.SetPos hears
// a point right of and below the middle of the layout after a move right and
// down.
TEST(MenuRun, AMouseMoveReachesTheScriptsCursor) {
  vltest::XvfbGame game("xvfb-cursor");
  game.AfterSampleTicks("  if n == 3 then testSay('menu') end",
                        "local heard = false\n"
                        "local setPos = iCursor.SetPos\n"
                        "function iCursor.SetPos(x, y)\n"
                        "  setPos(x, y)\n"
                        "  if not heard and x > 511 and y > 383 then heard = true testSay('cursor moved') end\n"
                        "end\n");
  ASSERT_TRUE(game.Start());
  ASSERT_EQ(game.NextLine(), "menu");
  ASSERT_EQ(game.XDoTool("mousemove_relative 40 60"), 0);
  EXPECT_EQ(game.NextLine(), "cursor moved");
  EXPECT_EQ(game.ErrorLog(), "");
}

}  // namespace
