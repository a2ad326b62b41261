// Countdown timers, ramped speeds, velocities and the afterburner ramp.
#include <gtest/gtest.h>

#include <vector>

#include "physics/PE_PhTimers.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"

namespace {

// Before Start the tick of 1.0 is ignored. Afterwards 1.5 + 0.7 = 2.2 passes the duration of 2, so
// the callback gets the excess 0.2, which lets a caller carry the leftover time on, while the
// elapsed time is held at 2.
TEST(PhTimer, TheCallbackGetsTheOvershootOnceAndTheTimerStaysStopped) {
  std::vector<float> calls;
  TPhTimer timer([&](float overshoot) { calls.push_back(overshoot); });
  timer.SetDuration(2);
  timer.Tick(1.0f);
  EXPECT_EQ(timer.Elapsed(), 0.0f);  // stopped until started
  timer.Start();
  timer.Tick(1.5f);
  EXPECT_FLOAT_EQ(timer.Progress(), 0.75f);
  timer.Tick(0.7f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0], 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(timer.Elapsed(), 2.0f);
  EXPECT_TRUE(timer.Stopped());
  timer.Tick(5);
  EXPECT_EQ(calls.size(), 1u);

  // A negative duration counts by its size, and setting one also clears the elapsed 2.0 without
  // starting the timer.
  timer.SetDuration(-3);
  EXPECT_FLOAT_EQ(timer.Duration(), 3.0f);
  EXPECT_TRUE(timer.Stopped());
  EXPECT_EQ(timer.Elapsed(), 0.0f);
  // No duration has been set on this timer, yet its progress must read as a plain 0.
  TPhTimer zero;
  EXPECT_EQ(zero.Progress(), 0.0f);
}

// The rate comes from the ship's maximum speed, not from the gap to the target, so each half
// second moves the value by 200 / 4 * 0.5 = 25. A step that would pass the target is cut short: 90
// + 25 = 115 becomes 100.
TEST(PhVelocityAbs, TheSpeedRampsAtTheRecordsRateAndStopsExactlyOnTheTarget) {
  struct Case {
    float start, target, accelerateTime;
    std::vector<float> values;  // after steps of 0.5 s
  } cases[] = {
      {0, 100, 4, {25, 50, 75, 100, 100}},    // 200 / 4 = 50 per second
      {90, 100, 4, {100, 100}},               // would pass: exactly on 100
      {100, 30, 4, {75, 50, 30, 30}},         // down at the same rate
      {0, 100, 0, {100}},                     // no ramp time: at once
      {50, -20, 4, {25, 0, 0}},               // never negative
  };
  for (const Case& c : cases) {
    TShipPhysicParams p;
    p.ph_MaxVelocity = 200;
    p.ph_AccelerateTime = c.accelerateTime;
    p.curMaxVelocity = c.target;
    TPhVelocityAbs speed(&p);
    speed.SetValue(c.start);
    for (float expected : c.values) {
      speed.Step(0.5f);
      EXPECT_FLOAT_EQ(speed.GetValue(), expected) << c.start << " -> " << c.target;
    }
  }
  TShipPhysicParams p;
  TPhVelocityAbs speed(&p);
  // A speed set directly is held at 0 from below too; the sign is not dropped to give 5.
  speed.SetValue(-5);
  EXPECT_EQ(speed.GetValue(), 0.0f);
}

// With no direction set, the velocity points along +X, and one second at 200 / 4 brings the speed
// to 50.
TEST(PhVelocity, TheVelocityIsTheDirectionTimesTheRampedSpeed) {
  TShipPhysicParams p;
  p.ph_MaxVelocity = 200;
  p.ph_AccelerateTime = 4;
  p.curMaxVelocity = 100;
  TPhVelocity v(&p);
  D3DXVECTOR3 out;
  v.Step(1);
  v.GetVelocityVector()->GetVector(out);
  EXPECT_EQ(out, D3DXVECTOR3(50, 0, 0));
  v.SetDirection(D3DXVECTOR3(0, 0, 0));  // keeps the old direction
  v.GetVelocityVector()->GetVector(out);
  EXPECT_EQ(out, D3DXVECTOR3(50, 0, 0));
  // Only the direction of the argument counts: its length of 3 must not scale the speed, so y is
  // 50 and not 150.
  v.SetDirection(D3DXVECTOR3(0, 3, 0));
  v.GetVelocityVector()->GetVector(out);
  EXPECT_NEAR(out.y, 50, 1e-4f);
  // Setting a whole velocity replaces direction and speed together and skips the ramp; the speed
  // reads as the positive length 20.
  v.SetVelocity(D3DXVECTOR3(0, 0, -20));
  v.GetVelocityVector()->GetVector(out);
  EXPECT_NEAR(out.z, -20, 1e-4f);
  EXPECT_FLOAT_EQ(v.GetSpeed(), 20);
}

// Each rate is the top speed over its ramp time, 300 / 2 up and 300 / 4 down, whatever the
// starting value. The second step would reach 400 and is held at 300, where the state stays
// kRising until StartDown is called.
TEST(PhForsageVelocityControl, RisesToTheTopFallsBackAndEndsBeforeUndercuttingTheBase) {
  int ends = 0;
  TPhForsageVelocityControl f([&] { ++ends; });
  f.Start(100, 300, 200, 2, 4);  // up 150 per second, down 75 per second
  f.Step(1);
  EXPECT_FLOAT_EQ(f.GetValue(), 250);
  f.Step(1);
  EXPECT_FLOAT_EQ(f.GetValue(), 300);
  f.Step(1);
  EXPECT_FLOAT_EQ(f.GetValue(), 300);
  EXPECT_EQ(f.GetState(), TPhForsageVelocityControl::kRising);
  f.StartDown();
  f.Step(1);
  EXPECT_FLOAT_EQ(f.GetValue(), 225);
  EXPECT_EQ(ends, 0);
  f.Step(1);  // 150 would undercut 200: the end, the value stays
  EXPECT_EQ(ends, 1);
  EXPECT_FLOAT_EQ(f.GetValue(), 225);
  EXPECT_EQ(f.GetState(), TPhForsageVelocityControl::kIdle);
  f.Step(1);
  EXPECT_EQ(ends, 1);

  // Zero ramp times (as the afterburner times default to): at once, no division.
  f.Start(100, 300, 200, 0, 0);
  f.Step(0.03f);
  EXPECT_FLOAT_EQ(f.GetValue(), 300);
  f.StartDown();
  f.Step(0.03f);
  // Without a ramp time the fall lands on the base of 200 itself, unlike the timed fall above,
  // which ended at 225. The end callback still runs, the second time in this test.
  EXPECT_FLOAT_EQ(f.GetValue(), 200);
  EXPECT_EQ(ends, 2);
}

}  // namespace
