// Distances between two render units, as the game rules measure them.
#pragma once
#include <cstdint>

class TBaseRenderUnit;

// Reported and answered when a distance cannot be computed.
inline constexpr int32_t kNoRange = 999999999;

// The distance of the two units' world positions, truncated.
int32_t GetCenterRange(const TBaseRenderUnit* a, const TBaseRenderUnit* b);
// The surface distance: centre distance minus both radii, truncated
// (negative when the spheres overlap). A missing unit is reported and
// answers kNoRange.
int32_t GetHexRange(const TBaseRenderUnit* a, const TBaseRenderUnit* b);
// An evasion or approach point for AI models: from "to", "distance" further
// on in a random direction "angleDeg" degrees off the line from "from" to
// "to". The point is a new helper "asmhelper" of root, placed at once; null
// when a unit is missing.
TBaseRenderUnit* MakeAsmHelper(TBaseRenderUnit* root, const TBaseRenderUnit* from, const TBaseRenderUnit* to,
                               float distance, float angleDeg);
