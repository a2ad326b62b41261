// The sample scene's effects: emitters that spawn particles from the
// particle templates of the script table fx ("smoke_puff" rising from the
// ship, "spark" showers beside it), as bursts and smoke trails will.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "render/RE_BaseRenderUnit.h"

class FXParticleClass;

// One kind of particle spawned every interval at the emitter's place.
struct SampleEmission {
  std::string key;
  float intervalMs = 100;
  int count = 1;
  float life = 1, speed = 1, friction = 0, sizeFactor = 1;
  uint32_t color = 0xFFFFFFFF, endColor = 0;
  // Added to every velocity (smoke rises).
  D3DXVECTOR3 drift{0, 0, 0};
};

class SampleEmitterUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleEmitterUnit)
  void Setup(const SampleEmission& e) { emission_ = e; }
  // Finds its template on the first ticks after the scripts filled fx, then
  // spawns its particles as its interval comes round.
  void Tick(float ms) override;
  FXParticleClass* Template() const { return templ_; }

 private:
  void Emit();
  SampleEmission emission_;
  FXParticleClass* templ_ = nullptr;
  bool looked_ = false;
  float gathered_ = 0;
  std::minstd_rand rng_{7};
};

// The template of an fx entry: the one its handle fx[key].hex names, else
// the particle template built from the entry; null when fx has no such entry.
FXParticleClass* SampleParticleTemplate(const std::string& key);

// Adds the sample emitters under the root.
void AddSampleEffects(TBaseRenderUnit* root);
