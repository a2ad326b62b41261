// The size classes of physics units, as the physics unit of a render unit
// reports them (IBRUPhysicUnit::GetSizeClass) and the collision detector
// reads them.
#pragma once
#include <cstdint>

// Size classes: one bit each.
enum : int32_t {
  kPhClassNone = 0,  // stepped, but never integrated
  kPhClassMissile = 1,
  kPhClassSmall = 2,
  kPhClassBarga = 4,
  kPhClassBig = 8,  // never stepped
  kPhClassPlayer = 16,
  kPhClassField = 32,  // never stepped
  kPhClassContainer = 64,
  kPhClassFieldNoCollision = 128,  // never stepped
};
