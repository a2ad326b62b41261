// Channel volume and the mute fade, static buffers by id and duplicates.
#include <gtest/gtest.h>

#include <limits>

#include "SoundTestSupport.h"
#include "sound/SE_Channels.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

// The callback captures this, so a LoggedChannel must stay where it was built: a copy would carry
// on logging into the first object's lines.
struct LoggedChannel : TCustomSoundChannel {
  LoggedChannel() {
    SetLogCallback([this](const std::string& t) { lines.push_back(t); });
  }
  std::vector<std::string> lines;
};

class Channels : public SoundDeviceTest {
 protected:
  // A mono tone of the given length in milliseconds.
  std::string Tone(const std::string& name, int ms) {
    // The frame count is 44100 × ms / 1000, so 500 ms makes 22050 frames of one 16-bit sample
    // each.
    const std::string path = dir.File(name);
    WriteFile(path, PcmWav(1, 44100, 16, AsBytes(Sine(1, 44100, 44100 * ms / 1000, 440, 8000))));
    return path;
  }
  vltest::TempDir dir;
};

}  // namespace

// NaN compares false with both bounds, so a check that only asks for "below 0 or above 1" would
// let it in. The count of three lines proves that it was refused like the others.
TEST(SoundChannel, InvalidVolumesAreLoggedAndIgnored) {
  LoggedChannel c;
  c.SetVolume(0.5f);
  for (float bad : {1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) c.SetVolume(bad);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0], "TCustomSoundChannel.SetVolume fault. Invalid value = 1.50");
  EXPECT_EQ(c.lines[1], "TCustomSoundChannel.SetVolume fault. Invalid value = -0.25");
}

// The steps of 500 ms are quarters of the fade of 2000 ms that a new channel has: 0.8 falls to
// 0.6, 0.4, 0.2 and 0. On the way back IsMuted stays true until the last quarter has brought the
// full volume.
TEST(SoundChannel, MuteFadesDownAndUnmuteFadesBack) {
  LoggedChannel c;
  c.SetVolume(0.8f);
  c.SetMute(true);
  for (float part : {0.75f, 0.5f, 0.25f, 0.0f}) {
    c.Tick(500);
    EXPECT_FLOAT_EQ(c.GetVolume(), 0.8f * part);
    EXPECT_TRUE(c.IsMuted());
  }
  c.SetVolume(0.4f);  // while muted only the volume to come back to changes
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.0f);
  c.SetMute(false);
  for (float part : {0.25f, 0.5f, 0.75f}) {
    c.Tick(500);
    EXPECT_FLOAT_EQ(c.GetVolume(), 0.4f * part);
    EXPECT_TRUE(c.IsMuted());
  }
  c.Tick(500);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.4f);
  EXPECT_FALSE(c.IsMuted());
}

// The second mute takes its full 2000 ms again, measured from the saved volume and not from the
// 0.5 where the unmute broke off. After 1000 ms it therefore stands at 0.5, and after 2000 ms at
// 0. Saving the half-faded 0.5 instead would lose the user's volume for the next unmute.
TEST(SoundChannel, MuteDuringUnmuteGoesBackDownKeepingTheSavedVolume) {
  LoggedChannel c;
  c.SetVolume(1.0f);
  c.SetMute(true);
  c.Tick(2000);
  c.SetMute(false);
  c.Tick(1000);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
  c.SetMute(true);
  c.Tick(1000);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
  EXPECT_FLOAT_EQ(c.GetSavedVolume(), 1.0f);
  c.Tick(1000);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.0f);
}

// Half of the fade gives 0.5, which shows that a new channel has 1.0 as the volume to come up to.
TEST(SoundChannel, UnmuteOfANeverMutedChannelFadesUpFromSilence) {
  LoggedChannel c;
  c.SetMute(false);
  c.Tick(1000);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
}

TEST(SoundChannel, ZeroMuteTimeSetsTheFlagButNoTickFades) {
  LoggedChannel c;
  c.SetVolume(0.6f);
  c.SetMuteTime(0);
  c.SetMute(true);
  EXPECT_TRUE(c.IsMuted());
  c.Tick(100);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.6f);
}

// The 500 ms have brought the volume to 0.45 when the time becomes 0. A level worked out as
// elapsed over total would now divide by zero, so the fade has to jump to its end, silence.
TEST(SoundChannel, MuteTimeSetToZeroDuringAFadeEndsItWithoutANaN) {
  LoggedChannel c;
  c.SetVolume(0.6f);
  c.SetMute(true);
  c.Tick(500);
  c.SetMuteTime(0);
  c.Tick(100);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.0f);
}

TEST_F(Channels, AddLoadsAFileOnceAndPlaysById) {
  TSoundChannel c;
  c.SetVolume(1.0f);
  const std::string tone = Tone("click.wav", 500);
  EXPECT_EQ(c.Add(tone, false), 0);
  // The file name alone decides the id: the other loop flag makes no second entry.
  EXPECT_EQ(c.Add(tone, true), 0);
  EXPECT_EQ(c.Add(Tone("beep.wav", 500), false), 1);
  EXPECT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.IndexOfFile(tone), 0);
  EXPECT_EQ(c.Play(5), -1);
  EXPECT_EQ(c.Play(-1), -1);
  EXPECT_EQ(c.Play(1), 0);
  EXPECT_EQ(c.GetPlayingCount(), 1);
  std::vector<std::string> files;
  c.Enum(&files);
  EXPECT_EQ(files, (std::vector<std::string>{tone, dir.File("beep.wav")}));
  c.Clear();
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(Channels, AFileThatIsNoSoundLeavesTheChannelUnchanged) {
  TSoundChannel c;
  dir.Write("text.wav", "this is no sound at all");
  EXPECT_EQ(c.Add(dir.File("text.wav"), false), -1);
  EXPECT_NE(c.GetLastLoadResult(), 0);
  EXPECT_EQ(c.GetCount(), 0);
}

// A channel's volume is linear in hundredths of a decibel: 0.5 gives (0.5 − 1) × 10000 = −5000.
// The master volume follows another curve, where 50 percent is −1591. The buffer was added first,
// so SetVolume must also reach what is already loaded.
TEST_F(Channels, ChannelVolumeReachesEveryBuffer) {
  TSoundChannel c;
  c.Add(Tone("a.wav", 100), false);
  c.SetVolume(0.5f);
  TFastSoundBuffer* b = nullptr;
  ASSERT_TRUE(c.GetBuffer(0, &b));
  EXPECT_EQ(b->VolumeValue(), -5000);
  EXPECT_FALSE(c.GetBuffer(1, &b));
}

// PlayBuffer answers the index of the buffer that plays, which need not be the one asked for. The
// tone lasts 2000 ms so that the earlier buffers are still busy at each call.
TEST_F(Channels, BusySoundsPlayAgainThroughDuplicatesThatAreReused) {
  TMultisoundChannel c;
  c.SetVolume(1.0f);
  ASSERT_EQ(c.Add(Tone("shot.wav", 2000), false), 0);
  EXPECT_EQ(c.PlayBuffer(0), 0);
  EXPECT_EQ(c.PlayBuffer(0), 1);
  EXPECT_EQ(c.PlayBuffer(0), 2);  // the buffer and its first copy both still play
  TFastSoundBuffer* copy = nullptr;
  ASSERT_TRUE(c.GetBuffer(2, &copy));
  EXPECT_TRUE(copy->duplicate);
  EXPECT_EQ(copy->VolumeValue(), 0);
  // A finished copy is free again.
  copy->Stop();
  // Purging frees the stopped copy for use but keeps its slot: the next play gets index 2 again
  // and the count stays 3.
  c.PurgeFinished();
  EXPECT_EQ(c.PlayBuffer(0), 2);
  EXPECT_EQ(c.GetCount(), 3);
}

// The cap counts the first buffer too, so the indices run from 0 to kMaxSoundCopies − 1 and the
// next call starts again at 0, the one that has played longest.
TEST_F(Channels, CopiesOfOneSoundAreCappedAndTheOldestIsReused) {
  TMultisoundChannel c;
  ASSERT_EQ(c.Add(Tone("shot.wav", 3000), false), 0);
  for (int i = 0; i < kMaxSoundCopies; ++i) EXPECT_EQ(c.PlayBuffer(0), i);
  EXPECT_EQ(c.PlayBuffer(0), 0);
  EXPECT_EQ(c.GetCount(), kMaxSoundCopies);
}

// A quarter of the 2000 ms gives 0.8 × 0.25 = 0.2: the new volume is the fade's target at once,
// not a level to jump to.
TEST(SoundChannel, AVolumeSetDuringAFadeUpIsWhereTheFadeEnds) {
  LoggedChannel c;
  c.SetMute(false);  // never muted: a fade up from silence
  c.SetVolume(0.8f);
  c.Tick(500);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.2f);
  c.Tick(1500);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.8f);
}
