// The game program on an X server of its own (Xvfb): what the player sees
// after New game. The player's ship fills the middle below the sight, its
// hull lit by the system's sun and ambient light; the objective line stands
// at the foot of the screen right of the radar, the
// weapon panel shows the player's gun row and the radar its disc, all drawn
// sharp: ordinary flight runs no full-screen filter, and the radial blur the
// status display asks for at speed stays off until the afterburner burns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Rect;
using vltest::Shot;

TEST(FlightViewScreenshot, NewGameShowsTheLitShipObjectiveWeaponRowAndRadarSharpOnXvfb) {
  vltest::XvfbGame game("xvfb-flight");
  // New game once the pilot flies; the shot thirty frames on, when the new
  // objective has stopped flashing in its line (the interface counts at most
  // 100 ms a frame). The pilot's clock counts no more a frame than the
  // interface's, so that a slow machine's long frames do not bring the
  // pilot's afterburner (nine seconds in) and its blur before the shot.
  game.AfterSampleTicks(R"lua(
  if pilot.step < 2 then return end
  if not started then
    started, at = true, n
    iMenu.NewGame()
  elseif n == at + 30 then
    testHold('flying')
  end)lua",
                        "local started, at = false, 0\n"
                        "local pilotTick = pilot.tick\n"
                        "function pilot.tick(ms) pilotTick(math.min(ms, 100)) end\n");
  ASSERT_TRUE(game.Start());
  Shot flying;
  ASSERT_TRUE(game.ShotAtLine("flying", flying));
  game.Go();
  EXPECT_EQ(game.ErrorLog(), "");

  // The player's ship ahead of the chase camera, above the radar: a broad
  // patch of lit grey hull plates where the sky is a dark violet (about
  // 0F0C1D), not a speck or a black silhouette.
  const Rect ship{370, 530, 660, 606};
  auto litHull = [](const uint8_t* p) {
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 70 && hi - lo < 40;
  };
  EXPECT_GT(flying.Count(ship, litHull), 1000);
  // The objective line: its text (FFFFE080) right of the radar, below the
  // ring of the target helpers' pointers.
  const Rect objective{580, 636, 798, 652};
  auto objectiveText = [](const uint8_t* p) { return p[0] > 200 && p[1] > 190 && p[2] > 90 && p[2] < 170; };
  EXPECT_GT(flying.Count(objective, objectiveText), 40);
  // The gun row at the foot of the weapon panel, framed in the ready colour
  // FF80FF80 exactly: no filter touched the interface.
  const Rect gunRow{810, 690, 1010, 730};
  EXPECT_GT(flying.Count(gunRow, [](const uint8_t* p) { return p[0] == 0x80 && p[1] == 0xFF && p[2] == 0x80; }), 200);
  // The radar's disc (C040C0FF over the scene): blue well above red.
  const Rect radar{452, 640, 572, 760};
  EXPECT_GT(flying.Count(radar, [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 80; }), 1000);
}

// The radial blur's power is handed to the effect as 0 in ordinary flight
// and as asked once the afterburner burns; the post-process runs only then
// (without blur it would copy the picture as it is).
TEST(FlightViewScreenshot, TheRadialBlurFollowsTheSpeedOnlyUnderTheAfterburner) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "blur");
  vltest::AfterSampleTicks(dir, R"lua(
  if pilot.step == 20 then
    log('blur flying ' .. tostring(shownBlur) .. ' asked ' .. postEffects.radian_blur.radian_blur_power)
    log('post-process flying ' .. tostring(postProcessOn))
  end
  if pilot.burning and not burnLogged then
    burnLogged = true
  elseif burnLogged == true then
    burnLogged = 1
    log('blur burning ' .. tostring(shownBlur) .. ' asked ' .. postEffects.radian_blur.radian_blur_power)
    log('post-process burning ' .. tostring(postProcessOn))
    engine_Serv('game', 'quit')
  end)lua",
                           vltest::PrintTo("printed.txt") +
                               "local handOn = engine_UpdatePostProcess\n"
                               "function engine_UpdatePostProcess(a, b, c, d, name, value)\n"
                               "  if name == 'radian_blur_power' then shownBlur = value end\n"
                               "  return handOn(a, b, c, d, name, value)\n"
                               "end\n"
                               "local turnOn = engine_EnableRenderPostProcess\n"
                               "function engine_EnableRenderPostProcess(on)\n"
                               "  postProcessOn = on\n"
                               "  return turnOn(on)\n"
                               "end\n"
                               "iMenu.NewGame()\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::string printed = dir.Read("printed.txt");
  EXPECT_NE(printed.find("blur flying 0 asked "), std::string::npos) << printed;
  const size_t burning = printed.find("blur burning ");
  ASSERT_NE(burning, std::string::npos) << printed;
  EXPECT_NE(printed.substr(burning, 16), "blur burning 0 a") << printed;
  EXPECT_NE(printed.find("post-process flying 0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("post-process burning 1"), std::string::npos) << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
