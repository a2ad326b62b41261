/*
 * Converts colours between four floats in r, g, b, a order and one 32-bit word with alpha in the
 * top byte.
 */
#include "render/CM_Chunks.h"

#include <cctype>

namespace {
uint32_t ChannelByte(float c) {
  if (c > 1.0f) return 255;
  if (!(c >= 0.0f)) return 0;  // below 0, or not a number
  // 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}
}  // namespace

uint32_t CMColorToARGB(const float rgba[4]) {
  return (ChannelByte(rgba[3]) << 24) | (ChannelByte(rgba[0]) << 16) | (ChannelByte(rgba[1]) << 8) |
         ChannelByte(rgba[2]);
}

void CMARGBToColor(uint32_t argb, float rgba[4]) {
  rgba[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  rgba[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  rgba[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  rgba[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

