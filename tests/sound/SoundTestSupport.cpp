/*
 * Builds the sound tests' input in memory and prepares the device they play on. Samples from Sine
 * go through AsBytes to PcmWav, where Riff lays out the file image around a format and a data
 * chunk; WriteFile then puts it on disk. Tests that need unusual or damaged files call Riff and
 * FmtBody themselves. SoundDeviceTest publishes its own core through SoundCore() from SetUp until
 * TearDown.
 */
#include "SoundTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "sample/OggWriter.h"

namespace sndtest {

namespace {
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace

Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, avg);
  Put16(b, align);
  Put16(b, bits);
  return b;
}

Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes a frame, so 22050 Hz makes 88200 bytes a
  // second.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return FmtBody(tag, channels, rate, rate * align, align, bits);
}

Bytes Riff(const std::vector<WavChunk>& chunks) {
  Bytes body = "WAVE";
  for (const WavChunk& c : chunks) {
    body += c.id;
    Put32(body, static_cast<uint32_t>(c.body.size()));
    body += c.body;
    // The pad byte is left out of the chunk's own size but counts in the RIFF size, which is taken
    // from the whole body below.
    if (c.body.size() & 1) body.push_back('\0');
  }
  Bytes file = "RIFF";
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

Bytes PcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples) {
  return Riff({{"fmt ", FmtBody(1, channels, rate, bits)}, {"data", samples}});
}

std::vector<int16_t> Sine(int channels, int rate, int frames, double hz, double amplitude) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return s;
}

Bytes AsBytes(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t v : samples) Put16(b, static_cast<uint16_t>(v));
  return b;
}

Bytes Ramp(size_t n, int start) {
  Bytes b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((start + i) & 0xFF);
  return b;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool WriteOgg(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
  return WriteOggFile(path, channels, rate, samples);
}

void SoundDeviceTest::SetUp() {
  ASSERT_EQ(core.Init(nullptr), 0);
  SoundCore() = &core;
}

// Clears the global before core, a member of the fixture, is destroyed, so that no pointer to a
// dead core stays behind.
void SoundDeviceTest::TearDown() { SoundCore() = nullptr; }

}  // namespace sndtest
