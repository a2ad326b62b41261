/*
 * Tests the sound buffer classes one by one on a test device, without the engine or its thread.
 * Each test writes a small WAV file to a temporary directory, loads it and compares the buffer's
 * own answers with what the device buffer holds. Time is not waited for: the tests move the play
 * cursor themselves and call Refill where playback would need it. 3D settings take two steps, from
 * the buffer to the device and then through core.Commit(), which makes them take effect.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SoundTestSupport.h"
#include "core/Errors.h"
#include "core/SErrorLog.h"
#include "core/eClasses.h"
#include "sound/SE_Buffers.h"
#include "sound/SE_DynamicLink.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

class SoundBuffers : public SoundDeviceTest {
 protected:
  // Copies the whole device buffer. With DSBLOCK_ENTIREBUFFER the offset and size are ignored and
  // the lock starts at 0, so everything comes in the first piece and the second can be left out.
  // The copy is made before Unlock, after which the pointer is no longer valid. The buffer must
  // have been loaded, as Buffer8() is used unchecked.
  Bytes Contents(TCustomSoundBuffer& b) {
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(b.Buffer8()->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    Bytes out(static_cast<char*>(p1), n1);
    b.Buffer8()->Unlock(p1, 0, nullptr, 0);
    return out;
  }
  static uint32_t Cursor(TCustomSoundBuffer& b) {
    uint32_t play = 0;
    b.Buffer8()->GetCurrentPosition(&play, nullptr);
    return play;
  }
  vltest::TempDir dir;
};

// Stands in for a game object that steers a sound. It notes who announced its end and then passes
// the message on, so the base class still does its own work. The noted pointers are only good for
// comparing, since their objects are going away.
class Controller : public TEngineObject {
 public:
  const char* ClassName() const override { return "Controller"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS) gone.push_back(sender);
    TEngineObject::Message(sender, code, param);
  }
  std::vector<IEngineObject*> gone;
};

}  // namespace

// The values fit a * 1000 / (11000 + a), cut towards zero: -2000 gives -2000000 / 9000 = -222 and
// -7500 gives -7500000 / 3500 = -2142. At -11000 the divisor would be zero, and the function
// returns false.
TEST(SoundBufferCurve, VolumeValuesToDeviceVolumes) {
  struct Case {
    int32_t a, volume;
  } cases[] = {{0, 0}, {-2000, -222}, {-5000, -833}, {-10000, -10000}, {-9999, -9989}, {-1, 0}, {-7500, -2142}};
  for (const Case& c : cases) {
    // Starts at 1, a value no case expects, so the cases that expect 0 prove that the result was
    // written.
    int32_t v = 1;
    ASSERT_TRUE(SoundBufferCurve(c.a, &v)) << c.a;
    EXPECT_EQ(v, c.volume) << c.a;
  }
  int32_t v;
  EXPECT_FALSE(SoundBufferCurve(-11000, &v));
}

TEST_F(SoundBuffers, StaticBufferHoldsTheWholeFileAndPlaysStopsAndPauses) {
  const Bytes data = Ramp(16000);
  WriteFile(dir.File("click.wav"), PcmWav(1, 8000, 8, data));
  TFastSoundBuffer b;
  EXPECT_EQ(b.VolumeValue(), -10000);
  EXPECT_EQ(b.CreationFlags(), uint32_t{DSBCAPS_CTRLVOLUME});
  ASSERT_EQ(b.LoadFile(dir.File("click.wav"), false), DS_OK);
  EXPECT_EQ(b.GetSize(), 16000u);
  EXPECT_EQ(Contents(b), data);
  EXPECT_FALSE(b.GetPlaying());
  EXPECT_FALSE(b.started);

  // SetVolume sends the value through the curve, so the device gets -222 for -2000. Play then
  // hands over the value as it is, and the same setting reads back as -2000.
  b.SetVolume(-2000);
  EXPECT_EQ(b.GetVolume(), -222);
  EXPECT_TRUE(b.Play());
  EXPECT_TRUE(b.started);
  EXPECT_TRUE(b.GetPlaying());
  EXPECT_EQ(b.GetVolume(), -2000) << "play sets the volume value itself";
  // The cursor may already have moved by now, so only the lower bound can be checked.
  EXPECT_GE(b.GetPlayedFraction(), 0.0f);

  b.Pause();
  EXPECT_TRUE(b.IsPaused());
  EXPECT_FALSE(b.GetPlaying());
  // Byte 8000 of 16000 is half of the file. Stop, unlike Pause, clears the paused state and puts
  // the cursor back to the start.
  b.Buffer8()->SetCurrentPosition(8000);
  EXPECT_FLOAT_EQ(b.GetPlayedFraction(), 0.5f);
  EXPECT_EQ(b.Stop(), DS_OK);
  EXPECT_FALSE(b.IsPaused());
  EXPECT_EQ(Cursor(b), 0u);
}

TEST_F(SoundBuffers, RefusedVolumesLeaveAZeroVolumeValue) {
  WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 8, Ramp(100)));
  TFastSoundBuffer b;
  b.SetVolume(-3000);  // without a device buffer only the value is kept
  EXPECT_EQ(b.VolumeValue(), -3000);
  ASSERT_EQ(b.LoadFile(dir.File("a.wav"), false), DS_OK);
  // DirectSound takes volumes from -10000 to 0, so 500 is refused. The kept value is 0 afterwards,
  // neither the refused 500 nor the earlier -3000.
  b.SetVolume(500);
  EXPECT_EQ(b.VolumeValue(), 0);
}

TEST_F(SoundBuffers, MissingFilesLoadNothingAndDamagedOnesFail) {
  TFastSoundBuffer missing;
  // A file that does not exist still gives DS_OK, so the result alone does not tell whether there
  // is a sound; the null device buffer does. Stop answers -1 in that state.
  EXPECT_EQ(missing.LoadFile(dir.File("none.wav"), false), DS_OK);
  EXPECT_EQ(missing.Buffer8(), nullptr);
  EXPECT_FALSE(missing.Play() && missing.GetPlaying());
  EXPECT_EQ(missing.Stop(), -1);

  // The first 60 bytes cannot hold the 100 bytes of data the file was made with. Here, unlike for
  // a file that is not there, LoadFile itself fails.
  WriteFile(dir.File("cut.wav"), PcmWav(1, 8000, 8, Ramp(100)).substr(0, 60));
  TFastSoundBuffer cut;
  EXPECT_NE(cut.LoadFile(dir.File("cut.wav"), false), DS_OK);
  EXPECT_EQ(cut.Buffer8(), nullptr);

  // DirectSound allows 3D control only on mono buffers, so a sound 3D file with two channels is
  // refused.
  WriteFile(dir.File("stereo.wav"), PcmWav(2, 8000, 16, Ramp(400)));
  TFast3DSoundBuffer stereo3D;
  EXPECT_EQ(stereo3D.LoadFile(dir.File("stereo.wav"), false), DSERR_INVALIDPARAM);
}

TEST_F(SoundBuffers, LoopingBuffersReportNoPlayedFraction) {
  WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 8, Ramp(8000)));
  TFastSoundBuffer b;
  ASSERT_EQ(b.LoadFile(dir.File("a.wav"), true), DS_OK);
  EXPECT_TRUE(b.IsLooping());
  // The cursor is halfway, yet a looping sound answers 0, as it has no end to come nearer to. A
  // buffer with nothing loaded answers 1, as if played through.
  b.Buffer8()->SetCurrentPosition(4000);
  EXPECT_EQ(b.GetPlayedFraction(), 0.0f);
  TFastSoundBuffer empty;
  EXPECT_EQ(empty.GetPlayedFraction(), 1.0f);
}

TEST_F(SoundBuffers, DuplicatesShareTheDataAndStartBlank) {
  WriteFile(dir.File("shot.wav"), PcmWav(1, 8000, 8, Ramp(4000)));
  TFast3DSoundBuffer b;
  ASSERT_EQ(b.LoadFile(dir.File("shot.wav"), true), DS_OK);
  ASSERT_NE(b.Buffer3D(), nullptr);
  // The caller owns the duplicate. It has the type of its source, which the cast checks, as it
  // comes back as the base class.
  std::unique_ptr<TCustomSoundBuffer> d(b.Duplicate());
  auto* d3 = dynamic_cast<TFast3DSoundBuffer*>(d.get());
  ASSERT_NE(d3, nullptr);
  ASSERT_NE(d3->Buffer3D(), nullptr);
  EXPECT_EQ(d3->GetFileName(), b.GetFileName());
  EXPECT_EQ(d3->GetSize(), 4000u);
  EXPECT_TRUE(d3->IsLooping());
  // File name, size and looping are carried over, but these fields are zero, unlike in a buffer
  // made with new, which starts with a divisor of 1 and as changed.
  EXPECT_EQ(d3->VolumeValue(), 0);
  EXPECT_EQ(d3->CreationFlags(), 0u);
  EXPECT_EQ(d3->GetPriorityDivisor(), 0);
  EXPECT_FALSE(d3->IsChanged());
  EXPECT_EQ(Contents(*d3), Ramp(4000));
  // Only the sound data is shared. Each buffer has its own play state, so starting the copy leaves
  // the source silent.
  d3->Play();
  EXPECT_TRUE(d3->GetPlaying());
  EXPECT_FALSE(b.GetPlaying());
}

TEST_F(SoundBuffers, DistancesAreCorrectedThenHandedToTheDevice) {
  WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 16, Ramp(400)));
  TFast3DSoundBuffer b;
  EXPECT_EQ(b.CreationFlags(), 0x2009Au);
  EXPECT_EQ(b.GetPriorityDivisor(), 1);
  EXPECT_TRUE(b.IsChanged());
  ASSERT_EQ(b.LoadFile(dir.File("a.wav"), false), DS_OK);
  // A negative minimum becomes 0 and a divisor of 0 becomes 1. A maximum that is not above the
  // minimum is set to the minimum plus 1000, so 200 and 100 give 200 and 1200. The valid case
  // stands last because its 10 and 20 are what the device is asked for below.
  struct Case {
    int32_t min, max, divisor, wantMin, wantMax, wantDivisor;
  } cases[] = {{-5, 100, 0, 0, 100, 1}, {50, 50, 3, 50, 1050, 3}, {200, 100, 2, 200, 1200, 2}, {10, 20, 4, 10, 20, 4}};
  for (const Case& c : cases) {
    b.SetDistances(c.min, c.max, c.divisor);
    EXPECT_EQ(b.GetMinDistance(), c.wantMin);
    EXPECT_EQ(b.GetMaxDistance(), c.wantMax);
    EXPECT_EQ(b.GetPriorityDivisor(), c.wantDivisor);
  }
  core.Commit();
  float f = 0;
  b.Buffer3D()->GetMaxDistance(&f);
  EXPECT_EQ(f, 20.0f);
  b.Buffer3D()->GetMinDistance(&f);
  EXPECT_EQ(f, 10.0f);

  b.SetPosition({1, 2, 3});
  b.SetVelocity({4, 5, 6});
  EXPECT_TRUE(b.IsChanged());
  // Update3D hands position and velocity to the device and clears the changed mark, but the device
  // still reads the old position until the commit.
  b.Update3D();
  EXPECT_FALSE(b.IsChanged());
  D3DVECTOR p{};
  b.Buffer3D()->GetPosition(&p);
  EXPECT_EQ(p.x, 0) << "deferred until the commit";
  core.Commit();
  b.Buffer3D()->GetPosition(&p);
  EXPECT_EQ(p.z, 3);
  b.Buffer3D()->GetVelocity(&p);
  EXPECT_EQ(p.y, 5);
}

TEST_F(SoundBuffers, OneControllerLinkPerBuffer) {
  WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 16, Ramp(400)));
  auto* b = new TFast3DSoundBuffer;
  ASSERT_EQ(b->LoadFile(dir.File("a.wav"), true), DS_OK);
  std::vector<std::string> log;
  b->SetLogCallback([&](const std::string& t) { log.push_back(t); });
  b->SetPlayStamp(77);
  auto* controller = new Controller;

  // A pointer that is clearly not null, so that the check shows GetController clearing it when
  // there is no controller.
  ISoundObjectController* link = reinterpret_cast<ISoundObjectController*>(1);
  b->GetController(nullptr, &link);
  EXPECT_EQ(link, nullptr);
  b->GetController(controller, &link);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(controller->IsSubscriber(link));
  link->SetPositionAndVelocity({7, 8, 9}, {0, 0, 1});
  EXPECT_EQ(b->GetPosition().y, 8);

  // Preset to the existing link, so a null afterwards proves that the refused call overwrote it.
  // The log line gives the play stamp, 77, as the index.
  ISoundObjectController* second = link;
  b->GetController(controller, &second);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "TCustom3DSoundBuffer.GetController fault: link already exist. Index=77, filename=" +
                        dir.File("a.wav"));

  // The controller goes: the link lets the looping sound stop and goes too.
  b->Play();
  controller->Free();
  EXPECT_EQ(b->Link(), nullptr);
  EXPECT_FALSE(b->GetPlaying());
  DestroyManager().Process();

  // A buffer destroyed with a link frees the link at once.
  auto* other = new Controller;
  b->GetController(other, &link);
  ASSERT_NE(link, nullptr);
  // Converted to the base type while the link is still alive: the message carries that type, and
  // converting the pointer after the delete would be invalid.
  IEngineObject* linkObject = link;
  delete b;
  // No run of the destroy manager is needed here: the controller has heard of the link's end,
  // exactly once, as soon as delete returns.
  ASSERT_EQ(other->gone.size(), 1u);
  EXPECT_EQ(other->gone[0], linkObject);
  other->Free();
}

TEST_F(SoundBuffers, StreamShorterThanAHalfEndsOnceItsSilenceHalfHasStarted) {
  // 8 kHz 8-bit mono: the cursor moves eight bytes a millisecond, far less than a half.
  WriteFile(dir.File("s.wav"), PcmWav(1, 8000, 8, Bytes(1000, 'a')));
  TStreamSoundBuffer s;
  // The ring has a fixed size of two halves of 131072 bytes whatever the file's length. At 8000
  // bytes a second a half lasts about 16 seconds, so the cursor stays in the first one until the
  // test moves it.
  EXPECT_EQ(s.GetSize(), 0x40000u);
  ASSERT_EQ(s.LoadFile(dir.File("s.wav"), false), DS_OK);
  // Looping although LoadFile was given false: the device has to run round the ring, and the end
  // of the sound is found by Refill. The unused rest is filled with 0x80, the silence of 8-bit
  // sound.
  EXPECT_TRUE(s.IsLooping());
  const Bytes first = Contents(s);
  EXPECT_EQ(first.substr(0, 1000), Bytes(1000, 'a'));
  EXPECT_EQ(first.substr(1000, kStreamHalf - 1000), Bytes(kStreamHalf - 1000, '\x80'));

  EXPECT_EQ(s.Refill(), 0) << "nothing happens while it does not play";
  // LastHalf follows the half the cursor was in at the last refill. It starts at 1, so a cursor in
  // the first half counts as a change and the second half gets filled.
  EXPECT_EQ(s.LastHalf(), 1u);
  s.Play();
  ASSERT_EQ(s.Refill(), DS_OK);  // the cursor is in the first half: the second is filled
  EXPECT_EQ(s.LastHalf(), 0u);
  EXPECT_TRUE(s.IsExhausted());
  EXPECT_FALSE(s.IsEnded());
  EXPECT_EQ(Contents(s).substr(kStreamHalf), Bytes(kStreamHalf, '\x80'));
  s.Refill();
  EXPECT_FALSE(s.IsEnded()) << "still in the first half";
  s.Buffer8()->SetCurrentPosition(kStreamHalf + 100);
  s.Refill();
  EXPECT_TRUE(s.IsEnded());
}

TEST_F(SoundBuffers, StreamRefillsTheHalfTheCursorLeftAndEndsAfterItsData) {
  // One and a half halves of data.
  const Bytes data = Ramp(kStreamHalf * 3 / 2, 1);
  WriteFile(dir.File("s.wav"), PcmWav(1, 8000, 8, data));
  TStreamSoundBuffer s;
  ASSERT_EQ(s.LoadFile(dir.File("s.wav"), false), DS_OK);
  s.Play();
  // The second half takes the remaining 65536 bytes and is made up with silence. It still got
  // data, so the stream is not exhausted yet; that comes with the first refill that finds none.
  s.Refill();  // second half: the second third of the file and silence
  Bytes ring = Contents(s);
  EXPECT_EQ(ring.substr(0, kStreamHalf), data.substr(0, kStreamHalf));
  EXPECT_EQ(ring.substr(kStreamHalf, kStreamHalf / 2), data.substr(kStreamHalf));
  EXPECT_EQ(ring.substr(kStreamHalf * 3 / 2), Bytes(kStreamHalf / 2, '\x80'));
  EXPECT_FALSE(s.IsExhausted());

  s.Buffer8()->SetCurrentPosition(kStreamHalf + 8);
  s.Refill();  // first half: nothing left
  EXPECT_TRUE(s.IsExhausted());
  EXPECT_FALSE(s.IsEnded());
  EXPECT_EQ(Contents(s).substr(0, kStreamHalf), Bytes(kStreamHalf, '\x80'));
  // Back in the first half, which now holds only silence, so all the data has been played and the
  // stream counts as ended.
  s.Buffer8()->SetCurrentPosition(8);
  s.Refill();
  EXPECT_TRUE(s.IsEnded());
  // Until the game's clock ends the theme the ring goes on: with silence,
  // never the last half of the data again.
  EXPECT_EQ(Contents(s), Bytes(2 * kStreamHalf, '\x80'));

  // The next theme starts afresh on the same buffer.
  WriteFile(dir.File("t.wav"), PcmWav(2, 22050, 16, Ramp(5000)));
  ASSERT_EQ(s.LoadFile(dir.File("t.wav"), false), DS_OK);
  EXPECT_FALSE(s.IsEnded());
  EXPECT_EQ(s.Buffer8() != nullptr, true);
  WAVEFORMATEX f{};
  s.Buffer8()->GetFormat(&f, sizeof f, nullptr);
  EXPECT_EQ(f.nChannels, 2) << "a new format makes a new device buffer";
  EXPECT_EQ(Contents(s).substr(0, 5000), Ramp(5000));
}

TEST_F(SoundBuffers, StreamOfAnUnusableFileRefusesToLoadAndKeepsNoOldBuffer) {
  WriteFile(dir.File("bad.wav"), "RIFF....WAVEjunk");
  WriteFile(dir.File("good.wav"), PcmWav(1, 8000, 8, Ramp(100)));
  TStreamSoundBuffer s;
  // A file that exists but cannot be read as sound gives an error code, and no device buffer is
  // left.
  EXPECT_EQ(s.LoadFile(dir.File("bad.wav"), false), DSERR_BADFORMAT);
  EXPECT_EQ(s.Buffer8(), nullptr);
  // After a good theme too: the old device buffer does not stay to play the new file.
  ASSERT_EQ(s.LoadFile(dir.File("good.wav"), false), DS_OK);
  ASSERT_NE(s.Buffer8(), nullptr);
  EXPECT_EQ(s.LoadFile(dir.File("bad.wav"), false), DSERR_BADFORMAT);
  EXPECT_EQ(s.Buffer8(), nullptr);
  EXPECT_FALSE(s.GetPlaying());
  // Queued for the error report, and the game goes on.
  ASSERT_TRUE(HasQueuedErrors());
  // The text is built from the place, the path, a carriage return and the error's description. The
  // newest entry is looked at, as the test has loaded the bad file twice.
  EXPECT_EQ(QueuedErrors().back(),
            "TStreamSoundBuffer.LoadSound: " + dir.File("bad.wav") + "\r" + DXErrorText(DSERR_BADFORMAT));
  // The name has 15 characters, so 16 take in the line break after it as well.
  EXPECT_EQ(DXErrorText(DSERR_BADFORMAT).substr(0, 16), "DSERR_BADFORMAT\n");
}
