// Target operations of a unit: an aim helper "targetH_<id>" on the unit,
// placed where a shooter has to aim to hit the unit while it moves.
#pragma once
#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

class TargetOpsClass : public TEngineObject {
 public:
  // Adds the aim helper at the unit's origin.
  explicit TargetOpsClass(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "TargetOpsClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

  // The unit's position, led by its velocity x distance / 3000 when it moves at 1 or more.
  D3DXVECTOR3 LeadPoint(const TBaseRenderUnit* shooter) const;
  // The aim helper placed at the lead point.
  TBaseRenderUnit* GetAimTransform(const TBaseRenderUnit* shooter);
  // The same for the screen; for the player's ship ("playership1") moved by
  // the camera's offset from the ship.
  TBaseRenderUnit* GetAimScreenOps(const TBaseRenderUnit* shooter);
  TBaseRenderUnit* AimHelper() const { return helper_; }

 private:
  TBaseRenderUnit* unit_;
  TBaseRenderUnit* helper_ = nullptr;
};
