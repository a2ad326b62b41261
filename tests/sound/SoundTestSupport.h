// Fixtures of the sound tests: wave files built in memory, Ogg Vorbis files
// encoded on the spot, and an open sound device.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/SE_Core.h"

namespace sndtest {

using Bytes = std::string;

// The frames a second of the tests' sounds and of the game's mixer.
inline constexpr int kRate = 44100;

// A RIFF WAVE file from chunks, each given as id and body (odd bodies are padded).
struct WavChunk {
  std::string id;
  Bytes body;
};
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits);
Bytes Riff(const std::vector<WavChunk>& chunks);
// A PCM wave file of the given samples.
Bytes PcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples);

// Interleaved 16-bit samples of a sine tone.
std::vector<int16_t> Sine(int channels, int rate, int frames, double hz, double amplitude);
Bytes AsBytes(const std::vector<int16_t>& samples);
// Bytes counting up (0, 1, ... 255, 0, ...), easy to recognise anywhere.
Bytes Ramp(size_t n, int start = 0);

// Encodes the interleaved samples as an Ogg Vorbis file.
bool WriteOgg(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples);
void WriteFile(const std::string& path, const Bytes& bytes);

// Opens the sound device in SoundCore() for the test and closes it after.
class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TSoundCore core;
};

}  // namespace sndtest
