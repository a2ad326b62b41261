// The sample scene's gun: the ship's turret fires tracers at the station
// through the bullet effect, as the game's guns do.
#pragma once
#include "render/RE_BaseRenderUnit.h"

class SampleGunUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleGunUnit)
  static constexpr float kIntervalMs = 600;
  void Setup(TBaseRenderUnit* turret, TBaseRenderUnit* target) {
    turret_ = turret;
    target_ = target;
  }
  // Finds its tracer template once the scripts built the templates, then
  // fires one shot every interval.
  void Tick(float ms) override;
  TBaseRenderUnit* Tracer() const { return tracer_; }
  int Shots() const { return shots_; }

 private:
  TBaseRenderUnit *turret_ = nullptr, *target_ = nullptr, *tracer_ = nullptr;
  float gathered_ = 0;
  int shots_ = 0;
};

// Adds the gun when the scene has the ship's turret and the station.
void AddSampleGun(TBaseRenderUnit* root);
