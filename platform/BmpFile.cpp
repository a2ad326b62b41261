#include "platform/BmpFile.h"

#include <cstring>

namespace platform {

namespace {
void Put(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}
}  // namespace

void BmpHeader(uint8_t out[kBmpHeaderSize], uint32_t width, uint32_t height) {
  std::memset(out, 0, kBmpHeaderSize);
  out[0] = 'B';
  out[1] = 'M';
  Put(out + 2, uint32_t(BmpFileSize(width, height)), 4);  // size of the file
  Put(out + 10, uint32_t(kBmpHeaderSize), 4);  // offset of the pixels
  Put(out + 14, 40, 4);                        // size of the info header
  Put(out + 18, width, 4);
  Put(out + 22, height, 4);  // positive: rows bottom-up
  Put(out + 26, 1, 2);       // planes
  Put(out + 28, 24, 2);      // bits per pixel
  Put(out + 34, uint32_t(BmpRowBytes(width) * height), 4);  // size of the pixels
}

void BmpPixelsFromTexels(const uint8_t* texels, int32_t pitch, uint32_t width, uint32_t height, uint8_t* out) {
  const size_t row = BmpRowBytes(width);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = texels + ptrdiff_t(height - 1 - y) * pitch;
    uint8_t* dst = out + row * y;
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
    for (size_t pad = size_t(width) * 3; pad < row; ++pad) *dst++ = 0;
  }
}

}  // namespace platform
