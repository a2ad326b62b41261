// The sample game on an X server of its own, played with the keys: once
// "pship" is the player's ship and a game is started, its gun shows in the
// weapon panel, S and W step its speed down and up, and SPACE held fires it.
#include <gtest/gtest.h>

#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

TEST(PlayerKeysRun, SpeedKeysStepThePlayersShipAndTheFireKeyShoots) {
  vltest::XvfbGame game("xvfb-keys");
  // The check says when the game runs with the player's ship, every change
  // of the ship's set speed, and its first shot. The sample's own save and
  // load two seconds in is left out: a load while the keys are played resets
  // the guns, and a slow machine reaches it before the keys come.
  game.AfterSampleTicks(R"lua(
  if pilot.step < 2 then return end
  if not started then
    started = true
    iMenu.NewGame()
    testSay('flying')
  end
  local speed = tonumber(engine_GetVar("obj.pship.param.p_engine.cur"))
  if lastSpeed and speed ~= lastSpeed then testSay('speed ' .. speed) end
  lastSpeed = speed
  if not shotSaid and tonumber(engine_GetVar("player.statistics.shotCounter")) > 0 then
    shotSaid = true
    testSay('shot')
  end)lua",
                        R"lua(
local started, lastSpeed, shotSaid = false, nil, false
)lua");
  ASSERT_TRUE(game.Start());
  // The weapon panel over the flying ship: the one gun's row, in its ready
  // frame colour, stands at the bottom place of the five (TOP 696 of the
  // sample's layout); the top place and the rocket rows stay empty.
  vltest::Shot shot;
  ASSERT_TRUE(game.ShotAtLine("flying", shot));
  auto frameGreen = [&](int left, int top) {
    return shot.Count({left, top, left + 200, top + 30}, [](const uint8_t* p) {
      return p[0] > 100 && p[0] < 160 && p[1] > 230 && p[2] > 100 && p[2] < 160;
    });
  };
  EXPECT_GT(frameGreen(810, 696), 100);
  EXPECT_EQ(frameGreen(810, 560), 0);
  EXPECT_EQ(frameGreen(14, 696), 0);
  // The ship starts at its engine's maximum, 100: S takes a twentieth off, W
  // puts it back.
  ASSERT_EQ(game.XDoTool("key s"), 0);
  EXPECT_EQ(game.NextLine(), "speed 95");
  ASSERT_EQ(game.XDoTool("key w"), 0);
  EXPECT_EQ(game.NextLine(), "speed 100");
  // SPACE held fires the selected gun at the pirate.
  ASSERT_EQ(game.XDoTool("keydown space"), 0);
  EXPECT_EQ(game.NextLine(), "shot");
  ASSERT_EQ(game.XDoTool("keyup space"), 0);
  EXPECT_EQ(game.ErrorLog(), "");
}

}  // namespace
