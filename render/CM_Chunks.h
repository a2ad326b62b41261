// Chunk kinds and header layouts of the .cm model format (also .cma and .cm2).
// A file is a flat sequence of chunks; every chunk is a header followed by a
// data part, and groups are expressed by begin and end chunks.
#pragma once
#include <cstdint>
#include <string>

enum CMChunkType : uint32_t {
  CHUNK_MATERIAL = 0x00000001,
  CHUNK_MATERIAL_END = 0x00000002,
  CHUNK_GEOMOBJECT = 0x00000004,
  CHUNK_GEOMOBJECT_END = 0x00000008,
  CHUNK_VERTEX_LIST = 0x00000010,
  CHUNK_SCENE = 0x00000020,
  CHUNK_STRING = 0x00000040,
  CHUNK_INDEX_LIST = 0x00000080,
  CHUNK_MATERIAL_LIST_BEGIN = 0x00000200,
  CHUNK_MATERIAL_LIST_END = 0x00000400,
  CHUNK_HELPER = 0x00000800,
  CHUNK_HELPER_END = 0x00001000,
  CHUNK_STRING_LIST_BEGIN = 0x00002000,
  CHUNK_STRING_LIST_END = 0x00004000,
  CHUNK_HELPER_LIST_BEGIN = 0x00008000,
  CHUNK_HELPER_LIST_END = 0x00010000,
  CHUNK_LIGHT_LIST_BEGIN = 0x00040000,
  CHUNK_LIGHT_LIST_END = 0x00080000,
  CHUNK_LIGHT = 0x00100000,
  CHUNK_LIGHT_END = 0x00200000,
  CHUNK_END_OF_FILE = 0x00400000,
  CHUNK_BOUNDING_SPHERE = 0x00800000,
  CHUNK_CAMERA = 0x01000000,
  CHUNK_CAMERA_END = 0x02000000,
  CHUNK_CAMERA_LIST_BEGIN = 0x04000000,
  CHUNK_CAMERA_LIST_END = 0x08000000,
  CHUNK_ANIMATION_ROOT = 0x10000000,
  CHUNK_ANIMATION_TRACK = 0x20000000,
  CHUNK_ANIMATION_TRACK_END = 0x40000000,
  CHUNK_SHAPE_LIST_BEGIN = 0x40000001,
  CHUNK_SHAPE_LIST_END = 0x40000002,
  CHUNK_SHAPE = 0x40000003,
  CHUNK_SHAPE_END = 0x40000004,
  CHUNK_TEXCOORD_LIST = 0x40000005,
  CHUNK_END = 0x80000000,
};

// Size of the five words every header begins with: header_size, data_size,
// chunk_type, version, name_id.
constexpr uint32_t CM_COMMON_HEADER = 20;

// Header sizes of the chunk kinds (the least a reader accepts, and what the
// writer produces).
constexpr uint32_t CM_HDR_SCENE = 60;          // reader needs 40: name id and colour
constexpr uint32_t CM_HDR_SCENE_MIN = 40;
constexpr uint32_t CM_HDR_GEOMOBJECT = 152;
constexpr uint32_t CM_HDR_VERTEX_LIST = 28;
constexpr uint32_t CM_HDR_INDEX_LIST = 28;     // reader needs 24: the count
constexpr uint32_t CM_HDR_INDEX_LIST_MIN = 24;
constexpr uint32_t CM_HDR_TEXCOORD_LIST = 32;
constexpr uint32_t CM_HDR_MATERIAL = 200;
constexpr uint32_t CM_HDR_HELPER = 88;
constexpr uint32_t CM_HDR_LIGHT = 60;
constexpr uint32_t CM_HDR_BOUNDING_SPHERE = 92;
constexpr uint32_t CM_HDR_CAMERA = 120;
constexpr uint32_t CM_HDR_SHAPE = 108;
constexpr uint32_t CM_HDR_ANIMATION_ROOT = 36;
constexpr uint32_t CM_HDR_ANIMATION_TRACK = 44;

// Element sizes of the data parts.
constexpr uint32_t CM_VERTEX_SIZE = 32;     // x, y, z, nx, ny, nz, u, v
constexpr uint32_t CM_INDEX_SIZE = 4;
constexpr uint32_t CM_TEXCOORD_SIZE = 8;    // u, v of the second channel
constexpr uint32_t CM_SHAPE_POINT_SIZE = 12;
constexpr uint32_t CM_ANIMATION_KEY_SIZE = 88;

// The kinds whose chunks never carry a data part: the reader reads the next
// header right after theirs.
constexpr bool CMKindHasNoData(uint32_t type) {
  switch (type) {
    case CHUNK_MATERIAL_LIST_BEGIN:
    case CHUNK_HELPER:
    case CHUNK_HELPER_LIST_BEGIN:
    case CHUNK_LIGHT_LIST_BEGIN:
    case CHUNK_LIGHT:
    case CHUNK_CAMERA:
    case CHUNK_CAMERA_LIST_BEGIN:
    case CHUNK_ANIMATION_ROOT:
    case CHUNK_SHAPE_LIST_BEGIN:
    case CHUNK_SHAPE_END:
      return true;
    default:
      return false;
  }
}

// A colour value (r, g, b, a floats) as 32-bit ARGB: each channel above 1
// gives 255, below 0 gives 0, otherwise it is scaled by 255 and rounded half up.
uint32_t CMColorToARGB(const float rgba[4]);
// The reverse, each channel byte divided by 255.
void CMARGBToColor(uint32_t argb, float rgba[4]);
