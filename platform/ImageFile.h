// Image files as the texture loader reads them: DDS through our own reader,
// BMP, JPG, TGA and PNG through stb_image (32-bit pixels, alpha kept).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DDSReader.h"

namespace platform {

// The kinds of image file, numbered as the loader's image information gives them.
enum ImageFileKind : uint32_t { kImageBMP = 0, kImageJPG = 1, kImageTGA = 2, kImagePNG = 3, kImageDDS = 4 };

struct ImageInfo {
  UINT width = 0;
  UINT height = 0;
  UINT levels = 1;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  ImageFileKind kind = kImageBMP;
};

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
// Decodes a whole image file held in memory; false with a reason for damaged or unknown data.
bool DecodeImage(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error);
// Reads only what the header tells.
bool ReadImageInfo(const std::vector<uint8_t>& file, ImageInfo& info, std::string* error);
// The same from a file on disk, reading no more of it than the header needs.
bool ReadImageInfoFromFile(const std::string& path, ImageInfo& info, std::string* error);

}  // namespace platform
