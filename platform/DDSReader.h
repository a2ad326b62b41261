// Reading DDS image files (DXT1/3/5 and uncompressed 16, 24 and 32-bit
// colour, with their mip chains) and the block codecs of the DXT formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9types.h"

namespace platform {

// An image in a Direct3D format: levels from the largest down, each laid out
// as a locked texture level (rows or block rows FormatPitch bytes apart).
struct ImageLevels {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  std::vector<std::vector<uint8_t>> levels;
};

// True when the data starts with the DDS magic.
bool IsDDS(const uint8_t* data, size_t size);
// Parses a DDS file; false with a reason for damaged or unsupported files.
bool ReadDDS(const uint8_t* data, size_t size, ImageLevels& out, std::string* error);
// Where the levels of a DDS file lie, from its header (the file's first
// `headerBytes` bytes, of which the first 128 are read) and the size of the
// whole file: the offset of each complete level of the chain in the file,
// the first level's first (each level is FormatPitch * FormatRows of its size).
bool ReadDDSLayout(const uint8_t* header, size_t headerBytes, uint64_t fileSize, UINT& width, UINT& height,
                   D3DFORMAT& format, std::vector<size_t>& offsets, std::string* error);
// Only the header: size, format and level count.
bool ReadDDSInfo(const uint8_t* data, size_t size, UINT& width, UINT& height, D3DFORMAT& format, UINT& levels,
                 std::string* error);

// Decodes a DXT1/3/5 level of w x h into 32-bit pixels as D3DFMT_A8R8G8B8
// lays them out in memory (bytes B, G, R, A), w * 4 bytes per row.
void DecodeDXT(D3DFORMAT format, const uint8_t* blocks, UINT w, UINT h, uint8_t* bgra);
// Encodes 32-bit B, G, R, A pixels (w * 4 bytes per row) into DXT1, DXT3 or DXT5 blocks.
std::vector<uint8_t> EncodeDXT(D3DFORMAT format, const uint8_t* bgra, UINT w, UINT h);

// Converts a level of an uncompressed or DXT format into B, G, R, A pixels; false for other formats.
bool LevelToBGRA(D3DFORMAT format, const uint8_t* data, UINT w, UINT h, std::vector<uint8_t>& bgra);
// Converts B, G, R, A pixels into a level of the format; false when the format is not supported.
bool BGRAToLevel(D3DFORMAT format, const uint8_t* bgra, UINT w, UINT h, std::vector<uint8_t>& out);

}  // namespace platform
