// Writes a settings record for the sample game folder (1024 x 768, windowed, sound off).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/SettingsRecord.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_config <path> [width height sound]\n");
    return 2;
  }
  SettingsRecord r;
  if (argc >= 4) {
    r.width = static_cast<uint32_t>(std::atoi(argv[2]));
    r.height = static_cast<uint32_t>(std::atoi(argv[3]));
  }
  if (argc >= 5) r.sound = static_cast<uint8_t>(std::atoi(argv[4]));
  r.SetAdapterText("OpenGL");
  return WriteSettingsFile(argv[1], r) ? 0 : 1;
}
