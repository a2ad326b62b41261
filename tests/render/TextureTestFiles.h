// Image files made by the tests: DDS files of any supported format and
// BMP, JPG, PNG and TGA files written with stb_image_write.
#pragma once
#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9state.h"

namespace vltest {

inline void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint8_t(v >> (8 * i)));
}

// A DDS file of the format with the given levels (already in the format's layout).
inline std::string MakeDDS(D3DFORMAT f, UINT w, UINT h, const std::vector<std::vector<uint8_t>>& levels) {
  std::string s(128, '\0');
  std::memcpy(s.data(), "DDS ", 4);
  PutU32(s, 4, 124);
  PutU32(s, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels.size() > 1 ? 0x20000 : 0));
  PutU32(s, 12, h);
  PutU32(s, 16, w);
  PutU32(s, 28, UINT(levels.size()));
  PutU32(s, 76, 32);
  struct Masks {
    uint32_t flags, bits, r, g, b, a;
  } m{};
  switch (f) {
    case D3DFMT_A8R8G8B8: m = {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}; break;
    case D3DFMT_X8R8G8B8: m = {0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case D3DFMT_R8G8B8: m = {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case D3DFMT_R5G6B5: m = {0x40, 16, 0xF800, 0x7E0, 0x1F, 0}; break;
    case D3DFMT_A1R5G5B5: m = {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; break;
    case D3DFMT_A4R4G4B4: m = {0x41, 16, 0xF00, 0xF0, 0xF, 0xF000}; break;
    default: m = {0x4, 0, 0, 0, 0, 0}; PutU32(s, 84, f); break;
  }
  PutU32(s, 80, m.flags);
  PutU32(s, 88, m.bits);
  PutU32(s, 92, m.r);
  PutU32(s, 96, m.g);
  PutU32(s, 100, m.b);
  PutU32(s, 104, m.a);
  PutU32(s, 108, 0x1000 | (levels.size() > 1 ? 0x400008 : 0));
  for (const auto& l : levels) s.append(reinterpret_cast<const char*>(l.data()), l.size());
  return s;
}

// One DXT1 block of a single 565 colour.
inline std::vector<uint8_t> SolidDXT1(UINT w, UINT h, uint16_t color565) {
  std::vector<uint8_t> out;
  for (UINT i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); ++i) {
    const uint8_t block[8] = {uint8_t(color565), uint8_t(color565 >> 8), 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), block, block + 8);
  }
  return out;
}

// A B, G, R, A pattern: red rises to the right, green downwards, blue and alpha fixed.
inline std::vector<uint8_t> PatternBGRA(UINT w, UINT h, uint8_t blue = 64, uint8_t alpha = 255) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      uint8_t* o = &p[(size_t(y) * w + x) * 4];
      o[0] = blue;
      o[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
      o[2] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
      o[3] = alpha;
    }
  return p;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes B, G, R, A pixels as "bmp", "jpg", "png" or "tga" (4 channels when withAlpha).
inline bool WriteImage(const std::string& path, const std::string& kind, UINT w, UINT h,
                       const std::vector<uint8_t>& bgra, bool withAlpha = false) {
  const int comp = withAlpha ? 4 : 3;
  std::vector<uint8_t> px(size_t(w) * h * comp);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    px[i * comp] = bgra[i * 4 + 2];
    px[i * comp + 1] = bgra[i * 4 + 1];
    px[i * comp + 2] = bgra[i * 4];
    if (withAlpha) px[i * comp + 3] = bgra[i * 4 + 3];
  }
  const int iw = int(w), ih = int(h);
  if (kind == "bmp") return stbi_write_bmp(path.c_str(), iw, ih, comp, px.data()) != 0;
  if (kind == "png") return stbi_write_png(path.c_str(), iw, ih, comp, px.data(), iw * comp) != 0;
  if (kind == "tga") return stbi_write_tga(path.c_str(), iw, ih, comp, px.data()) != 0;
  if (kind == "jpg") return stbi_write_jpg(path.c_str(), iw, ih, comp, px.data(), 95) != 0;
  return false;
}

}  // namespace vltest
