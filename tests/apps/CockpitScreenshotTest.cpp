// The game program on an X server of its own (Xvfb): the sample's view from
// the player ship's cockpit and its chase view behind the ship, each taken as
// a screenshot of the whole display while the game holds still for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Shot;

// Pixels of the screen's lower middle (below the line of sight, where the
// cockpit's dashboard is) that are not the dark of space.
int LitBelowTheMiddle(const Shot& s) {
  return s.Count({s.width / 4, s.height * 3 / 4, s.width * 3 / 4, s.height},
                 [](const uint8_t* p) { return p[0] + p[1] + p[2] > 3 * 0x30; });
}

TEST(CockpitScreenshot, TheCockpitViewAndTheChaseViewDifferOnXvfb) {
  vltest::XvfbGame game("xvfb-cockpit");
  // The sample's scripts; three frames into each view the tick says which
  // view shows and holds until the screenshot is taken. The player's clock
  // is held back until the cockpit has shown three frames, whatever the
  // frame times.
  game.AfterSampleTicks("  local view = pilot.step > 0 and pilot.view or ''\n"
                        "  if pilot.cockpitShown and view == 'chase' then view = 'chase again' end\n"
                        "  if view ~= shotView then shotView, shotFrames = view, 0 end\n"
                        "  shotFrames = shotFrames + 1\n"
                        "  if view == 'cockpit' and shotFrames < 3 then pilot.time = 0 end\n"
                        "  if shotFrames == 3 and (view == 'cockpit' or view == 'chase again') then\n"
                        "    testHold(view)\n"
                        "    if view == 'chase again' then engine_Serv('game', 'quit') end\n"
                        "  end");
  ASSERT_TRUE(game.Start());
  std::vector<Shot> shots;
  ASSERT_TRUE(game.ShotsAtLines({"cockpit", "chase again"}, shots, /*held=*/true));
  EXPECT_TRUE(game.EndsWell());
  // The two views differ over much of the screen, and the cockpit's lit
  // dashboard fills the lower middle (where the chase view shows the scene).
  EXPECT_GT(vltest::ChangedPixels(shots[0], shots[1]), 1024 * 768 / 10);
  EXPECT_GT(LitBelowTheMiddle(shots[0]), 192 * 512 * 3 / 4);
}

}  // namespace
