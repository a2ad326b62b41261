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
  // The sample script as it is. The game ends once the output, from one and a
  // half seconds after the first tick (past its click), holds a loud sample,
  // or after a minute of output: a busy machine only takes longer. The first
  // tick's place in the output is written for the checks below.
  const std::string script = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(script.empty());
  dir.Write("data/Scripts/main.lua",
            script + "\nlocal wav = '" + dir.File("out.wav") + "'\n" + R"lua(
local function outputBytes() local f = io.open(wav, 'rb') if not f then return 0 end local n = f:seek('end') f:close() return n end
local second = 44100 * 4
local firstTick, scanned, heard
local function scan(upTo)
  local f = io.open(wav, 'rb') f:seek('set', scanned) local bytes = f:read(upTo - scanned) f:close()
  if not bytes then return end
  for i = 1, #bytes - 1, 2 do
    local v = string.byte(bytes, i) + 256 * string.byte(bytes, i + 1)
    if v >= 32768 then v = v - 65536 end
    if v > 1000 or v < -1000 then heard = true return end
  end
  scanned = scanned + #bytes - #bytes % 2
end
local sampleTick = obj_Tick
function obj_Tick(ms) sampleTick(ms)
  if not firstTick then
    firstTick = outputBytes() - (outputBytes() - 44) % 4
    scanned = firstTick + second * 3 / 2
    local f = io.open('first_tick.txt', 'w') f:write(firstTick) f:close()
  end
  local now = outputBytes()
  if not heard and now > scanned then scan(now) end
  if heard or now > firstTick + second * 60 then engine_Serv('game', 'quit') end
end
)lua");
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
  // From 1.5 s after the first tick: past its click, into the fades in.
  const size_t firstTick = std::stoul(dir.Read("first_tick.txt"));
  ASSERT_GT(firstTick, data + 8);
  int peak = 0;
  for (size_t i = (firstTick - data - 8) / 2 + 44100 * 3; i < samples.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  EXPECT_GT(peak, 1000);
}
