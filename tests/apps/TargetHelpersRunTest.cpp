// The sample's target helpers in the game program on an X server of its
// own: once the mission's ships have their helpers, the enemy on screen is
// selected and framed, the selection commands name it, and the rocket lock
// pointer, flying onto its frame near the centre, makes it the rocket target.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Shot;

TEST(TargetHelpersRun, TheEnemyIsFramedSelectedAndLockedOnXvfb) {
  vltest::XvfbGame game("xvfb-helpers");
  // The check stops the player's ship once the game runs, waits for the
  // raider's helper, puts waypoint helpers on the world's still objects
  // (some of them stand behind the camera) and selects the enemy nearest to
  // the centre until one is on screen. Fifteen ticks later (the active frame grown) it holds for a
  // screenshot with the helpers, then one tick later for one without them.
  // Then it says what the selection commands select, selects the enemy
  // nearest the centre again, and says the rocket target once the lock
  // pointer has made it again.
  game.AfterSampleTicks(R"lua(
  if pilot.step < 2 then return end
  if not started then
    started = true
    iMenu.NewGame()
    engine_Serv('SHIP', 'SPEED', 'SET', '0')
    return
  end
  if not mission.helped.raider then return end
  if not marked then
    marked = true
    for _, id in ipairs({ 'station', 'asteroid', 'screen', 'radar', 'anchor_start' }) do
      engine_Serv('HELPER', 'ADD', 'WAYPOINT', engine_GetHex('obj.' .. id))
    end
  end
  if stage == 'find' then
    engine_Serv('TARGET', 'CENTRALENEMY')
    local id = engine_Serv('TARGET', 'GETID')
    if id ~= '' then testSay('central ' .. id) stage, at = 'grow', n end
  elseif stage == 'grow' and n == at + 15 then
    testHold('helpers')
    set('spaceAH::VISIBLE', '0')
    stage = 'bare'
  elseif stage == 'bare' then
    testHold('no helpers')
    set('spaceAH::VISIBLE', '1')
    for _, command in ipairs({ 'NEXTENEMY', 'NEARESTENEMY' }) do
      engine_Serv('TARGET', command)
      testSay(command .. ' ' .. engine_Serv('TARGET', 'GETID'))
    end
    -- The lock pointer flies onto the frame of the enemy nearest the centre.
    engine_Serv('TARGET', 'CENTRALENEMY')
    engine_SetVar('obj.pship.rocketTarget', '0')
    testSay('rocket target ' .. engine_GetVar('obj.pship.rocketTarget'))
    stage = 'lock'
  elseif stage == 'lock' then
    local target = engine_GetVar('obj.pship.rocketTarget')
    if target ~= '0' and target ~= '' then
      local named = target
      for _, id in ipairs({ 'enemy', 'tender', 'raider' }) do
        if engine_IsVar('obj.' .. id) == 1 and target == engine_GetHex('obj.' .. id) then named = id end
      end
      testSay('rocket target ' .. named)
      stage = 'done'
      engine_Serv('game', 'quit')
    end
  end)lua",
                        "local started, marked, stage, at = false, false, 'find', 0\n");
  ASSERT_TRUE(game.Start());
  // The game runs in real time here, so which enemy stands nearest the
  // centre of the stopped ship's view depends on where the ship stopped;
  // each command names one of the mission's enemies: the pirate ("enemy"),
  // its tender or the raider.
  const std::set<std::string> enemies{"enemy", "tender", "raider"};
  auto namesAnEnemy = [&](const std::string& head) {
    const std::string line = game.NextLine();
    if (line.rfind(head + " ", 0) == 0 && enemies.count(line.substr(head.size() + 1)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" after " << head;
  };
  EXPECT_TRUE(namesAnEnemy("central"));
  Shot with, without;
  ASSERT_TRUE(game.ShotAtLine("helpers", with));
  game.Go();
  ASSERT_TRUE(game.ShotAtLine("no helpers", without));
  game.Go();
  EXPECT_TRUE(namesAnEnemy("NEXTENEMY"));
  EXPECT_TRUE(namesAnEnemy("NEARESTENEMY"));
  EXPECT_EQ(game.NextLine(), "rocket target 0");
  EXPECT_TRUE(namesAnEnemy("rocket target"));
  EXPECT_TRUE(game.EndsWell());
  // What the helpers add to the picture: the enemy's red frame, and the
  // border pointers of the friends (green), neutrals (yellow) and waypoints
  // (cyan) off screen, which stand on the ellipse of 200 x 150 round the
  // centre.
  auto added = [&](auto colour, auto where) {
    int n = 0;
    for (int y = 0; y < with.height; ++y)
      for (int x = 0; x < with.width; ++x) n += where(x, y) && colour(with.At(x, y)) && !colour(without.At(x, y));
    return n;
  };
  auto anywhere = [](int, int) { return true; };
  auto onTheEllipse = [](int x, int y) {
    const double u = (x - 511) / 200.0, v = (y - 383) / 150.0, r = u * u + v * v;
    return r > 0.8 && r < 1.25;
  };
  // The scene's light and the post-processing leave about three quarters
  // of the helpers' colours.
  auto enemyRed = [](const uint8_t* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; };
  auto pointerColour = [](const uint8_t* p) {
    return (p[0] < 110 && p[1] > 150 && p[2] < 120) || (p[0] > 150 && p[1] > 130 && p[2] < 90) ||
           (p[0] < 110 && p[1] > 120 && p[2] > 140);
  };
  EXPECT_GT(added(enemyRed, anywhere), 300);
  EXPECT_GT(added(pointerColour, onTheEllipse), 60);
}

}  // namespace
