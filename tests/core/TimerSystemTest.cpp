/*
 * Feeds frame times to a TTimerSystem and checks the frame rate it derives from intervals of a
 * tenth of a second, its totals and its reset. UpdateWith takes a given time, so results can be
 * compared exactly, while Update reads the real clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/TimerUnit.h"

namespace {

TEST(TimerSystem, FramesPerSecondFromTheTenIntervalSlots) {
  struct {
    const char* what;
    std::vector<double> frames;  // frame times in seconds
    int64_t fps;
  } cases[] = {
      {"no interval complete yet", {0.05}, 0},
      {"one interval with one frame", {0.1}, 10},
      {"one interval with two frames", {0.05, 0.05}, 20},
      {"ten intervals of one frame", std::vector<double>(10, 0.1), 10},
      {"eleventh interval drops the oldest", std::vector<double>(11, 0.1), 10},
      {"a half rounds to even: 5 frames over 4 slots", {0.1, 0.1, 0.1, 0.05, 0.05}, 12},
      {"a long frame fills three intervals, the newest two empty", {0.35}, 5},
  };
  for (auto& c : cases) {
    // A fresh timer keeps one case's intervals out of the next. In the rounding case, 5 frames
    // over 4 intervals of 0.1 s make 12.5, which becomes 12.
    TTimerSystem t;
    for (double dt : c.frames) t.UpdateWith(dt);
    EXPECT_EQ(t.GetFPS(), c.fps) << c.what;
  }
}

TEST(TimerSystem, TotalsAndReset) {
  TTimerSystem t;
  t.UpdateWith(0.25);
  t.UpdateWith(0.5);
  EXPECT_DOUBLE_EQ(t.TotalSeconds(), 0.75);
  EXPECT_DOUBLE_EQ(t.LastFrameSeconds(), 0.5);
  EXPECT_GT(t.GetFPS(), 0);
  t.Reset();
  EXPECT_EQ(t.GetFPS(), 0);
  t.Update();  // real clock: a tiny, non-negative frame
  EXPECT_GE(t.LastFrameSeconds(), 0.0);
}

}  // namespace
