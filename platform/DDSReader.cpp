/*
 * Parses DDS images and converts single mip levels between their stored format and plain B, G, R,
 * A bytes. Reading runs in stages: the header is checked and turned into size, format and level
 * count, then the level offsets are laid out against the file size, and only then are texels
 * copied. Conversion is separate and works on one level at a time, with block codecs for DXT1,
 * DXT3 and DXT5 and bit packing for the other formats. The functions keep no state between calls.
 */
#include "platform/DDSReader.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9state.h"

namespace platform {

namespace {

constexpr size_t kHeaderEnd = 128;  // magic + 124-byte header
// Bounds both sides before any level size is computed: at four bytes a texel the largest level
// takes 16384 * 16384 * 4 = 2^30 bytes.
constexpr UINT kMaxSide = 16384;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRGB = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000;

// Put together byte by byte, lowest first, so the result depends neither on the host's byte order
// nor on the alignment of p.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Returns false so that a check can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// pf points at the pixel format structure, 76 bytes into the file, whose first field is its own
// size. A FourCC decides alone; otherwise bit count and colour masks must match a known layout
// exactly, or the format is unknown.
D3DFORMAT FormatFromPixelFormat(const uint8_t* pf) {
  const uint32_t flags = U32(pf + 4), fourcc = U32(pf + 8), bits = U32(pf + 12);
  const uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24), a = U32(pf + 28);
  // An alpha format needs both this flag and a nonzero alpha mask. With either absent the X
  // variant is chosen, which LevelToBGRA decodes as opaque.
  const bool alpha = (flags & kPfAlphaPixels) != 0;
  if (flags & kPfFourCC) {
    if (fourcc == D3DFMT_DXT1 || fourcc == D3DFMT_DXT3 || fourcc == D3DFMT_DXT5) return D3DFORMAT(fourcc);
    return D3DFMT_UNKNOWN;
  }
  if (flags & kPfRGB) {
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return alpha && a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000) return alpha && a ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
    if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return D3DFMT_R8G8B8;
    if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) return D3DFMT_R5G6B5;
    if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) return alpha && a ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF) return alpha && a ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
    return D3DFMT_UNKNOWN;
  }
  if ((flags & kPfLuminance) && bits == 8) return D3DFMT_L8;
  if ((flags & kPfAlpha) && bits == 8) return D3DFMT_A8;
  return D3DFMT_UNKNOWN;
}

size_t LevelBytes(D3DFORMAT f, UINT w, UINT h) { return size_t(FormatPitch(f, w)) * FormatRows(f, h); }

// ---- Block codecs ----

struct Rgb {
  int r, g, b;
};

// Repeats the top bits in the freed low ones, so the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
Rgb Expand565(uint16_t c) {
  int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Adding 127 before dividing by 255 rounds to the nearest step: 132 gives 4219 / 255 = 16, the
// value Expand565 made it from.
uint16_t Pack565(int r, int g, int b) { return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255)); }

// The four colours of a colour block (alpha 0 for the transparent entry).
void ColorPalette(const uint8_t* block, bool fourAlways, uint8_t pal[4][4]) {
  const uint16_t c0 = U16(block), c1 = U16(block + 2);
  const Rgb a = Expand565(c0), b = Expand565(c1);
  auto set = [&](int i, int r, int g, int bl, int al) {
    pal[i][0] = uint8_t(bl);
    pal[i][1] = uint8_t(g);
    pal[i][2] = uint8_t(r);
    pal[i][3] = uint8_t(al);
  };
  set(0, a.r, a.g, a.b, 255);
  set(1, b.r, b.g, b.b, 255);
  // The order of the two raw 16-bit numbers is the mode switch of a DXT1 block. Between reds 255
  // and 0 the four-colour mode adds 170 and 85; the other mode adds the midpoint 127 and a
  // transparent black.
  if (fourAlways || c0 > c1) {
    set(2, (2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3, 255);
    set(3, (a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3, 255);
  } else {
    set(2, (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255);
    set(3, 0, 0, 0, 0);
  }
}

// The order of the end values picks the mode here too. 255 and 0 give six steps between them, the
// first 1530 / 7 = 218; 0 and 255 give four steps, the first 51, plus fixed entries for 0 and 255.
void AlphaPalette5(int a0, int a1, int pal[8]) {
  pal[0] = a0;
  pal[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
}

// Decodes one 4x4 block into 16 B, G, R, A texels.
void DecodeBlock(D3DFORMAT f, const uint8_t* block, uint8_t out[16][4]) {
  // DXT3 and DXT5 blocks carry eight bytes of alpha before the colour part.
  const uint8_t* color = f == D3DFMT_DXT1 ? block : block + 8;
  uint8_t pal[4][4];
  ColorPalette(color, f != D3DFMT_DXT1, pal);
  const uint32_t bits = U32(color + 4);
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], pal[(bits >> (2 * i)) & 3], 4);
  if (f == D3DFMT_DXT3) {
    // Two texels a byte, the even one in the low half. Times 17 spreads four bits over the full
    // range: 15 becomes 255, 8 becomes 136.
    for (int i = 0; i < 16; ++i) out[i][3] = uint8_t(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
  } else if (f == D3DFMT_DXT5) {
    int apal[8];
    AlphaPalette5(block[0], block[1], apal);
    // Three-bit indices cross byte borders, so the six bytes are joined into one number before
    // they are cut up.
    uint64_t abits = 0;
    for (int i = 0; i < 6; ++i) abits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i][3] = uint8_t(apal[(abits >> (3 * i)) & 7]);
  }
}

// Alpha takes no part. The largest result, 3 * 255 * 255 = 195075, fits an int easily.
int Dist2(const uint8_t* p, const uint8_t* q) {
  int dr = p[2] - q[2], dg = p[1] - q[1], db = p[0] - q[0];
  return dr * dr + dg * dg + db * db;
}

// A colour block for 16 texels. The end colours are the texel farthest from
// the block's mean and the texel farthest from that one; transparent texels
// use the three-colour mode when allowed.
void EncodeColorBlock(const uint8_t px[16][4], bool allowTransparent, uint8_t* out) {
  bool transparent = false;
  int used = 0, sum[3] = {0, 0, 0};
  bool opaque[16];
  for (int i = 0; i < 16; ++i) {
    // Alpha below 128 counts as transparent; such texels stay out of the mean and the choice of
    // end colours.
    opaque[i] = !(allowTransparent && px[i][3] < 128);
    transparent |= !opaque[i];
    if (!opaque[i]) continue;
    ++used;
    for (int c = 0; c < 3; ++c) sum[c] += px[i][c];
  }
  int a = -1, b = -1;
  // A block with only transparent texels skips this, which also avoids dividing by zero; both end
  // colours then stay 0.
  if (used > 0) {
    const uint8_t mean[4] = {uint8_t(sum[0] / used), uint8_t(sum[1] / used), uint8_t(sum[2] / used), 0};
    auto farthest = [&](const uint8_t* from) {
      // Starting at -1 lets a distance of 0 win, so a block of one colour still finds a texel.
      // Ties keep the earliest one.
      int best = -1, bestD = -1;
      for (int i = 0; i < 16; ++i)
        if (opaque[i] && Dist2(px[i], from) > bestD) bestD = Dist2(px[i], from), best = i;
      return best;
    };
    a = farthest(mean);
    b = farthest(px[a]);
  }
  uint16_t c0 = 0, c1 = 0;
  if (a >= 0) {
    c0 = Pack565(px[a][2], px[a][1], px[a][0]);
    c1 = Pack565(px[b][2], px[b][1], px[b][0]);
  }
  // Swapping sets the mode that ColorPalette reads from the order: c0 <= c1 when a transparent
  // entry is needed, c0 >= c1 otherwise. It must happen before the indices are chosen, since they
  // refer to the ordered colours.
  if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  out[0] = uint8_t(c0);
  out[1] = uint8_t(c0 >> 8);
  out[2] = uint8_t(c1);
  out[3] = uint8_t(c1 >> 8);
  uint8_t pal[4][4];
  // Built from the packed bytes, so distances are measured to the colours a decoder will produce,
  // not to the source texels.
  ColorPalette(out, false, pal);
  uint32_t bits = 0;
  const bool four = c0 > c1;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (transparent && px[i][3] < 128) {
      best = 3;
    } else if (c0 != c1) {
      int bestD = Dist2(px[i], pal[0]);
      // In the three-colour mode entry 3 is transparent, so opaque texels choose among the first
      // three only.
      for (int k = 1; k < (four ? 4 : 3); ++k) {
        int d = Dist2(px[i], pal[k]);
        if (d < bestD) bestD = d, best = k;
      }
    }
    bits |= uint32_t(best) << (2 * i);
  }
  for (int k = 0; k < 4; ++k) out[4 + k] = uint8_t(bits >> (8 * k));
}

// The highest alpha goes first, which selects the eight-value mode whenever the block's alphas
// differ. Both extremes are stored exactly, as entries 0 and 1.
void EncodeAlpha5(const uint8_t px[16][4], uint8_t* out) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) lo = std::min<int>(lo, px[i][3]), hi = std::max<int>(hi, px[i][3]);
  out[0] = uint8_t(hi);
  out[1] = uint8_t(lo);
  int pal[8];
  AlphaPalette5(hi, lo, pal);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, bestD = 1 << 30;
    // When all alphas are equal, entry 0 already fits exactly and the rest need no search.
    for (int k = 0; k < (hi > lo ? 8 : 1); ++k) {
      int d = std::abs(px[i][3] - pal[k]);
      if (d < bestD) bestD = d, best = k;
    }
    bits |= uint64_t(best) << (3 * i);
  }
  for (int k = 0; k < 6; ++k) out[2 + k] = uint8_t(bits >> (8 * k));
}

}  // namespace

// The size test comes first so that memcmp never reads past a shorter buffer.
bool IsDDS(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

// Needs only the first 128 bytes. Outputs are filled as the checks proceed, so after a failure
// some may already be overwritten.
bool ReadDDSInfo(const uint8_t* data, size_t size, UINT& width, UINT& height, D3DFORMAT& format, UINT& levels,
                 std::string* error) {
  if (!IsDDS(data, size)) return Fail(error, "not a DDS file");
  if (size < kHeaderEnd) return Fail(error, "truncated header");
  if (U32(data + 4) != 124 || U32(data + 76) != 32) return Fail(error, "bad header size");
  if (U32(data + 112) & (kCaps2Cubemap | kCaps2Volume)) return Fail(error, "cube and volume maps are not supported");
  height = U32(data + 12);
  width = U32(data + 16);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Fail(error, "bad image size");
  format = FormatFromPixelFormat(data + 76);
  if (format == D3DFMT_UNKNOWN) return Fail(error, "unsupported pixel format");
  levels = (U32(data + 8) & kFlagMipCount) ? U32(data + 28) : 1;
  // A stored count of 0 becomes 1 and an excessive one is cut to the full chain. The count is
  // still only the header's claim; ReadDDSLayout tests it against the file size.
  levels = std::clamp<UINT>(levels, 1, FullMipCount(width, height));
  return true;
}

// The header bytes and the size of the whole file are separate arguments, so a caller can locate
// the levels without having the texels in memory. On success offsets holds at least one entry,
// counted from the start of the file.
bool ReadDDSLayout(const uint8_t* header, size_t headerBytes, uint64_t fileSize, UINT& width, UINT& height,
                   D3DFORMAT& format, std::vector<size_t>& offsets, std::string* error) {
  UINT count = 0;
  if (!ReadDDSInfo(header, headerBytes, width, height, format, count, error)) return false;
  offsets.clear();
  uint64_t at = kHeaderEnd;
  UINT w = width, h = height;
  for (UINT i = 0; i < count; ++i) {
    const size_t bytes = LevelBytes(format, w, h);
    // The first comparison guards the subtraction in the second, which would wrap for a file size
    // below at.
    if (fileSize < at || fileSize - at < bytes) {
      if (i == 0) return Fail(error, "truncated image data");
      break;  // a short mip chain keeps the levels that are complete
    }
    offsets.push_back(size_t(at));
    at += bytes;
    // Each side halves, rounding down, but never below 1: 8x2 is followed by 4x1, 2x1 and 1x1.
    w = std::max<UINT>(w / 2, 1);
    h = std::max<UINT>(h / 2, 1);
  }
  return true;
}

bool ReadDDS(const uint8_t* data, size_t size, ImageLevels& out, std::string* error) {
  std::vector<size_t> offsets;
  if (!ReadDDSLayout(data, size, size, out.width, out.height, out.format, offsets, error)) return false;
  out.levels.clear();
  UINT w = out.width, h = out.height;
  // Sizes follow the same halving as in ReadDDSLayout, which checked these ranges; the two walks
  // must stay in step or the copies would leave the data.
  for (size_t at : offsets) {
    out.levels.emplace_back(data + at, data + at + LevelBytes(out.format, w, h));
    w = std::max<UINT>(w / 2, 1);
    h = std::max<UINT>(h / 2, 1);
  }
  return true;
}

// bgra must hold w * h * 4 bytes, with no padding between rows. Block counts round up, so a width
// of 5 takes two blocks.
void DecodeDXT(D3DFORMAT f, const uint8_t* blocks, UINT w, UINT h, uint8_t* bgra) {
  const UINT bw = (w + 3) / 4, bh = (h + 3) / 4, step = FormatBytes(f);
  uint8_t texels[16][4];
  for (UINT by = 0; by < bh; ++by)
    for (UINT bx = 0; bx < bw; ++bx) {
      DecodeBlock(f, blocks + (size_t(by) * bw + bx) * step, texels);
      // Edge blocks still decode to 16 texels; those outside the image are dropped instead of
      // spilling into the next row.
      for (UINT y = 0; y < 4 && by * 4 + y < h; ++y)
        for (UINT x = 0; x < 4 && bx * 4 + x < w; ++x)
          std::memcpy(bgra + ((size_t(by) * 4 + y) * w + bx * 4 + x) * 4, texels[y * 4 + x], 4);
    }
}

std::vector<uint8_t> EncodeDXT(D3DFORMAT f, const uint8_t* bgra, UINT w, UINT h) {
  const UINT bw = (w + 3) / 4, bh = (h + 3) / 4, step = FormatBytes(f);
  std::vector<uint8_t> out(size_t(bw) * bh * step);
  uint8_t px[16][4];
  for (UINT by = 0; by < bh; ++by)
    for (UINT bx = 0; bx < bw; ++bx) {
      for (UINT i = 0; i < 16; ++i) {  // texels past the edge repeat the last row or column
        UINT x = std::min(bx * 4 + i % 4, w - 1), y = std::min(by * 4 + i / 4, h - 1);
        std::memcpy(px[i], bgra + (size_t(y) * w + x) * 4, 4);
      }
      uint8_t* block = out.data() + (size_t(by) * bw + bx) * step;
      if (f == D3DFMT_DXT1) {
        EncodeColorBlock(px, true, block);
        // DXT1 has no alpha part, so its colour block fills the whole step.
        continue;
      }
      if (f == D3DFMT_DXT3) {
        for (int i = 0; i < 8; ++i)
          block[i] = uint8_t((px[2 * i][3] * 15 + 127) / 255 | ((px[2 * i + 1][3] * 15 + 127) / 255) << 4);
      } else {
        EncodeAlpha5(px, block);
      }
      EncodeColorBlock(px, false, block + 8);  // c0 >= c1: the four colours DXT3 and DXT5 always use
    }
  return out;
}

// bgra is resized to four bytes a texel before the format is examined, so it has changed even when
// the result is false.
bool LevelToBGRA(D3DFORMAT f, const uint8_t* d, UINT w, UINT h, std::vector<uint8_t>& bgra) {
  const size_t n = size_t(w) * h;
  bgra.resize(n * 4);
  if (IsCompressed(f)) {
    DecodeDXT(f, d, w, h, bgra.data());
    return true;
  }
  if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) {
    std::memcpy(bgra.data(), d, n * 4);
    if (f == D3DFMT_X8R8G8B8)
      for (size_t i = 3; i < n * 4; i += 4) bgra[i] = 255;
    return true;
  }
  // Widens a field of count bits to 0..255, rounded to nearest: five bits holding 16 give 4095 /
  // 31 = 132, and a single bit gives 0 or 255.
  auto bits = [](uint32_t v, int shift, int count) {
    uint32_t max = (1u << count) - 1;
    return uint8_t((((v >> shift) & max) * 255 + max / 2) / max);
  };
  for (size_t i = 0; i < n; ++i) {
    uint8_t* o = &bgra[i * 4];
    switch (f) {
      case D3DFMT_A8R8G8B8: std::memcpy(o, d + i * 4, 4); break;
      case D3DFMT_X8R8G8B8: std::memcpy(o, d + i * 4, 3); o[3] = 255; break;
      case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
        o[0] = d[i * 4 + 2], o[1] = d[i * 4 + 1], o[2] = d[i * 4];
        o[3] = f == D3DFMT_A8B8G8R8 ? d[i * 4 + 3] : 255;
        break;
      case D3DFMT_R8G8B8: std::memcpy(o, d + i * 3, 3); o[3] = 255; break;
      case D3DFMT_R5G6B5: {
        uint16_t v = U16(d + i * 2);
        o[0] = bits(v, 0, 5), o[1] = bits(v, 5, 6), o[2] = bits(v, 11, 5), o[3] = 255;
        break;
      }
      case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5: {
        uint16_t v = U16(d + i * 2);
        o[0] = bits(v, 0, 5), o[1] = bits(v, 5, 5), o[2] = bits(v, 10, 5);
        o[3] = f == D3DFMT_A1R5G5B5 ? bits(v, 15, 1) : 255;
        break;
      }
      case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint16_t v = U16(d + i * 2);
        o[0] = bits(v, 0, 4), o[1] = bits(v, 4, 4), o[2] = bits(v, 8, 4);
        o[3] = f == D3DFMT_A4R4G4B4 ? bits(v, 12, 4) : 255;
        break;
      }
      // Luminance spreads to all three colours; the alpha-only format below gets black with its
      // value as alpha.
      case D3DFMT_L8: o[0] = o[1] = o[2] = d[i], o[3] = 255; break;
      case D3DFMT_A8: o[0] = o[1] = o[2] = 0, o[3] = d[i]; break;
      default: return false;
    }
  }
  return true;
}

// The reverse of LevelToBGRA, but for fewer formats: D3DFMT_L8 and D3DFMT_A8 can be read, yet end
// in the default case here.
bool BGRAToLevel(D3DFORMAT f, const uint8_t* bgra, UINT w, UINT h, std::vector<uint8_t>& out) {
  if (IsCompressed(f)) {
    out = EncodeDXT(f, bgra, w, h);
    return true;
  }
  const UINT bytes = FormatBytes(f);
  const size_t n = size_t(w) * h;
  if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) {
    out.assign(bgra, bgra + n * 4);
    if (f == D3DFMT_X8R8G8B8)
      for (size_t i = 3; i < n * 4; i += 4) out[i] = 255;
    return true;
  }
  out.assign(n * bytes, 0);
  // Narrows 0..255 to count bits, rounded to nearest: 128 in five bits is 4095 / 255 = 16.
  auto q = [](uint8_t v, int count) { return uint32_t((v * ((1u << count) - 1) + 127) / 255); };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = bgra + i * 4;
    uint8_t* o = &out[i * bytes];
    uint32_t v = 0;
    switch (f) {
      case D3DFMT_A8R8G8B8: std::memcpy(o, p, 4); continue;
      case D3DFMT_X8R8G8B8: std::memcpy(o, p, 3); o[3] = 255; continue;
      // continue moves on to the next texel and so skips the two-byte store after the switch,
      // which serves the 16-bit formats.
      case D3DFMT_R8G8B8: std::memcpy(o, p, 3); continue;
      case D3DFMT_R5G6B5: v = q(p[2], 5) << 11 | q(p[1], 6) << 5 | q(p[0], 5); break;
      case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5:
        // One bit of alpha uses the same threshold of 128 as the DXT1 encoder; the X variant has
        // its spare bit set.
        v = (f == D3DFMT_X1R5G5B5 || p[3] >= 128 ? 0x8000u : 0u) | q(p[2], 5) << 10 | q(p[1], 5) << 5 | q(p[0], 5);
        break;
      case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        v = (f == D3DFMT_X4R4G4B4 ? 15u : q(p[3], 4)) << 12 | q(p[2], 4) << 8 | q(p[1], 4) << 4 | q(p[0], 4);
        break;
      default: return false;
    }
    // Low byte first, the order in which U16 reads it back.
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
  }
  return true;
}

}  // namespace platform
