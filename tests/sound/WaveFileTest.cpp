/*
 * Checks how TWaveFile3 and the free functions beside it find, check and decode sound files. Tests
 * write their files into a temporary folder of their own, load the header and compare the format,
 * length and bytes read with values worked out by hand. RIFF files come first, then Ogg files that
 * stand in for a .wav name, and last the files whose loading ends the game. Those last cases run
 * either in a child process or with the halt turned into an exception.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SoundTestSupport.h"
#include "core/Errors.h"
#include "platform/Platform.h"
#include "sound/SE_WaveFile.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

// Reads until a call returns less than it was asked for, so it relies on Read filling the buffer
// up to the end of the data. When the size is a multiple of chunk, one more read returning 0 ends
// the loop.
Bytes ReadAll(TWaveFile3& w, uint32_t chunk = 1 << 20) {
  Bytes out;
  std::string buf(chunk, '\0');
  for (;;) {
    const uint32_t n = w.Read(buf.data(), chunk);
    out.append(buf.data(), n);
    if (n < chunk) return out;
  }
}

// Death tests start a fresh copy of the program, so OpenAL's threads do not matter.
class WaveFileDeathTest : public ::testing::Test {
 protected:
  // In this style the child runs the test again from its start up to the EXPECT_EXIT, so the
  // folder and the names made before it are made anew there. GoogleTest restores the flag after
  // the test.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Runs fn in a child whose error report goes to a temporary folder.
  static void InTempProgramFolder(const std::string& folder) { platform::SetProgramFolderForTests(folder); }
};

}  // namespace

TEST(WaveFile, ListChunkBetweenFormatAndDataLoadsAndDeliversTheSamples) {
  vltest::TempDir dir;
  const Bytes data = Ramp(1000);
  WriteFile(dir.File("a.wav"),
            Riff({{"fmt ", FmtBody(1, 2, 22050, 16)}, {"LIST", "INFOsome text!"}, {"data", data}}));
  TWaveFile3 w;
  ASSERT_TRUE(w.LoadHeader(dir.File("a.wav")));
  EXPECT_FALSE(w.IsOgg());
  EXPECT_EQ(w.GetDataSize(), 1000u);
  EXPECT_EQ(w.GetFormat().nChannels, 2);
  EXPECT_EQ(w.GetFormat().nSamplesPerSec, 22050u);
  EXPECT_EQ(w.GetFormat().nAvgBytesPerSec, 88200u);
  // The format chunk written here has 16 bytes and no cbSize field, so the loader has to supply
  // the 0 itself.
  EXPECT_EQ(w.GetFormat().cbSize, 0);
  EXPECT_EQ(w.GetLength(), 11);  // 1000 * 1000 / 88200 = 11.3
  EXPECT_TRUE(w.IsAtDataStart());
  // Reads of 300, 300, 300 and 100 bytes: the last one is cut at the end of the data.
  EXPECT_EQ(ReadAll(w, 300), data);
  EXPECT_TRUE(w.IsEOF());
  EXPECT_EQ(w.Read(nullptr, 0), 0u);
  // Rewinding has to work from the end of the file too, and bring back the same bytes.
  w.Rewind();
  EXPECT_TRUE(w.IsAtDataStart());
  EXPECT_EQ(ReadAll(w), data);
}

TEST(WaveFile, OddSizedChunksArePaddedToEvenSizes) {
  vltest::TempDir dir;
  const Bytes data = Ramp(6);
  // "abc" is followed by one pad byte that its size of 3 doesn't count. A loader skipping just 3
  // bytes would look for the data chunk one byte too early.
  WriteFile(dir.File("a.wav"), Riff({{"fmt ", FmtBody(1, 1, 8000, 8)}, {"junk", "abc"}, {"data", data}}));
  TWaveFile3 w;
  ASSERT_TRUE(w.LoadHeader(dir.File("a.wav")));
  EXPECT_EQ(ReadAll(w), data);
  // 8-bit samples are unsigned, so silence is the middle of their range and not 0.
  EXPECT_EQ(w.GetSilenceByte(), 128);
}

TEST(WaveFile, LengthRoundsToTheNearestMillisecondWithHalvesToEven) {
  // 1000 samples per second of 16-bit mono: 2000 bytes a second, half a millisecond a byte.
  struct Case {
    size_t bytes;
    int32_t length;
  } cases[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}, {4, 2}, {2000, 1000}};
  vltest::TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("a.wav"), Riff({{"fmt ", FmtBody(1, 1, 1000, 16)}, {"data", Ramp(c.bytes)}}));
    TWaveFile3 w;
    ASSERT_TRUE(w.LoadHeader(dir.File("a.wav")));
    EXPECT_EQ(w.GetLength(), c.length) << c.bytes << " bytes";
  }
}

TEST(WaveFile, DamagedOrTruncatedFilesAreRefusedAndNeverReadPastTheirEnd) {
  const Bytes fmt = FmtBody(1, 1, 8000, 8);
  // Offsets used below: the RIFF header takes 12 bytes, the format chunk runs from 12 to 36, the
  // data chunk's size is at 40 and its 100 bytes start at 44.
  const Bytes good = Riff({{"fmt ", fmt}, {"data", Ramp(100)}});
  Bytes bigData = good;
  bigData[40] = static_cast<char>(101);  // data chunk claims one byte more than the file has
  Bytes hugeChunk = Riff({{"fmt ", fmt}, {"LIST", "xx"}, {"data", Ramp(4)}});
  // Sets the LIST chunk's size to 0xFFFFFFFF. Added to its body's offset of 44 in 32 bits, it
  // would wrap round to 43 and seem to lie inside the file.
  hugeChunk[40] = hugeChunk[41] = hugeChunk[42] = hugeChunk[43] = static_cast<char>(0xFF);
  // The last three rows give each format field by hand to get a single zero in. The length is
  // worked out by dividing by the bytes per second, so a zero there can't be let through.
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", ""},
      {"shorter than the header", good.substr(0, 10)},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"no chunks", good.substr(0, 12)},
      {"cut inside the format chunk", good.substr(0, 26)},
      {"cut after the format chunk", good.substr(0, 36)},
      {"data cut short", good.substr(0, good.size() - 1)},
      {"data size beyond the end", bigData},
      {"chunk size beyond the end", hugeChunk},
      {"format chunk of 14 bytes", Riff({{"fmt ", fmt.substr(0, 14)}, {"data", Ramp(4)}})},
      {"data before the format", Riff({{"data", Ramp(4)}, {"fmt ", fmt}})},
      {"no data chunk", Riff({{"fmt ", fmt}, {"LIST", "abcd"}})},
      {"zero bytes per second", Riff({{"fmt ", FmtBody(1, 1, 8000, 0, 1, 8)}, {"data", Ramp(4)}})},
      {"zero channels", Riff({{"fmt ", FmtBody(1, 0, 8000, 8000, 1, 8)}, {"data", Ramp(4)}})},
      {"zero block align", Riff({{"fmt ", FmtBody(1, 1, 8000, 8000, 0, 8)}, {"data", Ramp(4)}})},
  };
  vltest::TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("bad.wav"), c.file);
    TWaveFile3 w;
    const int reports = ReportedErrors().reports;
    EXPECT_FALSE(w.LoadHeader(dir.File("bad.wav"))) << c.what;
    EXPECT_EQ(ReportedErrors().reports, reports) << c.what << ": refused without a message";
    EXPECT_EQ(w.GetDataSize(), 0u) << c.what;
    char buf[64];
    EXPECT_EQ(w.Read(buf, sizeof buf), 0u) << c.what;
    EXPECT_TRUE(w.IsEOF()) << c.what;
    // After a refused load, Rewind and Close must still be harmless to call.
    w.Rewind();
    w.Close();
  }
}

TEST(WaveFile, OggTwinIsReadInsteadOfTheWaveFile) {
  vltest::TempDir dir;
  WriteFile(dir.File("boom.wav"), PcmWav(1, 8000, 8, Ramp(10)));
  ASSERT_TRUE(WriteOgg(dir.File("boom.ogg"), 1, 22050, Sine(1, 22050, 2205, 440, 8000)));
  TWaveFile3 w;
  // Both files exist and differ in format; the .ogg wins although the .wav was asked for, and
  // GetFileName gives the name really opened.
  ASSERT_TRUE(w.LoadHeader(dir.File("boom.wav")));
  EXPECT_TRUE(w.IsOgg());
  EXPECT_EQ(w.GetFileName(), dir.File("boom.ogg"));
  EXPECT_FALSE(w.IsAtDataStart());
}

TEST(WaveFile, OggFormatSizeAndLengthComeFromTheFirstStream) {
  // The sizes are those of the decoded 16-bit samples: 44100 frames * 2 channels * 2 bytes =
  // 176400, and 11025 mono frames make 22050 bytes, half a second at 44100 bytes a second.
  struct Case {
    int channels, rate, frames;
    uint32_t size, avg;
    uint16_t align;
    int32_t length;
  } cases[] = {
      {2, 44100, 44100, 176400, 176400, 4, 1000},
      {1, 22050, 11025, 22050, 44100, 2, 500},
  };
  vltest::TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteOgg(dir.File("t.ogg"), c.channels, c.rate, Sine(c.channels, c.rate, c.frames, 440, 8000)));
    TWaveFile3 w;
    // There is no t.wav here, so the twin is found even when the name asked for doesn't exist.
    ASSERT_TRUE(w.LoadHeader(dir.File("t.wav")));
    const WAVEFORMATEX& f = w.GetFormat();
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nBlockAlign, c.align);
    EXPECT_EQ(f.nAvgBytesPerSec, c.avg);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(w.GetDataSize(), c.size);
    EXPECT_EQ(w.GetLength(), c.length);
    EXPECT_EQ(SoundFileDuration(dir.File("t.wav")), c.length);
  }
}

TEST(WaveFile, OggDecodesToTheEncodedSamples) {
  vltest::TempDir dir;
  const auto tone = Sine(2, 44100, 8820, 441, 12000);
  ASSERT_TRUE(WriteOgg(dir.File("t.ogg"), 2, 44100, tone));
  TWaveFile3 w;
  ASSERT_TRUE(w.LoadHeader(dir.File("t.ogg")));
  const Bytes pcm = ReadAll(w);
  ASSERT_EQ(pcm.size(), tone.size() * 2);
  EXPECT_TRUE(w.IsEOF());
  // Lossy coding: the decoded tone stays within a few percent of the original.
  double err = 0, ref = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    // Puts the sample together from its low and high byte. The casts to uint8_t keep a negative
    // char from spreading its sign over the other byte.
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | static_cast<uint8_t>(pcm[2 * i + 1]) << 8);
    // The product is taken in double, since a difference of up to 65535 squared doesn't fit an
    // int.
    err += (v - tone[i]) * double(v - tone[i]);
    ref += tone[i] * double(tone[i]);
  }
  // The square root of the two sums' ratio is the error relative to the tone's own strength, here
  // below 5 percent.
  EXPECT_LT(std::sqrt(err / ref), 0.05);
}

TEST(WaveFile, SmallOggReadsKeepTheRestOfADecodedBlockForTheNextRead) {
  vltest::TempDir dir;
  ASSERT_TRUE(WriteOgg(dir.File("t.ogg"), 2, 44100, Sine(2, 44100, 20000, 300, 9000)));
  TWaveFile3 whole;
  ASSERT_TRUE(whole.LoadHeader(dir.File("t.ogg")));
  const Bytes expected = ReadAll(whole);

  TWaveFile3 w;
  ASSERT_TRUE(w.LoadHeader(dir.File("t.ogg")));
  Bytes got;
  char small[100];
  ASSERT_EQ(w.Read(small, 100), 100u);
  got.append(small, 100);
  // 7 bytes end in the middle of a 4-byte frame, so the next read has to go on from the exact byte
  // and not from the next whole sample.
  ASSERT_EQ(w.Read(small, 7), 7u);  // less than the leftovers: the rest stays for later
  got.append(small, 7);
  got += ReadAll(w, 5000);
  EXPECT_EQ(got, expected);

  // Rewind must also drop what is left of the last decoded block, or these 100 bytes would not be
  // the file's first.
  w.Rewind();
  ASSERT_EQ(w.Read(small, 100), 100u);
  EXPECT_EQ(Bytes(small, 100), expected.substr(0, 100));
}

TEST(WaveFile, SoundFileExistsKnowsTheOggTwin) {
  vltest::TempDir dir;
  // One byte is enough, because the check looks for the file and doesn't read a header.
  WriteFile(dir.File("a.wav"), "x");
  WriteFile(dir.File("b.ogg"), "x");
  WriteFile(dir.File("ogg"), "x");
  EXPECT_TRUE(SoundFileExists(dir.File("a.wav")));
  EXPECT_TRUE(SoundFileExists(dir.File("b.wav")));
  EXPECT_FALSE(SoundFileExists(dir.File("c.wav")));
  EXPECT_EQ(OggTwinName("x.wav"), "x.ogg");
  // The twin's name swaps the last three letters. A name too short for that gives an empty one,
  // which must not count as an existing file.
  EXPECT_EQ(OggTwinName("ab"), "");
  EXPECT_FALSE(SoundFileExists("ab"));
}

TEST_F(WaveFileDeathTest, MissingFileEndsTheGame) {
  vltest::TempDir dir;
  const std::string name = dir.File("gone.wav");
  // The child must exit with code 1; the empty pattern accepts whatever it prints.
  EXPECT_EXIT(
      {
        InTempProgramFolder(dir.Path());
        TWaveFile3 w;
        w.LoadHeader(name);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        InTempProgramFolder(dir.Path());
        SoundFileDuration(name);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(WaveFileReports, MissingAndUndecodableFilesReportTheirTexts) {
  vltest::TempDir dir;
  // Error reports go to the temporary folder, and a halt throws instead of ending the program, so
  // one process can go through the three cases.
  platform::SetProgramFolderForTests(dir.Path());
  vltest::ThrowOnHalt();
  // It begins like an Ogg page but holds plain text. It is loaded as bad.wav, and the message
  // names the twin that was opened.
  WriteFile(dir.File("bad.ogg"), "OggS but not really an Ogg Vorbis stream at all, just text");
  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { TWaveFile3().LoadHeader(dir.File("gone.wav")); },
       "Sound file not found: \"" + dir.File("gone.wav") + "\". Check game data."},
      {[&] { SoundFileDuration(dir.File("gone.wav")); },
       "function SoundDuration fault. File not found - " + dir.File("gone.wav")},
      {[&] { TWaveFile3().LoadHeader(dir.File("bad.wav")); },
       "Bitstream is not Vorbis data. File: \"" + dir.File("bad.ogg") + "\""},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.call(), vltest::HaltCalled) << c.text;
    EXPECT_EQ(ReportedErrors().lastText, c.text);
    EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  }
  // The handler is shared by the whole process, so it is taken out again for later tests.
  platform::SetHaltHandler(nullptr);
}
