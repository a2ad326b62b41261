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

// Drives a TStreamSoundChannel by hand: Update() does the sound thread's work and Advance() moves
// the game's clock, so a test decides which of the two comes first. The channel is declared last
// and so destroyed first, while the vector its callback fills still exists.
class Stream : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    music.SetVolume(1.0f);
    music.SetEndScriptCallback([this](const std::string& s) { scripts.push_back(s); });
  }
  // A short theme (125 ms, or as many bytes as asked at 8 a millisecond):
  // less than one half of the ring.
  std::string Theme(const std::string& name, size_t bytes = 1000) {
    // 8-bit mono at 8000 Hz is 8 bytes a millisecond, so the default 1000 bytes last 125 ms.
    WriteFile(dir.File(name), PcmWav(1, 8000, 8, Bytes(bytes, 'a')));
    return dir.File(name);
  }
  // Lets the sound thread find the end of the current theme, and the game's
  // clock run to 10 ms before its end.
  void PlayToTheEnd() {
    music.Update();
    // The whole theme fits in the first half of the ring. Moving the play position into the second
    // half, between two updates, lets the second one find that no data is left.
    music.Stream().Buffer8()->SetCurrentPosition(kStreamHalf + 100);
    music.Update();
    ASSERT_TRUE(music.Stream().IsEnded());
    const int32_t left = music.RemainingMs();
    // Without this check a remainder below 10 would turn into a huge unsigned step. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_GE(left, 10);
    Advance(static_cast<uint32_t>(left - 10));
  }
  void Advance(uint32_t ms) { music.Tick(static_cast<int32_t>(ms)); }
  vltest::TempDir dir;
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
  // Uses up the 100 ms fade in and leaves 25 of the theme's 125 ms, so PlayToTheEnd advances 15
  // and the next Advance(10) lands exactly on the end.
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
  // The queue is back at its first theme although nothing plays, which is why the Start() below
  // begins with a.wav again.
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
  // The second of the three ends is the one that wraps from the last theme to the first; the third
  // shows that the second round goes on as the first did.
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
  // The fade out takes the old theme's 400 ms, not the 0 given here for the new one: after 200 ms
  // the level is 0.5 and the volume half way from 0 to -10000.
  music.Play(Theme("b.wav"), 1000, 0, "");
  EXPECT_EQ(music.GetState(), ssStopping);
  EXPECT_TRUE(music.Stream().GetPlaying()) << "the old theme fades, it is not cut";
  Advance(200);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.5f);
  EXPECT_EQ(music.Stream().VolumeValue(), -5000);
  // The fade out ends on this tick and b.wav starts at level 0. Its own fade in of 1000 ms then
  // reaches 250 / 1000 = 0.25 after the next step.
  Advance(200);
  EXPECT_EQ(music.GetState(), ssPlaying);
  EXPECT_EQ(music.GetCurrentFile(), dir.File("b.wav"));
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.0f);
  Advance(250);
  EXPECT_FLOAT_EQ(music.FadeLevel(), 0.25f);
}

TEST_F(Stream, StopDuringAFadeInCutsTheSoundAndWaitsAfterTheFadeOut) {
  music.Play(Theme("a.wav", 8000), 1000, 300, "");  // a second long
  // The level is now 300 / 1000 = 0.3. A fade out from there needs 0.3 * 300 = 90 ms, which lies
  // between the two checks at 60 and 120 ms; one from full level would still be running at the
  // second.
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
  // A tick of 0 ms is enough to complete a fade of no length, in both directions.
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
  // The queue is empty at once, but the state reaches ssWaiting after the 100 ms fade out of the
  // theme that was playing.
  music.Clear();
  EXPECT_EQ(music.GetCurrentFile(), "");
  Advance(100);
  EXPECT_EQ(music.GetState(), ssWaiting);
  music.Start();
  EXPECT_EQ(music.GetState(), ssWaiting) << "nothing left to start";
}

TEST_F(Stream, AnEndScriptThatPlaysANewThemeKeepsIt) {
  const std::string b = Theme("b.wav");
  // The callback calls Play from inside the tick that ended a.wav, so that tick must not move the
  // queue on afterwards and lose the theme just set.
  music.SetEndScriptCallback([&](const std::string&) { music.Play(b, 0, 0, ""); });
  music.AddTheme(Theme("a.wav"), 0, 0, "next()");
  music.Start();
  PlayToTheEnd();
  Advance(10);
  EXPECT_EQ(music.GetState(), ssStopping) << "the ended theme fades out as for any Play";
  // Even with a fade out of 0 ms the change to b.wav takes a further tick after the one that ran
  // the script.
  Advance(10);
  EXPECT_EQ(music.GetState(), ssPlaying);
  EXPECT_EQ(music.GetCurrentFile(), b);
  EXPECT_TRUE(music.Stream().GetPlaying());
}

// The end of a theme is a fact of the game's clock: its end script runs at
// the tick its length (125 ms) is played, whether the sound thread reached
// the end of its data before or not yet.
TEST_F(Stream, AThemeEndsWhenTheGamesClockHasPlayedItsLength) {
  // Both rounds use the same channel: the first leaves it in ssWaiting, from where Play starts the
  // theme without a fade out before it.
  for (const bool threadFoundTheEnd : {true, false}) {
    SCOPED_TRACE(threadFoundTheEnd);
    scripts.clear();
    music.Play(Theme("a.wav"), 0, 0, "endA()");
    Advance(0);
    EXPECT_EQ(music.RemainingMs(), 125);
    if (threadFoundTheEnd) {
      music.Update();
      music.Stream().Buffer8()->SetCurrentPosition(kStreamHalf + 100);
      music.Update();
      ASSERT_TRUE(music.Stream().IsEnded());
    }
    Advance(100);
    Advance(24);
    EXPECT_TRUE(scripts.empty()) << "124 ms of 125 played";
    EXPECT_EQ(music.RemainingMs(), 1);
    Advance(1);
    EXPECT_EQ(scripts, std::vector<std::string>{"endA()"});
    EXPECT_EQ(music.GetState(), ssWaiting);
  }
}

TEST_F(Stream, StatusLine) {
  EXPECT_EQ(music.GetStatusLine(), "Music Waiting, Vol=1, File=, FIT=0, FOT=0");
  music.SetVolume(0.3333333f);
  music.Play(Theme("a.wav"), 150, 250, "");
  // FIT and FOT show the two numbers given to Play, and the volume is cut to 0.33333, while a
  // whole 1 prints without decimals.
  EXPECT_EQ(music.GetStatusLine(), "Music Playing, Vol=0.33333, File=" + dir.File("a.wav") + ", FIT=150, FOT=250");
}

TEST_F(Stream, AFailedRefillIsMarkedOnTheSoundThreadAndReportedOnceByTheNextTick) {
  // Makes a halt throw HaltCalled, so the test survives the report and can look at its text.
  vltest::ThrowOnHalt();
  music.Play(Theme("a.wav"), 0, 0, "");
  platform::SetSoundOutputLostForTests(true);
  const int before = ReportedErrors().reports;
  // Update runs on a real second thread, and the join comes before the counter is read, so the
  // comparison below can't race with it.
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
  // The lost output and the halt handler are set for the whole process, so both are put back for
  // the tests that follow.
  platform::SetSoundOutputLostForTests(false);
  platform::SetHaltHandler(nullptr);
}
