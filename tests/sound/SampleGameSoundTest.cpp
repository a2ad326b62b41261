// The game program with its sample scripts and sounds: the music and the
// ambience reach the output (OpenAL's wave-file back end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(SampleGameSound, TheSampleMusicAndAmbienceAreHeard) {
  vltest::TempDir dir;
  fs::copy(VL_GAME_DIR, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(dir.Path() + "/logs");
  dir.Write("local.ini", "path.data = data/\nwin.caption = \"sample-sound-" + std::to_string(getpid()) + "\"\nsound = 1\n");
  // The sample script as it is, ending the game once the output holds three
  // seconds of sound from the first tick on, however slowly a busy machine
  // starts or gets there.
  const std::string script = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(script.empty());
  dir.Write("data/Scripts/main.lua",
            script +
                "\nlocal function outputBytes() local f = io.open('" + dir.File("out.wav") +
                "', 'rb') if not f then return 0 end local n = f:seek('end') f:close() return n end\n"
                "local sampleTick = obj_Tick\n"
                "local firstTick\n"
                "function obj_Tick(ms) sampleTick(ms)\n"
                "  firstTick = firstTick or outputBytes()\n"
                "  if outputBytes() >= firstTick + 44100 * 4 * 3 then engine_Serv('game', 'quit') end end\n");
  dir.Write("alsoft.conf", "[general]\nsample-type=int16\nchannels=stereo\nfrequency=44100\n[wave]\nfile=" +
                               dir.File("out.wav") + "\n");
  const char* old = getenv("ALSOFT_DRIVERS");
  const std::string oldDrivers = old ? old : "";
  setenv("ALSOFT_DRIVERS", "wave", 1);
  setenv("ALSOFT_CONF", dir.File("alsoft.conf").c_str(), 1);
  std::string out;
  const int rc = vltest::RunProgram(dir.File("veloran"), "", dir.Path(), &out);
  if (old) {
    setenv("ALSOFT_DRIVERS", oldDrivers.c_str(), 1);
  } else {
    unsetenv("ALSOFT_DRIVERS");
  }
  unsetenv("ALSOFT_CONF");
  ASSERT_EQ(rc, 0) << out;
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs")) << out;
  const std::string errors = dir.Read("logs/errlog.txt");
  EXPECT_EQ(errors.find("ERR "), std::string::npos) << errors;

  // The program ends without closing the device, so the wave header keeps
  // its placeholder sizes: the samples are whatever follows the data tag.
  const std::string wav = dir.Read("out.wav");
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  std::vector<int16_t> samples((wav.size() - data - 8) / 2);
  std::memcpy(samples.data(), wav.data() + data + 8, samples.size() * 2);
  ASSERT_GT(samples.size(), 44100u * 2 * 2) << "at least two seconds of output";
  // The last 1.5 s: well after the first tick's click and into the fades in.
  int peak = 0;
  for (size_t i = samples.size() - 44100 * 3; i < samples.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  EXPECT_GT(peak, 1000);
}
