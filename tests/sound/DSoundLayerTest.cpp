/*
 * Drives the DirectSound interface of the platform layer directly and checks its result codes and
 * the state read back afterwards. The plain tests create their own device, while the fixture tests
 * mostly take the device and primary buffer from the shared sound core. A device must be given a
 * cooperative level before it makes buffers, and each buffer or device a test obtains is released
 * by that test, except where leaving it open is the point. Whether a new output is a rendered one
 * is a process-wide switch, so tests that turn it on turn it off again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "core/Errors.h"
#include "platform/dsound.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

// Helpers for working on raw buffers of the core's device. They add no state of their own, and the
// buffers they hand out belong to the test, which must release them.
class DSoundLayer : public SoundDeviceTest {
 protected:
  // Returns null when creation fails, since b is set only by the call; pass hr to learn the
  // reason. The format is taken by value, so the pointer in the description refers to a local copy
  // that lives just long enough for the call.
  IDirectSoundBuffer* Make(uint32_t flags, uint32_t bytes, WAVEFORMATEX f, HRESULT* hr = nullptr) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    const HRESULT r = core.Device()->CreateSoundBuffer(&d, &b, nullptr);
    if (hr) *hr = r;
    return b;
  }
  static WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz that makes 176400 bytes a
    // second. The creation checks compare against this value, so a test for a bad alignment has to
    // overwrite it.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
  }
  // The lock starts at 0, so a buffer at least as long as the data needs no second part, and only
  // p1 is written. ASSERT_EQ returns from this helper alone; the calling test goes on after a
  // failure.
  static void Fill(IDirectSoundBuffer* b, const Bytes& bytes) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(0, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, bytes.data(), n1);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }
  static uint32_t Status(IDirectSoundBuffer* b) {
    uint32_t s = 0;
    b->GetStatus(&s);
    return s;
  }
  static uint32_t Cursor(IDirectSoundBuffer* b) {
    uint32_t play = 0;
    // Only the play position is wanted; the write position is optional and passed as null.
    b->GetCurrentPosition(&play, nullptr);
    return play;
  }
};

}  // namespace

TEST(DSoundResults, CodesHaveNamesForTheReports) {
  std::string name, desc;
  ASSERT_TRUE(platform::DSResultText(DSERR_BUFFERLOST, name, desc));
  EXPECT_EQ(name, "DSERR_BUFFERLOST");
  EXPECT_FALSE(desc.empty());
  // 22 characters are the 21 of the name and the line feed after it, so the name must stand alone
  // on the first line of the report.
  EXPECT_EQ(DXErrorText(DSERR_PRIOLEVELNEEDED).substr(0, 22), "DSERR_PRIOLEVELNEEDED\n");
  // An unknown code is reported by the return value, which lets callers fall back to something
  // else.
  EXPECT_FALSE(platform::DSResultText(0x12345678, name, desc));
}

// The same description is refused before the cooperative level is set and accepted after it, so
// the order of calls is the only difference. An unknown level, here 9, is refused too.
TEST(DSoundDevice, BuffersNeedACooperativeLevel) {
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* b = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  DSCAPS caps{};
  // The caller must fill in dwSize first; a zeroed structure is refused.
  EXPECT_EQ(ds->GetCaps(&caps), DSERR_INVALIDPARAM);
  caps.dwSize = sizeof caps;
  EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwMaxSecondarySampleRate, DSBFREQUENCY_MAX);
  b->Release();
  ds->Release();
}

// The program ends as the game does, its output and a playing buffer never
// released: the output is closed at the end, and the sound library has
// nothing to complain about on the terminal.
TEST(DSoundDevice, AnOutputLeftOpenIsClosedQuietlyWhenTheProgramEnds) {
  vltest::TempDir dir;
  const std::string said = dir.File("stderr.txt");
  // The block runs in a child process, so its exit cannot end the test run. Failures leave through
  // _Exit with 3, 4 or 5, which tells the step that failed and skips all exit handlers. Success
  // must use std::exit, because closing the output at the end depends on the handlers and static
  // destructors it runs.
  EXPECT_EXIT(
      {
        if (!std::freopen(said.c_str(), "w", stderr)) std::_Exit(3);
        static IDirectSound8* ds = nullptr;
        static IDirectSoundBuffer* primary = nullptr;
        if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) std::_Exit(4);
        ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        DSBUFFERDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DSBCAPS_PRIMARYBUFFER;
        if (ds->CreateSoundBuffer(&d, &primary, nullptr) != DS_OK) std::_Exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child sent its stderr to this file, so the messages are read here and the pattern given to
  // EXPECT_EXIT stays empty.
  const std::string text = dir.Read("stderr.txt");
  EXPECT_EQ(text.find("not closed"), std::string::npos) << text;
  EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
}

// An output opened ahead serves the next create only; one opened for other
// test settings is dropped and the create opens what the settings ask now.
TEST(DSoundDevice, AnOutputOpenedAheadServesTheNextCreate) {
  struct Case {
    bool renderedAhead, renderedAtCreate;
  };
  // All four pairings: in the first two the settings agree, in the last two the switch changes
  // between opening ahead and creating.
  for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.renderedAhead) + "," + std::to_string(c.renderedAtCreate));
    platform::SetSoundOutputRenderedForTests(c.renderedAhead);
    platform::OpenSoundOutputInBackground();
    EXPECT_TRUE(platform::SoundOutputOpenedInBackground());
    platform::SetSoundOutputRenderedForTests(c.renderedAtCreate);
    IDirectSound8* first = nullptr;
    IDirectSound8* second = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &first, nullptr), DS_OK);
    std::vector<int16_t> mixed;
    // Rendering succeeds only on a rendered output, so the answer shows which kind the create
    // delivered. For {true, false} it must be false, though a rendered output had been opened
    // ahead.
    EXPECT_EQ(platform::RenderSoundForTests(4, mixed), c.renderedAtCreate);
    ASSERT_EQ(first->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(first->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    b->Release();
    // The next create opens a device of its own.
    ASSERT_EQ(DirectSoundCreate8(nullptr, &second, nullptr), DS_OK);
    EXPECT_NE(first, second);
    second->Release();
    first->Release();
    // The switch outlives the devices, so it is put back before the next round and the next test.
    platform::SetSoundOutputRenderedForTests(false);
  }
}

// Format faults give DSERR_BADFORMAT, while a bad size or combination of flags gives
// DSERR_INVALIDPARAM. Three bytes of 8-bit mono are three whole frames and still too small. 1023
// bytes of 16-bit stereo are 255 frames and 3 bytes over, yet accepted, so the size need not be a
// multiple of the frame.
TEST_F(DSoundLayer, CreationRefusesWhatTheDeviceCannotPlay) {
  WAVEFORMATEX badAlign = Pcm(2, 44100, 16);
  // 16-bit stereo needs 4 bytes a frame; 2 contradicts the other fields.
  badAlign.nBlockAlign = 2;
  struct Case {
    const char* what;
    uint32_t flags, bytes;
    WAVEFORMATEX format;
    HRESULT hr;
  } cases[] = {
      {"compressed", DSBCAPS_CTRLVOLUME, 1024, {2, 1, 22050, 11025, 512, 4, 0}, DSERR_BADFORMAT},
      {"three channels", DSBCAPS_CTRLVOLUME, 1024, Pcm(3, 22050, 16), DSERR_BADFORMAT},
      {"24-bit", DSBCAPS_CTRLVOLUME, 1024, Pcm(1, 22050, 24), DSERR_BADFORMAT},
      {"block align", DSBCAPS_CTRLVOLUME, 1024, badAlign, DSERR_BADFORMAT},
      {"rate below 100", DSBCAPS_CTRLVOLUME, 1024, Pcm(1, 50, 16), DSERR_BADFORMAT},
      {"rate above 200000", DSBCAPS_CTRLVOLUME, 1024, Pcm(1, 200001, 16), DSERR_BADFORMAT},
      {"empty", DSBCAPS_CTRLVOLUME, 0, Pcm(1, 22050, 16), DSERR_INVALIDPARAM},
      {"three bytes", DSBCAPS_CTRLVOLUME, 3, Pcm(1, 22050, 8), DSERR_INVALIDPARAM},
      {"stereo 3D", DSBCAPS_CTRL3D, 1024, Pcm(2, 22050, 16), DSERR_INVALIDPARAM},
      {"hardware and software", DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 1024, Pcm(1, 22050, 16),
       DSERR_INVALIDPARAM},
      {"mono 3D", DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 1024, Pcm(1, 22050, 16), DS_OK},
      {"odd size", DSBCAPS_CTRLVOLUME, 1023, Pcm(2, 22050, 16), DS_OK},
  };
  for (const Case& c : cases) {
    HRESULT hr = 0;
    IDirectSoundBuffer* b = Make(c.flags, c.bytes, c.format, &hr);
    EXPECT_EQ(hr, c.hr) << c.what;
    // A refused creation must also leave the pointer null, not just return an error.
    EXPECT_EQ(b != nullptr, c.hr == DS_OK) << c.what;
    if (b) b->Release();
  }
}

// Volumes are hundredths of a decibel from -10000 to 0, so -1591 is 15.91 dB down. The rows run on
// one buffer in order: after a refused value, the column "after" repeats the last accepted one.
TEST_F(DSoundLayer, VolumesOutsideTheRangeAreRefusedAndSetOnesReadBackExactly) {
  IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME, 4096, Pcm(1, 22050, 16));
  ASSERT_NE(b, nullptr);
  struct Case {
    int32_t volume;
    HRESULT hr;
    int32_t after;
  } cases[] = {{-1591, DS_OK, -1591}, {-10001, DSERR_INVALIDPARAM, -1591}, {1, DSERR_INVALIDPARAM, -1591},
               {-10000, DS_OK, -10000},  {0, DS_OK, 0},                       {-222, DS_OK, -222}};
  for (const Case& c : cases) {
    EXPECT_EQ(b->SetVolume(c.volume), c.hr) << c.volume;
    // Starts at 1, a volume that can never be set, so a GetVolume that wrote nothing would be
    // noticed.
    int32_t v = 1;
    ASSERT_EQ(b->GetVolume(&v), DS_OK);
    EXPECT_EQ(v, c.after) << c.volume;
  }
  b->Release();
  // Without DSBCAPS_CTRLVOLUME even a volume within the range is refused.
  IDirectSoundBuffer* noVolume = Make(0, 4096, Pcm(1, 22050, 16));
  EXPECT_EQ(noVolume->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  noVolume->Release();
  int32_t v = 1;
  ASSERT_EQ(core.PrimaryBuffer()->SetVolume(-2345), DS_OK);
  core.PrimaryBuffer()->GetVolume(&v);
  EXPECT_EQ(v, -2345);
  EXPECT_EQ(core.PrimaryBuffer()->SetVolume(10), DSERR_INVALIDPARAM);
}

TEST_F(DSoundLayer, StopKeepsThePositionAndRewindIsExplicit) {
  // 8-bit mono at 8000 Hz: eight bytes a millisecond, so the cursor moves slowly.
  IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME, 80000, Pcm(1, 8000, 8));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Status(b), 0u);
  // Half a second into ten seconds of sound, which leaves ample room before the end when the
  // buffer later plays without looping.
  ASSERT_EQ(b->SetCurrentPosition(4000), DS_OK);
  EXPECT_EQ(Cursor(b), 4000u);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Only a lower bound, since the buffer may already have moved on between the two calls.
  EXPECT_GE(Cursor(b), 4000u);
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(Status(b), 0u);
  const uint32_t kept = Cursor(b);
  EXPECT_GE(kept, 4000u);
  // Two equal readings show that the cursor stands still after Stop.
  EXPECT_EQ(Cursor(b), kept);
  // Play goes on from the kept position; starting over takes SetCurrentPosition(0), as below.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
  EXPECT_GE(Cursor(b), kept);
  b->Stop();
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(Cursor(b), 0u);
  // Valid positions end at 79999, one below the size.
  EXPECT_EQ(b->SetCurrentPosition(80000), DSERR_INVALIDPARAM);
  // The first argument of Play is reserved and must be 0.
  EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
  b->Release();
}

TEST_F(DSoundLayer, AShortSoundStopsAtItsEnd) {
  // On a rendered output the sound plays only as far as the test mixes it.
  platform::SetSoundOutputRenderedForTests(true);
  IDirectSound8* rendered = nullptr;
  const HRESULT created = DirectSoundCreate8(nullptr, &rendered, nullptr);
  // Switched back before the result is checked, so a failed create cannot leave it on for later
  // tests.
  platform::SetSoundOutputRenderedForTests(false);
  ASSERT_EQ(created, DS_OK);
  ASSERT_EQ(rendered->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  // Described by hand, because Make works on the core's device and this buffer must belong to the
  // rendered one.
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DSBCAPS_CTRLVOLUME;
  d.dwBufferBytes = 200;  // 50 frames, about one millisecond
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(rendered->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // Still playing for certain, as nothing has been mixed yet.
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
  std::vector<int16_t> mixed;
  ASSERT_TRUE(platform::RenderSoundForTests(4410, mixed));  // a tenth of a second
  EXPECT_EQ(Status(b), 0u);
  // Running out puts the cursor back at 0, unlike Stop, which keeps it.
  EXPECT_EQ(Cursor(b), 0u);
  b->Release();
  rendered->Release();
}

TEST_F(DSoundLayer, LocksWrapAroundTheEndAndUnlockChecksItsPointers) {
  IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME, 1000, Pcm(1, 8000, 8));
  void *p1, *p2;
  uint32_t n1, n2;
  // 900 + 300 passes the end at 1000, so the lock comes in two parts: 100 bytes up to the end and
  // 200 from the start. The second pointer is therefore the start of the buffer, 900 bytes before
  // the first.
  ASSERT_EQ(b->Lock(900, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 900);
  std::memset(p1, 1, n1);
  std::memset(p2, 2, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  char outside[4];
  EXPECT_EQ(b->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
  // The pointer is valid here, being the start of the buffer, but 1001 bytes are more than it
  // holds.
  EXPECT_EQ(b->Unlock(p2, 1001, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(1000, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // A range that wraps cannot be handed out without a place for the second part.
  EXPECT_EQ(b->Lock(900, 300, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // The flag overrides the length of 0 and gives all 1000 bytes in one part.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 1000u);
  // Byte 0 comes from the wrapped part, filled with 2, and byte 999 from the first part, filled
  // with 1.
  EXPECT_EQ(static_cast<char*>(p1)[0], 2);
  EXPECT_EQ(static_cast<char*>(p1)[999], 1);
  b->Unlock(p1, 0, nullptr, 0);
  b->Release();
}

TEST_F(DSoundLayer, DuplicatesShareTheSoundButPlayOnTheirOwn) {
  IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME, 8000, Pcm(1, 8000, 8));
  Fill(b, Ramp(8000));
  // Set before duplicating, because the duplicate starts with the volume its source has at that
  // moment.
  b->SetVolume(-300);
  IDirectSoundBuffer* d = nullptr;
  // The primary buffer cannot be duplicated.
  EXPECT_EQ(core.Device()->DuplicateSoundBuffer(core.PrimaryBuffer(), &d), DSERR_INVALIDCALL);
  ASSERT_EQ(core.Device()->DuplicateSoundBuffer(b, &d), DS_OK);
  int32_t v = 0;
  d->GetVolume(&v);
  EXPECT_EQ(v, -300);
  b->Release();  // the sound stays with the duplicate
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(d->Lock(0, 8000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(Bytes(static_cast<char*>(p1), n1), Ramp(8000));
  d->Unlock(p1, n1, p2, n2);
  ASSERT_EQ(d->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Masked, because the looping bit is set as well.
  EXPECT_EQ(Status(d) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
  d->Release();
}

// Deferred values stay invisible to the getters until Commit: position x reads 0 and the maximum
// distance its default of 1e9. The immediate minimum distance shows at once and does not carry the
// waiting values along with it.
TEST_F(DSoundLayer, ThreeDSettingsAreDeferredUntilCommitted) {
  IDirectSoundBuffer* b = Make(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE, 4096,
                               Pcm(1, 22050, 16));
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
  ASSERT_EQ(b3->SetPosition(5, 6, 7, DS3D_DEFERRED), DS_OK);
  ASSERT_EQ(b3->SetMaxDistance(50, DS3D_DEFERRED), DS_OK);
  ASSERT_EQ(b3->SetMinDistance(2, DS3D_IMMEDIATE), DS_OK);
  D3DVECTOR p{};
  float f = 0;
  b3->GetPosition(&p);
  EXPECT_EQ(p.x, 0);
  b3->GetMinDistance(&f);
  EXPECT_EQ(f, 2);
  b3->GetMaxDistance(&f);
  EXPECT_EQ(f, 1e9f);
  core.Commit();
  b3->GetPosition(&p);
  EXPECT_EQ(p.z, 7);
  b3->GetMaxDistance(&f);
  EXPECT_EQ(f, 50);
  EXPECT_EQ(b3->SetMinDistance(-1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(b3->SetMode(7, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  // Here the coordinates are fine and the last argument, which chooses deferred or immediate, is
  // the invalid one.
  EXPECT_EQ(b3->SetPosition(0, 0, 0, 5), DSERR_INVALIDPARAM);
  // QueryInterface gave a reference of its own, so both interfaces are released.
  b3->Release();
  b->Release();
  IDirectSoundBuffer* flat = Make(DSBCAPS_CTRLVOLUME, 4096, Pcm(1, 22050, 16));
  // Starts out non-null, so the check below proves that the refused query cleared it.
  void* none = &none;
  EXPECT_EQ(flat->QueryInterface(IID_IDirectSound3DBuffer, &none), DSERR_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  flat->Release();
}
