// Reference images for the pixel tests: 24-bit BMP files under
// tests/render/golden/, compared within a per-channel tolerance. A failed
// comparison saves the actual image as golden-actual/<name>.bmp beside the
// test program (never in the folder a test works in, which may be a game's);
// VL_UPDATE_GOLDEN=1 writes the references instead.
#pragma once
#include "support/TestPaths.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d9.h"

namespace vltest {

// Turns a rendered surface into an RGB image and checks it against a stored BMP of the same name.
// ImageFromSurface fills an Image, and CompareWithGolden reads the reference through ReadBmp and
// returns an empty string or a description of the difference. WriteBmp serves both the saved
// failures and the updated references. An Image holds three bytes per pixel, red first, with no
// padding between rows; blue-first order and padded rows exist just in the files. At does no
// bounds check, so coordinates must lie inside the image, and an empty image has no pixel to ask
// for.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Level 0 of a locked X8R8G8B8 surface as an image.
inline Image ImageFromSurface(IDirect3DSurface9* s) {
  Image img;
  D3DSURFACE_DESC d{};
  s->GetDesc(&d);
  D3DLOCKED_RECT r{};
  // A failed lock returns the 0 x 0 image. The sizes are set after this point, so a caller can
  // tell the failure by the width.
  if (s->LockRect(&r, nullptr, D3DLOCK_READONLY) != D3D_OK) return img;
  img.width = static_cast<int>(d.Width);
  img.height = static_cast<int>(d.Height);
  img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) {
    // Pitch counts bytes and may be larger than width x 4, so the row start is found on the byte
    // pointer before the cast to pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.pBits) + y * r.Pitch);
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
      // The pixel 0xFF5080B0 becomes 0x50, 0x80, 0xB0: each cast keeps the low eight bits, and the
      // top byte is dropped.
      p[0] = static_cast<uint8_t>(row[x] >> 16);
      p[1] = static_cast<uint8_t>(row[x] >> 8);
      p[2] = static_cast<uint8_t>(row[x]);
    }
  }
  s->UnlockRect();
  return img;
}

inline bool WriteBmp(const std::filesystem::path& path, const Image& img) {
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and give a stride of
  // 16, while 160 pixels take exactly 480.
  const int stride = (img.width * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(stride * img.height);
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    // The bytes are put low one first, as the format asks, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The pixels follow 54 bytes of headers, so a 160 x 120 image makes a file of 54 + 57600 = 57654
  // bytes.
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(img.width));
  // A positive height means the bottom row is stored first, which the descending row loop below
  // must match.
  put32(22, static_cast<uint32_t>(img.height));
  h[26] = 1;
  h[28] = 24;
  put32(34, dataSize);
  // An ofstream does not create missing folders.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(h), 54);
  // One buffer serves all rows. The loop writes only width x 3 bytes of it, so the padding stays
  // zero.
  std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.At(x, y);
      row[static_cast<size_t>(x) * 3] = p[2];
      row[static_cast<size_t>(x) * 3 + 1] = p[1];
      row[static_cast<size_t>(x) * 3 + 2] = p[0];
    }
    f.write(reinterpret_cast<const char*>(row.data()), stride);
  }
  return static_cast<bool>(f);
}

// Reads a bottom-up 24-bit BMP as WriteBmp writes it; false on anything else.
inline bool ReadBmp(const std::filesystem::path& path, Image& img) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The length is tested first, so the header bytes read here and by get32 are there.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) return false;
  auto get32 = [&](size_t at) {
    // The top byte is made unsigned before the shift, as a value of 0x80 or more would not fit a
    // signed int.
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
  };
  const int32_t off = get32(10), w = get32(18), hgt = get32(22);
  // Negative heights, which mark top-down files, are refused here. The upper limit keeps the size
  // sums below small.
  if (w <= 0 || hgt <= 0 || w > 4096 || hgt > 4096) return false;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  // Testing off < 54 first also refuses negative offsets before the cast to size_t would make them
  // huge.
  if (off < 54 || b.size() < static_cast<size_t>(off) + stride * static_cast<size_t>(hgt)) return false;
  img.width = w;
  img.height = hgt;
  img.rgb.assign(static_cast<size_t>(w) * hgt * 3, 0);
  for (int y = 0; y < hgt; ++y) {
    // Row y from the top is row hgt - 1 - y in the file: with 120 rows, y = 0 reads row 119.
    const uint8_t* src = &b[static_cast<size_t>(off) + stride * static_cast<size_t>(hgt - 1 - y)];
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = src[x * 3 + 2];
      p[1] = src[x * 3 + 1];
      p[2] = src[x * 3];
    }
  }
  return true;
}

inline std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(vltest::SourceDir()) / "tests/render/golden" / (name + ".bmp");
}

// Empty when every channel of every pixel is within the tolerance of the
// reference; else a description, with the actual image saved.
inline std::string CompareWithGolden(const std::string& name, const Image& actual, int tolerance = 6) {
  const char* update = std::getenv("VL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    WriteBmp(GoldenPath(name), actual);
    return "";
  }
  Image ref;
  std::string fault;
  if (!ReadBmp(GoldenPath(name), ref)) {
    fault = "no reference image " + GoldenPath(name).string();
  } else if (ref.width != actual.width || ref.height != actual.height) {
    fault = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", reference " +
            std::to_string(ref.width) + "x" + std::to_string(ref.height);
  } else {
    int bad = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(ref.At(x, y)[c]) - int(actual.At(x, y)[c]));
          // A difference equal to the tolerance passes: with 6, 100 against 106 is fine and 100
          // against 107 counts.
          if (d <= tolerance) continue;
          // The count is zero only at the first bad channel, so the position kept is the topmost,
          // then leftmost one.
          if (bad++ == 0) {
            firstX = x;
            firstY = y;
          }
          worst = std::max(worst, d);
        }
    if (bad)
      fault = std::to_string(bad) + " channels off by more than " + std::to_string(tolerance) + " (worst " +
              std::to_string(worst) + ", first at " + std::to_string(firstX) + "," + std::to_string(firstY) + ")";
  }
  if (!fault.empty()) {
    // On Linux this link names the running program, so the place does not depend on the current
    // directory.
    const auto saved = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "golden-actual" / (name + ".bmp");
    WriteBmp(saved, actual);
    fault += "; actual image saved as " + saved.string();
  }
  return fault;
}

}  // namespace vltest
