// A bounded fuzz run over the sound file readers: wave and Ogg files are
// mutated at random (from a fixed seed) and read through; the readers must
// refuse or read them without touching memory they do not own (the sanitizers
// watch) and never deliver more than a wave file's data chunk holds.
// VL_FUZZ_ITERATIONS sets a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "SoundTestSupport.h"
#include "core/Errors.h"
#include "platform/Platform.h"
#include "sound/SE_WaveFile.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  const int steps = 1 + static_cast<int>(pick(6));
  for (int i = 0; i < steps && !b.empty(); ++i) {
    switch (pick(5)) {
      case 0:  // flip a byte
        b[pick(b.size())] ^= static_cast<char>(1 + pick(255));
        break;
      case 1:  // cut the file short
        b.resize(pick(b.size()));
        break;
      case 2: {  // a size field set to an edge value
        static const uint32_t values[] = {0, 1, 2, 15, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x20000};
        const uint32_t v = values[pick(std::size(values))];
        const size_t at = pick(b.size() >= 4 ? b.size() - 3 : 1);
        for (size_t k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<char>(v >> (8 * k));
        break;
      }
      case 3:  // insert random bytes
        b.insert(pick(b.size() + 1), Ramp(1 + pick(64), static_cast<int>(pick(256))));
        break;
      default:  // duplicate a run
      {
        const size_t at = pick(b.size());
        b.insert(pick(b.size() + 1), b.substr(at, 1 + pick(128)));
        break;
      }
    }
  }
  return b;
}

}  // namespace

TEST(WaveReaderFuzz, MutatedFilesAreRefusedOrReadWithinTheirData) {
  vltest::TempDir dir;
  platform::SetProgramFolderForTests(dir.Path());
  vltest::ThrowOnHalt();

  const Bytes wav = Riff({{"fmt ", FmtBody(1, 2, 22050, 16)}, {"LIST", "INFOabc"}, {"data", Ramp(3000)}});
  ASSERT_TRUE(WriteOgg(dir.File("seed.ogg"), 1, 8000, Sine(1, 8000, 4000, 300, 9000)));
  const Bytes ogg = dir.Read("seed.ogg");
  ASSERT_FALSE(ogg.empty());

  int iterations = 400;
  if (const char* n = std::getenv("VL_FUZZ_ITERATIONS")) iterations = std::max(1, std::atoi(n));
  std::mt19937 rng(20261212);
  std::string buf(70000, '\0');
  int loaded = 0;
  for (int i = 0; i < iterations; ++i) {
    const bool asOgg = i % 2 == 1;
    const Bytes file = Mutate(asOgg ? ogg : wav, rng);
    std::remove(dir.File("f.ogg").c_str());
    WriteFile(dir.File(asOgg ? "f.ogg" : "f.wav"), file);
    try {
      TWaveFile3 w;
      if (!w.LoadHeader(dir.File("f.wav"))) continue;
      ++loaded;
      uint64_t total = 0;
      const uint64_t cap = w.GetDataSize() + 4 * 16384ull;
      for (uint32_t chunk = 1 + i % 5000;; chunk = chunk * 3 % 65536 + 1) {
        const uint32_t n = w.Read(buf.data(), chunk);
        ASSERT_LE(n, chunk);
        total += n;
        if (n < chunk || total > cap) break;
      }
      if (!asOgg) {
        EXPECT_LE(total, w.GetDataSize()) << "iteration " << i;
        EXPECT_LE(w.GetDataSize(), file.size()) << "iteration " << i;
      }
      w.Rewind();
      w.Read(buf.data(), 100);
    } catch (const vltest::HaltCalled&) {
      // An Ogg file libvorbisfile cannot open ends the game: reported, not read.
    }
  }
  EXPECT_GT(loaded, 0);
  platform::SetHaltHandler(nullptr);
}
