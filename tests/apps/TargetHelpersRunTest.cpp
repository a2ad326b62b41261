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
  // What the check sees stands still, whatever the machine's frame times:
  // the player's ship stops where it took off, the pirate and its tender
  // keep their posts ahead of it (they never start looking around for a
  // fight), the bench's cockpit view and afterburner stay off, and the check
  // waits for the raider to stop at the outpost's gate and for the
  // stealthed pirate to be gone. The three enemies then stand still in front
  // of the camera, near the centre; which one stands nearest it depends on
  // where the raider stopped.
  //
  // Then the check puts waypoint helpers on the world's still objects (some
  // of them stand behind the camera), clears the selection the fight's start
  // made and selects the enemy nearest to the centre. Fifteen ticks later
  // (the active frame grown) it holds for a screenshot with the helpers,
  // then one tick later for one without them. Then it says what the
  // selection commands select and which enemy is nearest the ship, selects
  // the enemy nearest the centre again, and says the rocket target once the
  // lock pointer has made it again. A step that never comes says so within
  // a bounded count of ticks.
  game.AfterSampleTicks(R"lua(
  if pilot.step < 1 then return end
  if not started then
    started = true
    engine_Serv('SHIP', 'SPEED', 'SET', '0')
    iMenu.NewGame()
    return
  end
  if stage == 'wait' then
    if mission.helped.raider and mission.arrived and weapons.pirateDeleted and
        tonumber(engine_GetObjSpeed(engine_GetHex('obj.raider'))) < 1 then
      for _, id in ipairs({ 'station', 'asteroid', 'screen', 'radar', 'anchor_start' }) do
        engine_Serv('HELPER', 'ADD', 'WAYPOINT', engine_GetHex('obj.' .. id))
      end
      engine_Serv('TARGET', 'SETID', '')
      stage, at = 'find', n
    elseif n == 600 then
      quitSaying('still ' .. tostring(mission.helped.raider) .. ' ' .. tostring(mission.arrived) .. ' ' ..
                 tostring(weapons.pirateDeleted))
    end
  elseif stage == 'find' then
    engine_Serv('TARGET', 'CENTRALENEMY')
    local id = engine_Serv('TARGET', 'GETID')
    if id ~= '' then
      testSay('central ' .. id)
      stage, at = 'grow', n
    elseif n == at + 50 then
      quitSaying('central none')
    end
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
    testSay('nearest ' .. nearest())
    -- The lock pointer flies onto the frame of the enemy nearest the centre.
    engine_Serv('TARGET', 'CENTRALENEMY')
    engine_SetVar('obj.pship.rocketTarget', '0')
    testSay('rocket target ' .. engine_GetVar('obj.pship.rocketTarget'))
    stage, at = 'lock', n
  elseif stage == 'lock' then
    local target = engine_GetVar('obj.pship.rocketTarget')
    if target ~= '0' and target ~= '' then
      local named = target
      for _, id in ipairs(enemies) do
        if target == engine_GetHex('obj.' .. id) then named = id end
      end
      quitSaying('rocket target ' .. named)
    elseif n == at + 100 then
      quitSaying('rocket target none')
    end
  end)lua",
                        R"lua(local started, stage, at = false, 'wait', 0
local enemies = { 'enemy', 'tender', 'raider' }
-- The pirates keep their posts; the ship is neither shown from the cockpit
-- nor pushed by the afterburner.
function followers.start.enemy() end
function followers.start.tender() end
function bench.pilotTick() end
-- The enemy nearest the player's ship.
local function nearest()
  local best, bestRange
  for _, id in ipairs(enemies) do
    local range = engine_PhRange(engine_GetVar('obj.pship.hex'), engine_GetVar('obj.' .. id .. '.hex'))
    if not bestRange or range < bestRange then best, bestRange = id, range end
  end
  return best
end
local function quitSaying(text)
  testSay(text)
  stage = 'done'
  engine_Serv('game', 'quit')
end
)lua");
  ASSERT_TRUE(game.Start());
  const std::set<std::string> enemies{"enemy", "tender", "raider"};
  const std::string central = game.NextLine();
  ASSERT_EQ(central.rfind("central ", 0), 0u) << central;
  const std::string selected = central.substr(8);
  EXPECT_TRUE(enemies.count(selected)) << central;
  Shot with, without;
  ASSERT_TRUE(game.ShotAtLine("helpers", with));
  game.Go();
  ASSERT_TRUE(game.ShotAtLine("no helpers", without));
  game.Go();
  // From the central enemy the next enemy is another one; the nearest
  // enemy is the one nearest the player's ship.
  const std::string next = game.NextLine(), nearestCommand = game.NextLine(), nearest = game.NextLine();
  EXPECT_TRUE(next.rfind("NEXTENEMY ", 0) == 0 && enemies.count(next.substr(10)) && next.substr(10) != selected)
      << next << " after " << central;
  ASSERT_EQ(nearest.rfind("nearest ", 0), 0u) << nearest;
  EXPECT_EQ(nearestCommand, "NEARESTENEMY " + nearest.substr(8));
  // The lock pointer makes the central enemy the rocket target.
  EXPECT_EQ(game.NextLine(), "rocket target 0");
  EXPECT_EQ(game.NextLine(), "rocket target " + selected);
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
