// The sample's video player in the game program on an X server of its own:
// the main menu's key I shows the intro clip (the cinematic the sample
// builds from its clip) over the whole screen through the desktop's video
// node, the right way up, without the menu's arrow over it, and at the
// clip's end its callback brings the menu and its arrow back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/XvfbGame.h"

namespace {

TEST(SampleCinemaRun, TheMenusKeyIShowsTheIntroClipAndItsEndBringsTheMenuBackOnXvfb) {
  vltest::XvfbGame game("xvfb-cinema");
  game.AfterSampleTicks("  if n == 3 then testSay('menu') end\n"
                        "  if iCinema.playing and not startedAt then startedAt = n end\n"
                        "  if startedAt and n == startedAt + 10 then\n"
                        "    testHold('playing ' .. get_visible('CursorLayer') .. ' ' .. iCursor.x .. ' ' .. iCursor.y)\n"
                        "  end\n"
                        "  if n > 5000 then engine_Serv('game', 'quit') end",
                        "local done = iCinema.Done\n"
                        "function iCinema.Done()\n"
                        "  done()\n"
                        "  testSay('ended ' .. get_visible('MainMenu') .. ' ' .. get_visible('CinemaLayer') .. ' ' ..\n"
                        "          get_visible('CursorLayer'))\n"
                        "  engine_Serv('game', 'quit')\n"
                        "end\n"
                        "startedAt = nil\n");
  ASSERT_TRUE(game.Start());
  ASSERT_EQ(game.NextLine(), "menu") << game.ErrorLog();
  ASSERT_EQ(game.XDoTool("key i"), 0);
  // The arrow stands where the menu left it, in the middle of the screen,
  // its layer hidden while the clip plays.
  vltest::Shot playing;
  ASSERT_TRUE(game.ShotAtLine("playing 0 511 383", playing));
  game.Go();
  // The clip's colour bars fill the screen: its yellow and its magenta bars
  // each cover a large part of it (an eighth of the picture, above the
  // clip's counter).
  auto yellow = [](const uint8_t* p) { return p[0] > 160 && p[1] > 160 && p[2] < 90; };
  auto magenta = [](const uint8_t* p) { return p[0] > 160 && p[1] < 90 && p[2] > 160; };
  EXPECT_GT(playing.Count(yellow), 30000);
  EXPECT_GT(playing.Count(magenta), 30000);
  // Upright: the bars stand where the clip was made with them, in its top
  // four fifths, up to the screen's top row (the yellow bar an eighth of
  // it); its counter's dark ground
  // fills the bottom (the picture's last sixteen of 120 rows).
  const vltest::Rect bars{0, 0, 1024, 600}, counter{0, 680, 1024, 768}, topRow{0, 0, 1024, 2};
  auto dark = [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
  EXPECT_GT(playing.Count(bars, yellow), 30000);
  EXPECT_EQ(playing.Count(counter, yellow) + playing.Count(counter, magenta), 0);
  EXPECT_GT(playing.Count(counter, dark), 1024 * 60);
  EXPECT_GT(playing.Count(topRow, yellow), 150);
  // No arrow over the clip: where it stands, the bars' columns have the
  // colours they have near the screen's top (the arrow's white and black
  // would differ from every bar).
  int apart = 0;
  for (int y = 383; y < 415; ++y)
    for (int x = 511; x < 543; ++x) {
      const uint8_t *p = playing.At(x, y), *q = playing.At(x, 100);
      apart += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90;
    }
  EXPECT_LT(apart, 20);
  // The end ran the callback: the menu and its arrow shown, the cinema layer
  // hidden.
  EXPECT_EQ(game.NextLine(), "ended 1 0 1");
  EXPECT_TRUE(game.EndsWell());
}

}  // namespace
