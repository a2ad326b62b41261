// Writes the setup program's language files: each UTF-8 source becomes a
// UTF-16LE file with a byte-order mark and CR LF line ends, as the setup
// program reads them. A marker ("ru1.txt": the game has this language) is
// written as an empty UTF-16LE text.
// usage: make_languages <out folder> <source.txt>... [--marker name]...
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/local.h"
#include "core/misc.h"

namespace {
bool WriteUtf16(const std::filesystem::path& path, const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  std::string text;
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  for (char16_t u : Utf8ToUtf16(text)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return WriteFileReplacing(path.string(), bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_languages <out folder> <source.txt>... [--marker name]...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--marker") == 0 && i + 1 < argc) {
      if (!WriteUtf16(out / argv[++i], "")) return std::fprintf(stderr, "make_languages: cannot write %s\n", argv[i]), 1;
      continue;
    }
    std::ifstream f(argv[i], std::ios::binary);
    if (!f) return std::fprintf(stderr, "make_languages: cannot read %s\n", argv[i]), 1;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto name = std::filesystem::path(argv[i]).filename();
    if (!WriteUtf16(out / name, text)) return std::fprintf(stderr, "make_languages: cannot write %s\n", name.c_str()), 1;
  }
  return 0;
}
