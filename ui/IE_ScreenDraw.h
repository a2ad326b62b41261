// What the interface's screen objects share: pre-transformed vertices drawn
// without depth test, lighting, depth writes or clipping.
#pragma once
#include <cstdint>

// Render-state flags set while a screen object draws, and restored after.
inline constexpr uint64_t kScreenSetStates = 0x2002A, kScreenRestoreStates = 0x10015;
inline constexpr int32_t kTechniqueUntextured = 90;
inline constexpr float kScreenDepth = 0.9f, kScreenRhw = 1.0f;

// The alpha byte of an ARGB colour, and the colour with another alpha.
constexpr uint32_t AlphaOf(uint32_t c) { return c >> 24; }
constexpr uint32_t WithAlpha(uint32_t c, uint32_t a) { return (c & 0x00FFFFFF) | (a << 24); }
