// The sample scene's animated model: a radar mast whose dish turns by the
// key frames of its animation file, loaded by its key in the script table
// mesh once the scripts have filled it.
#pragma once
#include "render/RE_BaseRenderUnit.h"

class AnimatedObjClass;

class SampleRadarUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleRadarUnit)
  // Builds the mast and the dish on the first tick that finds mesh.radar.
  void Tick(float ms) override;
  AnimatedObjClass* Dish() const { return dish_; }

 private:
  bool looked_ = false;
  AnimatedObjClass* dish_ = nullptr;
};

// Adds the radar at its place under the root.
void AddSampleAnimation(TBaseRenderUnit* root);
