// What the scene units read of a physics unit's motion: velocity, banked
// orientation and size class. The physics unit held by a render unit
// (TBaseRenderUnit::GetBPU) implements it next to IBRUPhysicUnit; a physics
// unit without it counts as standing still.
#pragma once
#include <cstdint>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class IBRUPhysicUnit;
class TBaseRenderUnit;

class IBPUMotion {
 public:
  // Velocity in world units per second, its unit direction and its length;
  // a null output is skipped.
  virtual void GetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed) = 0;
  // The axes of the banked orientation; the third is forward. Null outputs are skipped.
  virtual void GetBasis(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) = 0;
  // The velocity vector object, handed on unchanged; may be null.
  virtual IEngineObject* GetVelocityVector() = 0;
  // 1 missile, 2 small, 4 barga, 8 big, 16 player, 32 field, 64 container, 128 field_nsc.
  virtual uint32_t GetSizeClass() = 0;

 protected:
  ~IBPUMotion() = default;
};

constexpr uint32_t kSizeClassFieldNSC = 128;

// The motion view of a unit's physics unit; null without one.
IBPUMotion* BPUMotionOf(const TBaseRenderUnit* unit);
