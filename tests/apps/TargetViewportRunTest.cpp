// The status display's target panel in the game program on the sample
// folder: once the player selects a ship, the panel's viewport shows the
// ship's model, lit and turning, on the viewport's dark ground.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "apps/XvfbGame.h"

namespace {

TEST(TargetViewportRun, TheSelectedShipsModelIsDrawnInTheTargetViewportOnXvfb) {
  vltest::XvfbGame game("xvfb-target-viewport");
  game.AfterSampleTicks(R"lua(
  if pilot.step < 2 then return end
  if not started then
    started = true
    iMenu.NewGame()
    at = n
  elseif n == at + 3 then
    testHold('none')
    engine_UpdateSelectedShip(engine_GetHex('obj.ship_b'))
  elseif n == at + 8 then
    testHold('selected')
  elseif n == at + 30 then
    testHold('turned')
    engine_Serv('game', 'quit')
  end)lua",
                        "local started, at = false, 0\n"
                        // No wingman joins and no fight starts, so the pirate
                        // is not selected before the check selects ship B.
                        "followers.joined = true\n"
                        "fight.started = true\n");
  ASSERT_TRUE(game.Start());
  std::vector<vltest::Shot> shots;
  ASSERT_TRUE(game.ShotsAtLines({"none", "selected", "turned"}, shots, true));
  ASSERT_TRUE(game.EndsWell());
  const vltest::Shot &none = shots[0], &selected = shots[1], &turned = shots[2];
  // The viewport's rectangle on the 1024 x 768 screen, above the "NO TARGET"
  // text of the panel without a target.
  const vltest::Rect viewport{17, 17, 215, 80};
  // The viewport's own blue ground (18 30 50, as the screen's post effects
  // leave it) and the ship's lit hull, far brighter than the ground.
  auto ground = [](const uint8_t* p) {
    return p[2] >= 0x38 && p[2] < 0x70 && p[2] > p[0] + 30 && p[1] > p[0] + 10 && p[2] > p[1] + 10;
  };
  auto lit = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 150; };
  EXPECT_LT(none.Count(viewport, ground), 100);
  EXPECT_GT(selected.Count(viewport, ground), 2000);
  EXPECT_GT(selected.Count(viewport, lit), 200);
  // The preview turns: inside the viewport, pixels of the ship change
  // between the two shots while the ground stays.
  int changed = 0;
  for (int y = viewport.top; y < viewport.bottom; ++y)
    for (int x = viewport.left; x < viewport.right; ++x) {
      const uint8_t *p = selected.At(x, y), *q = turned.At(x, y);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  EXPECT_GT(changed, 20);
  EXPECT_GT(turned.Count(viewport, lit), 200);
}

}  // namespace
