// Sound that really comes out: a child copy of this program plays through
// OpenAL's wave-file back end, and the file it leaves is checked here; the
// streams and a pitched listener's 3D sounds play on a rendered output that
// the test mixes step by step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/d3dx9math.h"
#include "platform/dsound.h"
#include "sound/SE_Buffers.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_StreamChannel.h"
#include "sound/SE_WaveFile.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

struct Capture {
  int exitCode = -1;
  std::string output;
  std::vector<int16_t> samples;  // interleaved stereo
  // Seconds between the first and the last sample louder than the floor.
  double LoudSpan(int floor = 30) const {
    long first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (std::abs(samples[i]) > floor) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
    }
    return first < 0 ? 0.0 : static_cast<double>(last - first) / 2 / kRate;
  }
  // Root mean square of one channel (0 left, 1 right).
  double Rms(int channel) const {
    double sum = 0;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += 2) sum += double(samples[i]) * samples[i];
    return samples.empty() ? 0.0 : std::sqrt(sum / (samples.size() / 2));
  }
  int Peak() const {
    int p = 0;
    for (int16_t s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
  }
};

void SetOrClear(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

Capture RunCapture(const std::string& kase, const vltest::TempDir& dir) {
  dir.Write("alsoft.conf", "[general]\nsample-type=int16\nchannels=stereo\nfrequency=44100\ndither=false\n[wave]\nfile=" +
                               dir.File("out.wav") + "\n");
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  Capture c;
  if (n <= 0) return c;
  const std::string oldDrivers = getenv("ALSOFT_DRIVERS") ? getenv("ALSOFT_DRIVERS") : "";
  const bool hadDrivers = getenv("ALSOFT_DRIVERS") != nullptr;
  setenv("ALSOFT_DRIVERS", "wave", 1);
  setenv("ALSOFT_CONF", dir.File("alsoft.conf").c_str(), 1);
  setenv("VL_CAPTURE_CASE", kase.c_str(), 1);
  setenv("VL_CAPTURE_DIR", dir.Path().c_str(), 1);
  c.exitCode = vltest::RunProgram(self,
                                  "--gtest_filter=SoundCaptureChild.DISABLED_Play "
                                  "--gtest_also_run_disabled_tests",
                                  dir.Path(), &c.output);
  SetOrClear("ALSOFT_DRIVERS", hadDrivers ? oldDrivers.c_str() : nullptr);
  unsetenv("ALSOFT_CONF");
  unsetenv("VL_CAPTURE_CASE");
  unsetenv("VL_CAPTURE_DIR");

  TWaveFile3 w;
  if (!w.LoadHeader(dir.File("out.wav")) || w.GetFormat().nChannels != 2 || w.GetFormat().wBitsPerSample != 16)
    return c;
  c.samples.resize(w.GetDataSize() / 2);
  w.Read(c.samples.data(), static_cast<uint32_t>(c.samples.size() * 2));
  return c;
}

void WaitFor(const std::function<bool()>& done, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The wave back end writes what it mixes as it goes, at the pace of its own
// thread: on a busy machine it may fall behind the clock. Waits until the
// capture has grown by the seconds of stereo 16-bit sound at 44100 Hz.
void WaitForCaptured(const std::string& wav, uintmax_t from, double seconds) {
  const auto bytes = static_cast<uintmax_t>(seconds * 44100) * 4;
  WaitFor([&] {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(wav, ec);
    return !ec && size >= from + bytes;
  }, 60);
}

uintmax_t CapturedSize(const std::string& wav) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(wav, ec);
  return ec ? 0 : size;
}

}  // namespace

// Runs only as the child of the tests below.
TEST(SoundCaptureChild, DISABLED_Play) {
  const char* kase = getenv("VL_CAPTURE_CASE");
  const char* folder = getenv("VL_CAPTURE_DIR");
  if (!kase || !folder) GTEST_SKIP();
  const std::string dir = folder;
  TSoundCore core;
  ASSERT_EQ(core.Init(nullptr), 0);
  SoundCore() = &core;
  const std::string k = kase;
  Sleep(100);  // some silence first
  if (k == "static") {
    WriteFile(dir + "/tone.wav", PcmWav(1, kRate, 16, AsBytes(Sine(1, kRate, kRate / 4, 440, 12000))));
    TFastSoundBuffer b;
    ASSERT_EQ(b.LoadFile(dir + "/tone.wav", false), DS_OK);
    b.SetVolume(0);
    b.Play();
    WaitFor([&] { return !b.GetPlaying(); });
  } else if (k == "far3d" || k == "near3d") {
    WriteFile(dir + "/hum.wav", PcmWav(1, kRate, 16, AsBytes(Sine(1, kRate, kRate / 10, 300, 12000))));
    TFast3DSoundBuffer b;
    ASSERT_EQ(b.LoadFile(dir + "/hum.wav", true), DS_OK);
    b.SetDistances(10, 100, 1);
    b.SetPosition({0, 0, k == "far3d" ? 101.0f : 50.0f});
    b.Update3D();
    b.SetVolume(0);
    core.Commit();
    const uintmax_t from = CapturedSize(dir + "/out.wav");
    b.Play();
    WaitForCaptured(dir + "/out.wav", from, 0.3);
    b.Stop();
  } else if (k == "right" || k == "turned") {
    // A source to the engine's right (+x); the listener looks along +z, or turned round along -z.
    WriteFile(dir + "/hum.wav", PcmWav(1, kRate, 16, AsBytes(Sine(1, kRate, kRate / 10, 300, 12000))));
    TFast3DSoundBuffer b;
    ASSERT_EQ(b.LoadFile(dir + "/hum.wav", true), DS_OK);
    b.SetDistances(10, 1000, 1);
    b.SetPosition({30, 0, 0});
    b.Update3D();
    b.SetVolume(0);
    core.SetListenerOrientation({0, 0, k == "right" ? 1.0f : -1.0f}, {0, 1, 0});
    core.Commit();
    const uintmax_t from = CapturedSize(dir + "/out.wav");
    b.Play();
    WaitForCaptured(dir + "/out.wav", from, 0.3);
    b.Stop();
  }
  Sleep(100);
  SoundCore() = nullptr;
}

TEST(SoundCapture, AStaticSoundComesOutWhole) {
  vltest::TempDir dir;
  const Capture c = RunCapture("static", dir);
  ASSERT_EQ(c.exitCode, 0) << c.output;
  ASSERT_FALSE(c.samples.empty()) << c.output;
  EXPECT_GT(c.Peak(), 1000);
  EXPECT_NEAR(c.LoudSpan(), 0.25, 0.02);
}

TEST(SoundCapture, AThreeDSoundIsHeardWithinItsMaxDistanceAndSilentBeyondIt) {
  vltest::TempDir near, far;
  const Capture heard = RunCapture("near3d", near);
  ASSERT_EQ(heard.exitCode, 0) << heard.output;
  ASSERT_FALSE(heard.samples.empty()) << heard.output;
  EXPECT_GT(heard.Peak(), 200);
  const Capture silent = RunCapture("far3d", far);
  ASSERT_EQ(silent.exitCode, 0) << silent.output;
  ASSERT_FALSE(silent.samples.empty()) << silent.output;
  EXPECT_EQ(silent.Peak(), 0);
}

TEST(SoundCapture, EngineCoordinatesArePlacedLeftAndRightAsTheEngineSeesThem) {
  vltest::TempDir a, b;
  const Capture right = RunCapture("right", a);
  ASSERT_EQ(right.exitCode, 0) << right.output;
  EXPECT_GT(right.Rms(1), 2 * right.Rms(0));
  const Capture turned = RunCapture("turned", b);
  ASSERT_EQ(turned.exitCode, 0) << turned.output;
  EXPECT_GT(turned.Rms(0), 2 * turned.Rms(1));
}

// The stream buffer on its own, refilled between mixes, then the engine's
// music channel playing a queued theme, refilled by its own thread. The
// output is a rendered one, mixed only as far as the test asks: the test
// steps the mixing, the refills and the game's clock together, so the run is
// the same on a busy machine as on a quiet one.
TEST(SoundCapture, AStreamPlaysItsDataThenEnds) {
  // Half a second of tone, shorter than one half of the stream's ring.
  vltest::TempDir dir;
  ASSERT_TRUE(WriteOgg(dir.File("theme.ogg"), 2, 48000, Sine(2, 48000, 24000, 440, 12000)));
  constexpr int kStepMs = 50, kStepFrames = kRate * kStepMs / 1000;
  for (const bool engineMusic : {false, true}) {
    SCOPED_TRACE(engineMusic ? "the engine's music channel" : "the stream buffer");
    TSoundCore core;
    SoundCore() = &core;
    Capture c;
    platform::SetSoundOutputRenderedForTests(true);
    if (!engineMusic) {
      const int32_t opened = core.Init(nullptr);
      platform::SetSoundOutputRenderedForTests(false);
      ASSERT_EQ(opened, 0);
      TStreamSoundBuffer s;
      ASSERT_EQ(s.LoadFile(dir.File("theme.wav"), false), DS_OK);
      s.SetVolume(0);
      s.Play();
      // Three seconds, past both halves of the ring twice: it must end
      // without playing its data again.
      for (int ms = 0; ms < 3000; ms += kStepMs) {
        ASSERT_TRUE(platform::RenderSoundForTests(kStepFrames, c.samples));
        s.Refill();
      }
      EXPECT_TRUE(s.IsEnded());
      s.Stop();
    } else {
      TSoundEngine engine;
      const int32_t opened = engine.Init(nullptr);
      platform::SetSoundOutputRenderedForTests(false);
      ASSERT_EQ(opened, 0);
      engine.SetFileFolder(dir.Path() + "/");
      engine.SetVolume(1, 1.0f);
      ASSERT_EQ(engine.Add(1, "theme.wav", 0, 0, "", false), 0);
      engine.Start(1);
      engine.Tick(0);
      // Each step mixes 50 ms, lets the sound thread refill the channel
      // once after the mix (a step it starts afterwards), and ticks the game's
      // clock by the same 50 ms: the channel ends the theme by that clock.
      for (int ms = 0; ms < 10000 && engine.GetState(1, 9) == ssPlaying; ms += kStepMs) {
        ASSERT_TRUE(platform::RenderSoundForTests(kStepFrames, c.samples));
        engine.WaitThreadSteps(engine.GetThreadCounter() + 2);
        engine.Tick(kStepMs);
      }
      EXPECT_EQ(engine.GetState(1, 9), ssWaiting);
      // A second more: nothing plays on.
      ASSERT_TRUE(platform::RenderSoundForTests(kRate, c.samples));
      engine.StopThread();
    }
    SoundCore() = nullptr;
    EXPECT_GT(c.Peak(), 1000);
    // All half second of it comes out, once: a stream that looped would run on.
    EXPECT_NEAR(c.LoudSpan(), 0.5, 0.02);
  }
}

namespace {

// Decibels of the power of both channels of the interleaved stereo samples.
double LevelDb(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return 10 * std::log10(sum / static_cast<double>(s.size()));
}

// Decibels by which the right channel is louder than the left.
double RightOverLeftDb(const std::vector<int16_t>& s) {
  double left = 0, right = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    left += double(s[i]) * s[i];
    right += double(s[i + 1]) * s[i + 1];
  }
  return 10 * std::log10(right / left);
}

// The frequency of a tone in interleaved stereo samples: upward zero
// crossings of the sum of the channels, placed between samples by linear
// interpolation, counted from the first to the last.
double ToneHz(const std::vector<int16_t>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  double before = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    const double now = double(s[i]) + s[i + 1];
    if (i > 0 && before < 0 && now >= 0) {
      const double at = static_cast<double>(i / 2) - 1 + before / (before - now);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
    before = now;
  }
  return crossings < 2 ? 0.0 : (crossings - 1) / ((last - first) / kRate);
}

}  // namespace

// A camera that pitches keeps the world's up (+z) as its own, and the game
// hands the listener its view direction (ten units long) and that up negated:
// the two stand at right angles only while the camera is level. A source 200
// units straight ahead and one 200 units to the camera's side, each coming
// closer at 100 units a second, are mixed one at a time through an output the
// test steps: at every pitch each is as loud as with the camera level, the
// one ahead is heard in the middle and the one beside on the right, and both
// are raised by the Doppler shift of their approach, 440 Hz × 343.3 / 243.3.
TEST(SoundCapture, APitchedCameraHearsSourcesAheadAndBesideAsALevelOneDoes) {
  constexpr float kPi = 3.14159265f;
  constexpr double kApproachHz = 440.0 * 343.3 / (343.3 - 100.0);
  constexpr int kSettleFrames = kRate / 10, kMeasureFrames = kRate / 2;
  vltest::TempDir dir;
  // One second of 440 Hz holds whole periods: it loops without a seam.
  WriteFile(dir.File("tone.wav"), PcmWav(1, kRate, 16, AsBytes(Sine(1, kRate, kRate, 440, 12000))));
  TSoundCore core;
  SoundCore() = &core;
  platform::SetSoundOutputRenderedForTests(true);
  const int32_t opened = core.Init(nullptr);
  platform::SetSoundOutputRenderedForTests(false);
  ASSERT_EQ(opened, 0);
  TFast3DSoundBuffer b;
  ASSERT_EQ(b.LoadFile(dir.File("tone.wav"), true), DS_OK);
  b.SetDistances(100, 1000, 1);
  b.SetVolume(0);

  struct Source {
    const char* where;
    bool ahead;  // else along the camera's side axis, +x
  };
  const Source sources[] = {{"ahead", true}, {"beside", false}};
  double levelAtZero[2] = {0, 0};
  for (const float pitchDeg : {0.0f, 45.0f, 80.0f}) {
    const float p = pitchDeg * kPi / 180;
    const D3DXVECTOR3 view(0, std::cos(p), -std::sin(p));  // looking down by the pitch
    core.SetListenerOrientation(view * 10.0f, D3DXVECTOR3(0, 0, -1));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(std::to_string(pitchDeg) + " degrees, " + sources[i].where);
      const D3DXVECTOR3 along = sources[i].ahead ? view : D3DXVECTOR3(1, 0, 0);
      b.SetPosition(along * 200.0f);
      b.SetVelocity(along * -100.0f);
      b.Update3D();
      core.Commit();
      b.Play();
      std::vector<int16_t> settle, heard;
      ASSERT_TRUE(platform::RenderSoundForTests(kSettleFrames, settle));
      ASSERT_TRUE(platform::RenderSoundForTests(kMeasureFrames, heard));
      b.Stop();
      const double level = LevelDb(heard);
      if (pitchDeg == 0) levelAtZero[i] = level;
      EXPECT_NEAR(level, levelAtZero[i], 0.1);
      // Straight ahead is the middle; the camera's side axis is its right.
      if (sources[i].ahead) {
        EXPECT_NEAR(RightOverLeftDb(heard), 0.0, 0.1);
      } else {
        EXPECT_GT(RightOverLeftDb(heard), 6.0);
      }
      EXPECT_NEAR(ToneHz(heard), kApproachHz, 1.0);
    }
  }
  SoundCore() = nullptr;
}
