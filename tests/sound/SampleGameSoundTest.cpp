// The game with its sample scripts and sounds: the music and the ambience
// reach the output. The game runs in a child in frames of exactly 30 ms, and
// after each frame its output mixes exactly 30 ms more, so the fades, which
// follow the game's clock, and the output keep in step on any machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaEval.h"
#include "SoundTestSupport.h"
#include "platform/dsound.h"
#include "support/TestSupport.h"

namespace {

using sndtest::kRate;
constexpr int kFrameSamples = kRate * 30 / 1000;  // one frame of the game's clock

TEST(SampleGameSound, TheSampleMusicAndAmbienceAreHeard) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-sound");
  dir.Write("local.ini", "path.data = data/\nwin.caption = \"sample-sound-" + std::to_string(getpid()) + "\"\nsound = 1\n");
  platform::SetSoundOutputRenderedForTests(true);
  // The loudest sample of each half second of output from the first tick of
  // the sample's scripts (whose click comes first) to four seconds on.
  std::vector<int16_t> samples;  // interleaved stereo
  long firstTick = -1;
  std::istringstream run(vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    if (firstTick < 0 && EvalLuaString("tostring((ticks or 0) > 0)") == "true") firstTick = static_cast<long>(samples.size()) / 2;
    if (!platform::RenderSoundForTests(kFrameSamples, samples)) {
      out << "no output\n";
      return false;
    }
    const long played = static_cast<long>(samples.size()) / 2 - firstTick;
    if (firstTick < 0 || played < 4 * kRate) return true;
    for (long from = 0; from < 4 * kRate; from += kRate / 2) {
      int peak = 0;
      for (long i = (firstTick + from) * 2; i < (firstTick + from + kRate / 2) * 2; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[static_cast<size_t>(i)])));
      out << peak << "\n";
    }
    return false;
  }));
  platform::SetSoundOutputRenderedForTests(false);
  std::vector<int> peaks;
  for (int peak; run >> peak;) peaks.push_back(peak);
  ASSERT_EQ(peaks.size(), 8u) << run.str();
  const std::string errors = dir.Read("logs/errlog.txt");
  EXPECT_EQ(errors.find("ERR "), std::string::npos) << errors;
  // From a second and a half on, past the click and into the fades, the
  // music and the ambience are heard.
  EXPECT_GT(*std::max_element(peaks.begin() + 3, peaks.end()), 1000) << run.str();
}

}  // namespace
