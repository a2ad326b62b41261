// Writing uncompressed 24-bit BMP files: rows bottom-up, each row padded to
// a multiple of four bytes. Screenshots and frame capture write them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kBmpHeaderSize = 54;
inline size_t BmpRowBytes(uint32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
inline size_t BmpFileSize(uint32_t width, uint32_t height) {
  return kBmpHeaderSize + BmpRowBytes(width) * height;
}
// The file and info headers. The file size and image size fields stay 0, as
// the format allows for uncompressed images.
void BmpHeader(uint8_t out[kBmpHeaderSize], uint32_t width, uint32_t height);
// The pixel rows of 32-bit texels (blue, green, red, unused; rows top first,
// pitch bytes apart), bottom row first, into out, which holds
// BmpRowBytes(width) * height bytes.
void BmpPixelsFromTexels(const uint8_t* texels, int32_t pitch, uint32_t width, uint32_t height, uint8_t* out);

}  // namespace platform
