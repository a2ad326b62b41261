// Writes the sample game's video clip ("clip.avi" in the textures folder):
// four seconds of pictures drawn here (colour bars sliding past a counter of
// the seconds) with a rising tone, encoded with FFmpeg's libraries through
// the platform layer. The sample scene shows it on a screen.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/VideoFile.h"

namespace {

constexpr int kWidth = 160, kHeight = 120, kFps = 25, kSeconds = 4;
constexpr uint32_t kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x202020};

// Picture i: eight bars sliding one pixel a picture, and below them a block
// per whole second shown so far.
void Paint(int picture, uint8_t* texels, int pitch) {
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(texels + y * pitch);
    for (int x = 0; x < kWidth; ++x) {
      uint32_t c = kBars[((x + picture) / (kWidth / 8)) % 8];
      if (y >= 96) c = (x / 32 <= picture / kFps && x % 32 < 24 && y < 112) ? 0xE0E0E0 : 0x101010;
      row[x] = c;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_video <textures folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  platform::VideoWriteDesc d;
  d.width = kWidth;
  d.height = kHeight;
  d.fps = kFps;
  d.pictures = kFps * kSeconds;
  d.soundRate = 22050;
  for (int i = 0; i < d.soundRate * kSeconds; ++i) {
    const double t = double(i) / d.soundRate, hz = 220.0 + 110.0 * t;
    d.sound.push_back(int16_t(6000.0 * std::sin(2 * 3.14159265358979 * hz * t)));
  }
  std::string error;
  const std::string file = std::string(argv[1]) + "/clip.avi";
  if (!platform::WriteVideoFile(file, d, &Paint, &error)) {
    std::fprintf(stderr, "make_video: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
