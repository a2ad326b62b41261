// The place on a ship where a turret or a gun is mounted: a unit at a model
// object's matrix that draws nothing; what is mounted hangs under it.
#pragma once
#include "render/RE_BaseRenderUnit.h"

class TurretSlotClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TurretSlotClass)
  void Init(TBaseRenderUnit* parent) override {
    TBaseRenderUnit::Init(parent);
    _Include(BRU_MOUNTED);
    _Include2(BRUO_TRANSFORMSPHERES);
  }
};
