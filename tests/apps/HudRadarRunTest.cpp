// The sample's radar and lists in the running game: once the player flies,
// the mission's pirate has its radar marker and its row in the enemy list,
// the marker hides when the pirate is beyond its visible range and shows
// again within it, and the objective's row is in the mission list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

TEST(HudRadarRun, ThePiratesRadarMarkerAndEnemyRowShowWhileThePlayerFlies) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "hud-radar");
  // A few ticks into the game: the marker and the rows, then the marker with
  // a visible range of 10 units (the pirate is farther away) and with the
  // sample's range again.
  vltest::AfterSampleTicks(
      dir,
      "  if pilot.step < 1 then return end\n"
      "  if not at then at = n iMenu.NewGame() end\n"
      "  if engine_IsVar('obj.pirate') ~= 1 then print('hud: pirate gone') engine_Serv('game', 'quit') return end\n"
      "  local function shown(name) return tostring(get_visible(name)) end\n"
      "  if n == at + 3 then\n"
      "    print('hud: marker ' .. shown('RadarMarker_pirate') .. ', enemy row ' .. shown('enemy_pirate') ..\n"
      "          ', friend row ' .. shown('friend_ship_a') .. ', mission row ' .. shown('mission_pirate'))\n"
      "    run('update', 'RadarMarker_pirate', 'VISIBLERANGE', '10')\n"
      "  elseif n == at + 5 then\n"
      "    print('hud: out of range ' .. shown('RadarMarker_pirate'))\n"
      "    run('update', 'RadarMarker_pirate', 'VISIBLERANGE', '50000')\n"
      "  elseif n == at + 7 then\n"
      "    print('hud: in range ' .. shown('RadarMarker_pirate'))\n"
      "    engine_Serv('game', 'quit')\n"
      "  end",
      // Ship A holds its fire, so the pirate is still there when the player flies.
      vltest::PrintTo("hud.txt") + "weapons.fired = true\nlocal at\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  // The check's own lines among the sample's log.
  std::istringstream printed(dir.Read("hud.txt"));
  std::string hud;
  for (std::string line; std::getline(printed, line);)
    if (line.rfind("hud: ", 0) == 0) hud += line + "\n";
  EXPECT_EQ(hud,
            "hud: marker 1, enemy row 1, friend row 1, mission row 1\n"
            "hud: out of range 0\n"
            "hud: in range 1\n");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// On the screen, a few frames into the flight with the pirate kept: the
// radar's face at the bottom middle with red enemy markers on it, and the
// enemy list's two rows standing on the foot mark above the gun rows, each
// with its bar, a white line 120 x 3 near its bottom.
TEST(HudRadarRun, TheRadarShowsTheEnemyMarkersAndTheEnemyListItsRowsOnXvfb) {
  vltest::XvfbGame game("xvfb-hud-radar");
  vltest::Shot menu, flying;
  ASSERT_TRUE(game.MenuThenFlight(menu, flying, "weapons.fired = true\nfight.hold = true\n"));
  const vltest::Rect radar{452, 640, 572, 760};
  // The enemy markers' red (front or faint back look) over the radar's blue face.
  auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; };
  auto face = [](const uint8_t* p) { return p[2] > 120 && p[1] > 90 && p[0] < 120; };
  EXPECT_GT(flying.Count(radar, red), 6);
  EXPECT_GT(flying.Count(radar, face), 400);
  // The two enemy rows fill 492 to 540 (the foot at 540 less the foot image's
  // 26 and one more row of 22); their bars run from 836 to 956.
  const vltest::Rect bars{836, 492, 956, 540};
  auto white = [](const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; };
  EXPECT_GT(flying.Count(bars, white), 120);
  EXPECT_EQ(game.ErrorLog(), "");
}

}  // namespace
