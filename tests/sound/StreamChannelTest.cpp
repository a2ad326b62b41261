// The stream channel: theme queues, fades, end scripts and loops.
#include <gtest/gtest.h>

#include <thread>

#include "SoundTestSupport.h"
#include "core/Errors.h"
#include "platform/Platform.h"
#include "platform/dsound.h"
#include "sound/SE_StreamChannel.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

class Stream : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    SetSoundClockForTests([this] { return now; });
    music.SetVolume(1.0f);
    music.SetEndScriptCallback([this](const std::string& s) { scripts.push_back(s); });
  }
  void TearDown() override {
    SetSoundClockForTests(nullptr);
    SoundDeviceTest::TearDown();
  }
  // A short theme: far less than one half of the ring.
  std::string Theme(const std::string& name) {
    WriteFile(dir.File(name), PcmWav(1, 8000, 8, Bytes(1000, 'a')));
    return dir.File(name);
  }
  // Lets the sound thread find the end of the current theme.
  void PlayToTheEnd() {
    music.Update();
    music.Stream().Buffer8()->SetCurrentPosition(kStreamHalf + 100);
    music.Update();
    ASSERT_TRUE(music.Stream().IsEnded());
  }
  void Advance(uint32_t ms) {
    now += ms;
    music.Tick(static_cast<int32_t>(ms));
  }
  vltest::TempDir dir;
  uint32_t now = 1000;
  std::vector<std::string> scripts;
  TStreamSoundChannel music{"Music"};
};

}  // namespace

TEST_F(Stream, AQueueOfTwoPlaysBothRunsEachEndScriptAndWaits) {
  music.AddTheme(Theme("a.wav"), 100, 100, "endA()");
  music.AddTheme(Theme("b.wav"), 100, 100, "endB()");
  EXPECT_EQ(music.CurrentIndex(), 0);
  music.Start();
  EXPECT_EQ(music.GetState(), ssPlaying);
  Advance(100);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 1.0f);
  PlayToTheEnd();
  Advance(10);
  EXPECT_EQ(scripts, std::vector<std::string>{"endA()"});
  EXPECT_EQ(music.GetCurrentFile(), dir.File("b.wav"));
  EXPECT_EQ(music.GetState(), ssPlaying);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 1.0f) << "a theme that follows directly starts at full level";
  EXPECT_EQ(music.Stream().VolumeValue(), 0);
  PlayToTheEnd();
  Advance(10);
  EXPECT_EQ(scripts, (std::vector<std::string>{"endA()", "endB()"}));
  EXPECT_EQ(music.GetState(), ssWaiting);
  EXPECT_EQ(music.CurrentIndex(), 0);
  EXPECT_FALSE(music.Stream().GetPlaying());
  music.Start();  // the queue survives
  EXPECT_EQ(music.GetCurrentFile(), dir.File("a.wav"));
  EXPECT_EQ(music.GetState(), ssPlaying);
}

TEST_F(Stream, ALoopingQueueStartsAgainFromItsFirstTheme) {
  music.SetLoop(true);
  music.AddTheme(Theme("a.wav"), 0, 0, "");
  music.AddTheme(Theme("b.wav"), 0, 0, "");
  music.Start();
  for (const char* next : {"b.wav", "a.wav", "b.wav"}) {
    PlayToTheEnd();
    Advance(10);
    EXPECT_EQ(music.GetCurrentFile(), dir.File(next));
    EXPECT_EQ(music.GetState(), ssPlaying);
  }
  EXPECT_TRUE(scripts.empty()) << "empty end scripts are not run";
}

TEST_F(Stream, PlayWhilePlayingFadesTheOldThemeOutThenTheNewOneIn) {
  music.Play(Theme("a.wav"), 0, 400, "");
  Advance(10);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 1.0f);
  music.Play(Theme("b.wav"), 1000, 0, "");
  EXPECT_EQ(music.GetState(), ssStopping);
  EXPECT_TRUE(music.Stream().GetPlaying()) << "the old theme fades, it is not cut";
  Advance(200);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.5f);
  EXPECT_EQ(music.Stream().VolumeValue(), -5000);
  Advance(200);
  EXPECT_EQ(music.GetState(), ssPlaying);
  EXPECT_EQ(music.GetCurrentFile(), dir.File("b.wav"));
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.0f);
  Advance(250);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.25f);
}

TEST_F(Stream, StopDuringAFadeInCutsTheSoundAndWaitsAfterTheFadeOut) {
  music.Play(Theme("a.wav"), 1000, 300, "");
  Advance(300);
  music.Stop();
  EXPECT_FALSE(music.Stream().GetPlaying());
  EXPECT_EQ(music.GetState(), ssStopping);
  Advance(60);
  EXPECT_EQ(music.GetState(), ssStopping);
  Advance(60);
  EXPECT_EQ(music.GetState(), ssWaiting);
}

TEST_F(Stream, FadesOfNoLengthAreOverAtOnce) {
  music.Play(Theme("a.wav"), 0, 0, "");
  Advance(0);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 1.0f);
  music.Stop();
  Advance(0);
  EXPECT_EQ(music.GetState(), ssWaiting);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.0f);
}

TEST_F(Stream, ClearDropsTheQueueAndFadesOut) {
  music.AddTheme(Theme("a.wav"), 0, 100, "");
  music.Start();
  Advance(10);
  music.Clear();
  EXPECT_EQ(music.GetCurrentFile(), "");
  Advance(100);
  EXPECT_EQ(music.GetState(), ssWaiting);
  music.Start();
  EXPECT_EQ(music.GetState(), ssWaiting) << "nothing left to start";
}

TEST_F(Stream, AnEndScriptThatPlaysANewThemeKeepsIt) {
  const std::string b = Theme("b.wav");
  music.SetEndScriptCallback([&](const std::string&) { music.Play(b, 0, 0, ""); });
  music.AddTheme(Theme("a.wav"), 0, 0, "next()");
  music.Start();
  PlayToTheEnd();
  Advance(10);
  EXPECT_EQ(music.GetState(), ssStopping) << "the ended theme fades out as for any Play";
  Advance(10);
  EXPECT_EQ(music.GetState(), ssPlaying);
  EXPECT_EQ(music.GetCurrentFile(), b);
  EXPECT_TRUE(music.Stream().GetPlaying());
}

TEST_F(Stream, StatusLine) {
  EXPECT_EQ(music.GetStatusLine(), "Music Waiting, Vol=1, File=, FIT=0, FOT=0");
  music.SetVolume(0.3333333f);
  music.Play(Theme("a.wav"), 150, 250, "");
  EXPECT_EQ(music.GetStatusLine(), "Music Playing, Vol=0.33333, File=" + dir.File("a.wav") + ", FIT=150, FOT=250");
}

TEST_F(Stream, AFailedRefillIsMarkedOnTheSoundThreadAndReportedOnceByTheNextTick) {
  vltest::ThrowOnHalt();
  music.Play(Theme("a.wav"), 0, 0, "");
  platform::SetSoundOutputLostForTests(true);
  const int before = ReportedErrors().reports;
  std::thread soundThread([this] { music.Update(); });
  soundThread.join();
  EXPECT_EQ(ReportedErrors().reports, before) << "the sound thread only marks the failure";

  EXPECT_THROW(Advance(50), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText,
            "TStreamSoundChannel.Update fault. Name=Music, File=" + dir.File("a.wav") + ", ErrCode=" +
                std::to_string(static_cast<int32_t>(DSERR_BUFFERLOST)));
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  const int afterReport = ReportedErrors().reports;

  music.Update();  // still failing: nothing new is marked
  Advance(50);
  EXPECT_EQ(ReportedErrors().reports, afterReport) << "one failure, one report";
  platform::SetSoundOutputLostForTests(false);
  platform::SetHaltHandler(nullptr);
}
