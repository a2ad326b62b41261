// Writes a settings record for the sample game folder (1024 x 768, windowed,
// sound off, post-processing on).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/SettingsRecord.h"

namespace {
// The whole text must be a number that fits T, so "1024x" and " 1024" both fail. On "1024x" out
// has already been changed, so it must not be used after a failure.
template <class T>
bool ParseNumber(const char* text, T& out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end;
}
}  // namespace

int main(int argc, char** argv) {
  // Width and height come as a pair, so a width alone (argc 3) is refused. Bad arguments exit with
  // 2, a failed write with 1.
  if (argc < 2 || argc == 3 || argc > 5) {
    std::fprintf(stderr, "usage: make_config <path> [width height [sound]]\n");
    return 2;
  }
  SettingsRecord r;
  // IsUsable runs only once both numbers are parsed, so it checks the final pair.
  if (argc >= 4 && (!ParseNumber(argv[2], r.width) || !ParseNumber(argv[3], r.height) || !r.IsUsable())) {
    std::fprintf(stderr, "make_config: width and height must be whole numbers from 1 to 16384\n");
    return 2;
  }
  if (argc == 5 && !ParseNumber(argv[4], r.sound)) {
    std::fprintf(stderr, "make_config: sound must be a number from 0 to 255\n");
    return 2;
  }
  r.SetAdapterText("OpenGL");
  r.postProcess = 1;  // the setup program's post-effects box ticked
  if (!WriteSettingsFile(argv[1], r)) {
    std::fprintf(stderr, "make_config: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
