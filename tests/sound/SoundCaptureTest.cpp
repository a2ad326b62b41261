// Sound that really comes out: a child copy of this program plays through
// OpenAL's wave-file back end, and the file it leaves is checked here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "sound/SE_Buffers.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_StreamChannel.h"
#include "sound/SE_WaveFile.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

constexpr int kRate = 44100;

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

// The byte offset in the capture file of the first sample at or after from
// louder than the floor, once one is written (waits for it).
uintmax_t FirstLoudByte(const std::string& wav, uintmax_t from, int floor = 30) {
  uintmax_t found = 0;
  WaitFor([&] {
    std::ifstream in(wav, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    int16_t sample = 0;
    for (uintmax_t at = from; in.read(reinterpret_cast<char*>(&sample), 2); at += 2)
      if (std::abs(sample) > floor) {
        found = at;
        return true;
      }
    return false;
  }, 60);
  return found;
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
  } else if (k == "stream") {
    // Half a second of tone, shorter than one half of the ring.
    ASSERT_TRUE(WriteOgg(dir + "/theme.ogg", 2, 48000, Sine(2, 48000, 24000, 440, 12000)));
    TStreamSoundBuffer s;
    std::mutex lock;  // the stream channel's lock
    {
      std::lock_guard<std::mutex> l(lock);
      ASSERT_EQ(s.LoadFile(dir + "/theme.wav", false), DS_OK);
      s.SetVolume(0);
      s.Play();
    }
    TSoundThread thread;
    thread.SetInterval(50);
    thread.SetCallback([&] {
      std::lock_guard<std::mutex> l(lock);
      s.Refill();
    });
    thread.Resume();
    WaitFor([&] {
      std::lock_guard<std::mutex> l(lock);
      return s.IsEnded();
    });
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(s.IsEnded());
    s.Stop();
  } else if (k == "enginemusic") {
    // The engine's music channel plays a queued theme, refilled by its own thread.
    ASSERT_TRUE(WriteOgg(dir + "/theme.ogg", 2, 48000, Sine(2, 48000, 24000, 440, 12000)));
    TSoundEngine engine;
    ASSERT_EQ(engine.Init(nullptr), 0);
    engine.SetFileFolder(dir + "/");
    engine.SetVolume(1, 1.0f);
    ASSERT_EQ(engine.Add(1, "theme.wav", 0, 0, "", false), 0);
    // Whole stereo frames after the 44-byte header.
    const uintmax_t size = std::max<uintmax_t>(CapturedSize(dir + "/out.wav"), 44);
    const uintmax_t from = 44 + (size - 44) / 4 * 4;
    engine.Start(1);
    engine.Tick(0);
    // The game's clock follows the theme as the device plays it: from its
    // first sound, a tick of 16 ms once 16 ms more is captured, however late
    // the sound thread starts it or far the mixer falls behind on a busy
    // machine (the channel ends the theme by the game's clock).
    const uintmax_t heard = FirstLoudByte(dir + "/out.wav", from);
    for (int ticked = 16; engine.GetState(1, 9) == ssPlaying && ticked <= 10000; ticked += 16) {
      WaitForCaptured(dir + "/out.wav", heard, ticked / 1000.0);
      engine.Tick(16);
    }
    EXPECT_EQ(engine.GetState(1, 9), ssWaiting);
    engine.StopThread();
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

// The stream buffer on its own, then the engine's music channel playing a
// queued theme through the sound thread.
TEST(SoundCapture, AStreamPlaysItsDataThenEnds) {
  for (const char* kase : {"stream", "enginemusic"}) {
    SCOPED_TRACE(kase);
    vltest::TempDir dir;
    const Capture c = RunCapture(kase, dir);
    ASSERT_EQ(c.exitCode, 0) << c.output;
    ASSERT_FALSE(c.samples.empty()) << c.output;
    EXPECT_GT(c.Peak(), 1000);
    // All half second of it comes out, once: a refill late on a busy
    // machine may stretch it by a gap, a stream that looped would run on.
    EXPECT_GT(c.LoudSpan(), 0.47);
    EXPECT_LT(c.LoudSpan(), 0.9);
  }
}
