/*
 * Checks the sound core from its volume curve up to the device, and the thread class that runs a
 * callback in steps. The plain tests build their own objects, while the fixture's tests use a core
 * that is already opened. The master volume lives in the primary buffer and is read back from
 * there as a percent. Listener placement is held in the core until Commit hands it to the device,
 * whereas the three factors go straight through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "SoundTestSupport.h"
#include "sound/SE_Core.h"

using namespace sndtest;

// The numbers follow the fourth root of the share: 25 percent gives 10000 × (0.25^(1/4) − 1) =
// −2929, and 0 gives −10000, DirectSound's silence.
TEST(SoundCore, MasterVolumeCurveInHundredthsOfADecibel) {
  struct Case {
    int percent;
    int32_t volume;
  } cases[] = {{100, 0}, {50, -1591}, {0, -10000}, {25, -2929}, {10, -4377}, {1, -6838}, {90, -260}};
  for (const Case& c : cases) {
    EXPECT_EQ(SoundPercentToVolume(c.percent), c.volume) << c.percent;
    // The way back must round, not cut off: −260 gives 0.974^4 × 100 = 89.9986, which is to read
    // as 90.
    EXPECT_EQ(SoundVolumeToPercent(c.volume), c.percent) << c.volume;
  }
  // Nearest integer with halves to even on the way back.
  EXPECT_EQ(SoundVolumeToPercent(-1591), 50);
  EXPECT_EQ(SoundVolumeToPercent(-10000), 0);
}

// Without a device the volume has nowhere to be kept, but the listener's position is still stored
// in the core, and Commit must cope with the missing device.
TEST(SoundCore, BeforeInitTheVolumeIsZeroAndCannotBeSet) {
  TSoundCore core;
  EXPECT_EQ(core.GetVolume(), 0);
  core.SetVolume(50);
  EXPECT_EQ(core.GetVolume(), 0);
  core.SetListenerPosition({1, 2, 3});
  EXPECT_EQ(core.GetListenerPosition().z, 3);
  core.Commit();
  EXPECT_EQ(core.Device(), nullptr);
}

TEST_F(SoundDeviceTest, InitOpensThePrimaryBufferAndTheListener) {
  ASSERT_NE(core.Device(), nullptr);
  ASSERT_NE(core.Listener(), nullptr);
  WAVEFORMATEX f{};
  ASSERT_EQ(core.PrimaryBuffer()->GetFormat(&f, sizeof f, nullptr), DS_OK);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  // Two channels of two bytes make a block of 4, and 44100 blocks a second make 176400 bytes.
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
  float v = 0;
  core.Listener()->GetRolloffFactor(&v);
  EXPECT_EQ(v, 3.0f);
  core.Listener()->GetDistanceFactor(&v);
  EXPECT_EQ(v, 1.0f);
  core.Listener()->GetDopplerFactor(&v);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(SoundDeviceTest, EveryPercentReadsBackAsSet) {
  for (int p = 0; p <= 100; ++p) {
    core.SetVolume(p);
    EXPECT_EQ(core.GetVolume(), p);
  }
  core.SetVolume(50);
  int32_t v = 0;
  core.PrimaryBuffer()->GetVolume(&v);
  EXPECT_EQ(v, -1591);
  core.SetVolume(150);  // a positive volume is refused: the old one stays
  EXPECT_EQ(core.GetVolume(), 50);
  core.SetVolume(-5);
  EXPECT_EQ(core.GetVolume(), 50);
}

// The core's getter answers from its own copy at once, so only the device's listener can show
// whether a setting is still waiting.
TEST_F(SoundDeviceTest, ListenerSettingsWaitForCommitButFactorsApplyAtOnce) {
  core.SetListenerPosition({10, 20, 30});
  core.SetListenerVelocity({1, 0, 0});
  core.SetListenerOrientation({0, 0, -1}, {0, 1, 0});
  EXPECT_EQ(core.GetListenerPosition().x, 10);
  D3DVECTOR pos{}, front{}, top{};
  core.Listener()->GetPosition(&pos);
  EXPECT_EQ(pos.x, 0);
  core.SetDistanceFactor(2.5f);
  core.SetDopplerFactor(0.5f);
  core.SetRolloffFactor(1.5f);
  float f = 0;
  core.Listener()->GetDistanceFactor(&f);
  EXPECT_EQ(f, 2.5f);
  core.Listener()->GetDopplerFactor(&f);
  EXPECT_EQ(f, 0.5f);
  core.Listener()->GetRolloffFactor(&f);
  EXPECT_EQ(f, 1.5f);
  core.Listener()->GetPosition(&pos);
  EXPECT_EQ(pos.x, 0) << "an immediate setting does not commit the deferred ones";
  core.Commit();
  core.Listener()->GetPosition(&pos);
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.z, 30);
  core.Listener()->GetOrientation(&front, &top);
  EXPECT_EQ(front.z, -1);
  EXPECT_EQ(top.y, 1);
}

TEST(SoundThread, CallsItsCallbackUntilTerminatedAndFinishesTheRunningStep) {
  std::atomic<int> steps{0};
  std::latch thirdStepRuns{1}, terminated{1};
  // Declared after the counter and the latches its callback uses, so it is destroyed before them.
  TSoundThread t;
  t.SetInterval(5);
  // The third step holds until the test has terminated the thread, then ends
  // normally: no step follows it.
  t.SetCallback([&] {
    if (++steps < 3) return;
    thirdStepRuns.count_down();
    terminated.wait();
  });
  EXPECT_EQ(steps, 0) << "created suspended";
  t.Resume();
  thirdStepRuns.wait();
  // Terminate has to come before the latch is released, or a fourth step could start in between.
  // It must also return without waiting for the running step, which is itself waiting for that
  // latch.
  t.Terminate();
  terminated.count_down();
  EXPECT_EQ(t.WaitFor(), 0);
  EXPECT_EQ(steps, 3);
}
