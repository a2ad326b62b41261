// The game program on an X server of its own (Xvfb): the sample's command
// panel at the top of the screen over the flying ship. The F1 key pressed on
// the display sends "attackMyTarget" to the wingman; while the command cools
// down, its row's bar shows in the bar colour and grows; once the command is
// ready again the bar is gone.
#include <gtest/gtest.h>

#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Rect;
using vltest::Shot;

TEST(CommandPanelScreenshot, F1ShowsTheAttackCommandsCoolDownBarOnXvfb) {
  vltest::XvfbGame game("xvfb-commands");
  // The check holds the game when the player flies with the wingman, when
  // the command has cooled down for four and a half of its eight seconds (the timer's
  // cur, the game's time) and when it is ready again.
  game.AfterSampleTicks(R"lua(
  if not followers.joined or pilot.step < 2 then return end
  local timer = 'player.followers.commandList.attackMyTarget.timer.'
  local ready = engine_Execute('player.followers.commandList.attackMyTarget', 'isReady')
  if not started then
    started = true
    iMenu.NewGame()
  elseif stage == 'flying' and ready then
    stage = 'sent'
    testHold('flying')
  elseif stage == 'sent' and not ready and tonumber(engine_GetVar(timer .. 'cur')) >= 4.5 then
    stage = 'cooling'
    testHold('cooling')
  elseif stage == 'cooling' and ready then
    stage = 'ready'
  elseif stage == 'ready' then
    -- A frame later: the screen shows the ready command.
    stage = 'done'
    testHold('ready')
    engine_Serv('game', 'quit')
  end)lua",
                        "local started, stage = false, 'flying'\n");
  ASSERT_TRUE(game.Start());
  Shot flying, cooling, ready;
  ASSERT_TRUE(game.ShotAtLine("flying", flying));
  game.Go();
  ASSERT_EQ(game.XDoTool("key F1"), 0);
  ASSERT_TRUE(game.ShotAtLine("cooling", cooling));
  game.Go();
  ASSERT_TRUE(game.ShotAtLine("ready", ready));
  game.Go();
  EXPECT_TRUE(game.EndsWell());

  // The sample's panel: rows 25 apart from the top 20, the bars from the
  // left 568, 8 high and at most 92 wide, in FF40C0FF (the post effects of
  // the game mode dim it: green and blue stand well above red).
  auto barColour = [](const uint8_t* p) { return p[1] > 100 && p[1] > p[0] + 50 && p[2] > p[0] + 60; };
  const Rect attackBar{568, 26, 660, 34}, escapeBar{568, 126, 660, 134};
  // More than 40 of the 92 columns (eight pixels high) after 4.5 of the 8
  // seconds: the frame on the screen was drawn a frame before the timer
  // reached that, at the bar's 52nd column.
  EXPECT_GE(cooling.Count(attackBar, barColour), 40 * 8);
  EXPECT_LT(cooling.Count(attackBar, barColour), 92 * 8);
  for (const Shot* s : {&flying, &ready}) EXPECT_LT(s->Count(attackBar, barColour), 10);
  // The other commands were not sent: no bar.
  for (const Shot* s : {&flying, &cooling, &ready}) EXPECT_LT(s->Count(escapeBar, barColour), 10);
}

}  // namespace
