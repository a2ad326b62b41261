// The game program on an X server of its own (Xvfb): ship A's volley at the
// pirate, seen from the pirate's chase view. Against a screenshot taken
// while the camera rests on the pirate before its first hit, one of the game
// paused at that hit shows the sparks thrown out where the shot struck and
// the shield's flash around the pirate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Shot;

// Where the chase view holds the ship it follows: below the middle of the
// screen (the view looks over the ship from behind and above).
constexpr int kShipX = 512, kShipY = 580, kAround = 100;

// Pixels around the pirate that the hit changed to its colours: the sparks
// of the template ("FFFFE080" cooling to "FF3000") and the shield flash's
// warm glow, red well above blue. The camera rests on the resting pirate, so
// everything else there (the hull, its lamps, the stars) stays as it was.
int HitColoured(const Shot& before, const Shot& after) {
  int n = 0;
  for (int y = kShipY - kAround; y < kShipY + kAround; ++y)
    for (int x = kShipX - kAround; x < kShipX + kAround; ++x) {
      const uint8_t *p = before.At(x, y), *q = after.At(x, y);
      const bool changed = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
      n += changed && q[0] >= 150 && q[0] - q[2] >= 60;
    }
  return n;
}

TEST(VolleyScreenshot, ThePiratesHitsShowTheirSparksAndShieldFlashOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-volley");
  // The check: the sample's gun alone (its rocket would end the pirate before
  // the first shot arrives) and no player's flight (it takes the camera);
  // the red planet, whose bands share the colours of a hit, leaves the
  // scene, and the screen is drawn without post-processing. Once the volley
  // is under way the camera follows the pirate. When it has come to rest
  // there, before any hit, the tick says "aimed" and waits for the test's
  // go-ahead (the last frame stays on the screen meanwhile). In the tick in
  // which the pirate's gauges first fall the game pauses, which freezes the
  // effects as they are, and the tick says "hit".
  dir.Write("data/Scripts/autorun.lua", R"lua(
local function say(text)
  local f = io.open('said.fifo', 'w') f:write(text, '\n') f:close()
end
local function gauges()
  local t = {}
  for _, g in ipairs({ 'shield', 'armor', 'durability' }) do
    t[#t + 1] = tonumber(engine_GetVar('obj.pirate.param.' .. g))
  end
  return table.concat(t, ' ')
end
function weapons.arm()
  engine_SetVar('obj.ship_a.slots.back.item', 'sample_gun')
end
pilot.tick = function() end
local sampleTick, step, camera, intact = obj_Tick, 'start', nil, nil
function obj_Tick(ms)
  sampleTick(ms)
  if step == 'start' then
    iMenu.NewGame()
    engine_DelVar('obj.sample_planet_red')
    engine_EnableRenderPostProcess(0)
    step = 'waiting'
  elseif step == 'waiting' and weapons.fired then
    world.bind('pirate')
    engine_CameraOnObj('pirate')
    engine_SetCameraAlign('', '', '', '')
    intact = gauges()
    step = 'aiming'
  elseif step == 'aiming' then
    local x, y, z = engine_CameraGetPos()
    local now = x .. ' ' .. y .. ' ' .. z
    if now == camera and gauges() == intact then
      say('aimed ' .. intact)
      local g = io.open('go.fifo', 'r') g:read('*l') g:close()
      step = 'firing'
    end
    camera = now
  elseif step == 'firing' and gauges() ~= intact then
    engine_Desktop('desktop::PAUSE', '1')
    say('hit ' .. gauges())
    step = 'done'
  end
end
)lua");
  ASSERT_EQ(mkfifo(dir.File("go.fifo").c_str(), 0600), 0);
  vltest::XvfbGame game(dir);
  std::string failure;
  ASSERT_TRUE(game.Start(failure)) << failure;
  Shot aimed, hit, next;
  std::string heard[2], out;
  heard[0] = game.NextLine();
  const bool aimedTaken = game.Screenshot(aimed, out);
  std::ofstream(dir.File("go.fifo")) << "go\n";
  heard[1] = game.NextLine();
  // The paused game draws the same frame over and over: screenshots until
  // two in a row agree (the first may still show the frame before the hit).
  bool still = false;
  for (int i = 0; i < 20 && !still && game.Screenshot(hit, out); ++i)
    still = game.Screenshot(next, out) && vltest::ChangedPixels(hit, next) == 0;
  ASSERT_EQ(heard[0], "aimed 120 40 1000") << dir.Read("logs/errlog.txt");
  // The sample gun's hits take the shield first (40 a hit).
  ASSERT_EQ(heard[1].rfind("hit ", 0), 0u) << dir.Read("logs/errlog.txt");
  EXPECT_NE(heard[1], "hit 120 40 1000");
  EXPECT_EQ(heard[1].substr(heard[1].size() - 8), " 40 1000") << heard[1];
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  ASSERT_TRUE(aimedTaken) << out;
  ASSERT_TRUE(still) << out;
  ASSERT_EQ(aimed.width * aimed.height, 1024 * 768);
  ASSERT_EQ(hit.width * hit.height, 1024 * 768);
  // The sparks and the flash stand around the pirate (about 150 pixels).
  EXPECT_GT(HitColoured(aimed, hit), 50);
}

}  // namespace
