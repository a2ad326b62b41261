// Image files as the texture loader reads them: DDS through our own reader,
// JPG through libjpeg-turbo, PNG through libpng, BMP and TGA through
// stb_image (32-bit pixels, alpha kept). Every reader refuses a file too
// small for the image its header declares and an image above the budget
// before it allocates the pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DDSReader.h"

namespace platform {

// The kinds of image file, numbered as the loader's image information gives them.
enum ImageFileKind : uint32_t { kImageBMP = 0, kImageJPG = 1, kImageTGA = 2, kImagePNG = 3, kImageDDS = 4 };

// The largest side and the most pixels an image file may declare.
inline constexpr uint64_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = 8192ull * 8192;

struct ImageInfo {
  UINT width = 0;
  UINT height = 0;
  UINT levels = 1;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  ImageFileKind kind = kImageBMP;
};

// The whole of a regular file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
// Decodes a whole image file held in memory; false with a reason for damaged or unknown data.
bool DecodeImage(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error);
// An image's levels in its Direct3D format, each where it starts in memory
// (laid out as ImageLevels' levels).
struct ImageLevelViews {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  std::vector<const uint8_t*> levels;
};
// As DecodeImage, without copying what needs no decoding: the levels of a
// DDS file are views of `file`, those of other files views of `decoded`.
// Both must outlive the views.
bool DecodeImageViews(const std::vector<uint8_t>& file, ImageLevels& decoded, ImageLevelViews& out, ImageInfo& info,
                      std::string* error);
// Reads only what the header tells.
bool ReadImageInfo(const std::vector<uint8_t>& file, ImageInfo& info, std::string* error);
// The same from a file on disk.
bool ReadImageInfoFromFile(const std::string& path, ImageInfo& info, std::string* error);

}  // namespace platform
