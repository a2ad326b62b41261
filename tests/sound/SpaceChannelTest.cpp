// The space channel: which 3D sounds may play, by distance and played time.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "core/eClasses.h"
#include "sound/SE_DynamicLink.h"
#include "sound/SE_SpaceChannel.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

class Space : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    space.SetVolume(1.0f);
  }
  // Loads a long tone under its own name and plays it at (x, 0, 0); its buffer.
  TCustom3DSoundBuffer* PlayAt(float x, bool loop, int divisor = 1) {
    const std::string path = dir.File("s" + std::to_string(files++) + ".wav");
    WriteFile(path, PcmWav(1, 8000, 16, AsBytes(Sine(1, 8000, 8000 * 5, 300, 8000))));
    const int32_t id = space.Add(path, loop);
    EXPECT_GE(id, 0);
    EXPECT_EQ(space.Play(id, 10, 5000, divisor, nullptr, nullptr), id);
    TFastSoundBuffer* b = nullptr;
    EXPECT_TRUE(space.GetBuffer(id, &b));
    auto* b3 = static_cast<TCustom3DSoundBuffer*>(b);
    b3->SetPosition({x, 0, 0});
    return b3;
  }
  vltest::TempDir dir;
  int files = 0;
  TSpaceChannel space;
};

}  // namespace

TEST_F(Space, OfEightSoundsTheSixNearestPlayAndTheOthersFadeAndStop) {
  std::vector<TCustom3DSoundBuffer*> b;
  // Played in a shuffled order: the order of the list is by distance alone.
  for (float d : {500.f, 100.f, 800.f, 300.f, 700.f, 200.f, 600.f, 400.f}) b.push_back(PlayAt(d, false));
  space.Tick(0);
  ASSERT_EQ(space.GetLastCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(space.Entry(i).distance, 100.0f * (i + 1), 0.01f) << i;
  auto at = [&](float d) {
    for (auto* x : b)
      if (x->GetPosition().x == d) return x;
    return b[0];
  };
  for (float d = 100; d <= 600; d += 100) EXPECT_EQ(at(d)->GetVolume(), 0) << d;
  EXPECT_EQ(at(700)->GetVolume(), -2000);
  EXPECT_EQ(at(800)->GetVolume(), -2000);
  space.Tick(0);
  space.Tick(0);
  EXPECT_TRUE(at(800)->GetPlaying());
  EXPECT_EQ(at(800)->GetVolume(), -6000);
  space.Tick(0);  // -8000: within one step of silence, it stops
  EXPECT_FALSE(at(800)->GetPlaying());
  EXPECT_FALSE(at(700)->GetPlaying());
  EXPECT_TRUE(at(600)->GetPlaying());
  space.Tick(0);
  EXPECT_EQ(space.GetLastCount(), 6);
  EXPECT_FALSE(at(800)->started);
}

TEST_F(Space, ALoopingSoundPushedOutPausesAndResumesWhenItComesBack) {
  TCustom3DSoundBuffer* engine = PlayAt(50, true);
  for (float d = 100; d <= 600; d += 100) PlayAt(d, false);
  space.Tick(0);
  EXPECT_FALSE(engine->IsPaused());
  engine->SetPosition({650, 0, 0});
  space.Tick(0);
  EXPECT_TRUE(engine->IsPaused());
  EXPECT_FALSE(engine->GetPlaying());
  EXPECT_EQ(space.GetLastCount(), 7) << "a paused sound keeps its place in the list";
  engine->SetPosition({0, 0, 10});
  space.Tick(0);
  EXPECT_FALSE(engine->IsPaused());
  EXPECT_TRUE(engine->GetPlaying());
  EXPECT_EQ(space.Entry(0).buffer, engine);
}

TEST_F(Space, TheDivisorScalesTheDistanceTerm) {
  PlayAt(400, true, 2);
  PlayAt(200, true, 1);
  space.Tick(0);
  ASSERT_EQ(space.GetLastCount(), 2);
  EXPECT_FLOAT_EQ(space.Entry(0).priority, 200.0f);
  EXPECT_FLOAT_EQ(space.Entry(1).priority, 200.0f);
  EXPECT_FLOAT_EQ(space.Entry(0).distance, 400.0f) << "equal priorities keep their order";
}

// A sound that does not loop comes later by the share of it already
// played times the time factor (20): at 200, half played is 210 and three
// quarters 215, after one at 205 not yet begun; a looping sound's position
// adds nothing. (Each is held at its position: paused.)
TEST_F(Space, ThePlayedShareOfASoundThatDoesNotLoopPutsItLater) {
  const struct {
    float x;
    bool loop;
    float played;  // share of its bytes
    float priority;
  } sounds[] = {{200, false, 0.75f, 215}, {200, false, 0.5f, 210}, {205, false, 0, 205}, {200, true, 0.5f, 200}};
  for (const auto& s : sounds) {
    TCustom3DSoundBuffer* b = PlayAt(s.x, s.loop);
    b->Pause();
    ASSERT_EQ(b->Buffer8()->SetCurrentPosition(static_cast<uint32_t>(s.played * static_cast<float>(b->GetSize()))),
              DS_OK);
  }
  space.Tick(0);
  ASSERT_EQ(space.GetLastCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto& s = sounds[3 - i];
    EXPECT_FLOAT_EQ(space.Entry(i).priority, s.priority) << i;
    EXPECT_FLOAT_EQ(space.Entry(i).distance, s.x) << i;
  }
}

TEST_F(Space, APlayCountOfZeroLetsExactlyOneSoundPlay) {
  space.SetMaxPlayCount(0);
  for (float d : {300.f, 100.f, 200.f}) PlayAt(d, true);
  space.Tick(0);
  EXPECT_EQ(space.GetPlayingCount(), 1);
  EXPECT_EQ(space.Entry(0).distance, 100.0f);
}

TEST_F(Space, ASmartStopStepBelowOneStopsAtOnce) {
  space.SetMaxPlayCount(0);
  space.SetSmartStopStep(0);
  TCustom3DSoundBuffer* near = PlayAt(100, false);
  TCustom3DSoundBuffer* far = PlayAt(200, false);
  space.Tick(0);
  EXPECT_TRUE(near->GetPlaying());
  EXPECT_FALSE(far->GetPlaying());
}

TEST_F(Space, ThePriorityListIsBoundedAndWhatDoesNotFitIsHeldBack) {
  space.SetMaxPlayCount(1000);
  space.SetSmartStopStep(0);
  std::vector<TCustom3DSoundBuffer*> b;
  // Looping sounds: none ends by itself however long the machine takes to get to the tick.
  for (int i = 0; i < kSpaceListSize + 3; ++i) b.push_back(PlayAt(10.0f * (i + 1), true));
  space.Tick(0);
  EXPECT_EQ(space.GetLastCount(), kSpaceListSize);
  EXPECT_TRUE(b[kSpaceListSize - 1]->GetPlaying());
  for (int i = kSpaceListSize; i < kSpaceListSize + 3; ++i) EXPECT_FALSE(b[i]->GetPlaying()) << i;
}

TEST_F(Space, ListLinesAndStatusLine) {
  PlayAt(300, true);
  PlayAt(400, true);
  space.Tick(0);
  std::vector<std::string> lines;
  space.EnumList(&lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "00 - 0000  300.00  300.00  " + dir.File("s0.wav"));
  EXPECT_EQ(lines[1], "01 - 0001  400.00  400.00  " + dir.File("s1.wav"));
  EXPECT_EQ(space.GetStatusLine(), "Space: Playing, Vol=1");
}

TEST_F(Space, AnUnknownIdPlaysNothing) {
  ISoundObjectController* link = reinterpret_cast<ISoundObjectController*>(1);
  EXPECT_EQ(space.Play(3, 0, 100, 1, nullptr, &link), -1);
  EXPECT_EQ(link, nullptr);
}

TEST_F(Space, AControllerMovesItsSoundUntilTheSoundEnds) {
  const std::string path = dir.File("blip.wav");
  WriteFile(path, PcmWav(1, 8000, 16, AsBytes(Sine(1, 8000, 80, 300, 8000))));
  const int32_t id = space.Add(path, false);
  auto* controller = new TEngineObject;
  ISoundObjectController* link = nullptr;
  ASSERT_EQ(space.Play(id, 0, 100, 1, controller, &link), id);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(controller->IsSubscriber(link));
  link->SetPositionAndVelocity({5, 6, 7}, {0, 0, 0});
  TFastSoundBuffer* b = nullptr;
  ASSERT_TRUE(space.GetBuffer(id, &b));
  EXPECT_EQ(static_cast<TCustom3DSoundBuffer*>(b)->GetPosition().z, 7);
  b->Stop();  // as if it had played to its end
  space.Tick(0);
  EXPECT_EQ(static_cast<TCustom3DSoundBuffer*>(b)->Link(), nullptr);
  EXPECT_FALSE(b->started);
  DestroyManager().Process();
  controller->Free();
}

// A 3D sound that does not loop ends by the game's clock: at the tick its
// length (100 ms) is played its controller's link goes, whether its device
// is still playing it or stopped a little early.
TEST_F(Space, ASoundEndsAtTheTickTheGamesClockHasPlayedItsLength) {
  const std::string path = dir.File("click.wav");
  WriteFile(path, PcmWav(1, 8000, 8, Bytes(800, 'a')));
  const int32_t id = space.Add(path, false);
  for (const bool deviceStoppedEarly : {false, true}) {
    SCOPED_TRACE(deviceStoppedEarly);
    auto* controller = new TEngineObject;
    ISoundObjectController* link = nullptr;
    ASSERT_EQ(space.Play(id, 0, 100, 1, controller, &link), id);
    TFastSoundBuffer* b = nullptr;
    ASSERT_TRUE(space.GetBuffer(id, &b));
    auto* b3 = static_cast<TCustom3DSoundBuffer*>(b);
    space.Tick(60);
    if (deviceStoppedEarly) b->Buffer8()->Stop();
    space.Tick(39);
    EXPECT_NE(b3->Link(), nullptr) << "99 ms of 100 played";
    EXPECT_TRUE(b->started);
    space.Tick(1);
    EXPECT_EQ(b3->Link(), nullptr);
    EXPECT_FALSE(b->started);
    EXPECT_FALSE(b->GetPlaying());
    DestroyManager().Process();
    controller->Free();
  }
}
