// The sample scene's effects, spawned from the templates of the script
// table fx once the scripts have built them: a smoke trail, a glow, a spark
// burst with its sound set off again and again, a sample ship's laser
// flashing on the station's shield, a hull mark on that ship again and again,
// and a pointer at the station turned towards the player's ship.
#pragma once
#include <string>

#include "render/RE_BaseRenderUnit.h"

class FXParticleClass;

class SampleEffectsUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleEffectsUnit)
  // Starts the lasting effects once their templates exist, and sets off the
  // burst as its interval comes round.
  void Tick(float ms) override;
  // The helper a sample effect sits on.
  TBaseRenderUnit* Point(const std::string& name);

  static constexpr float kBurstIntervalMs = 2500;
  static constexpr float kShotIntervalMs = 1500;
  static constexpr float kMarkIntervalMs = 7000;

 private:
  void Shoot(class TEngineClass* root);
  // A scorch mark on the top of the first sample ship's hull.
  void MarkHull(class TEngineClass* root);
  // Once: the pointer at the station's front dock, aimed at the player's ship.
  void PointAtPlayer(class TEngineClass* root);
  bool started_ = false, pointing_ = false;
  float gathered_ = 0, shotGathered_ = 0, markGathered_ = 0;
};

// The template of an fx entry: the one its handle fx[key].hex names, else
// the particle template built from the entry; null when fx has no such entry.
FXParticleClass* SampleParticleTemplate(const std::string& key);

// The loaded effect template of that name; null (and no report) when none.
TBaseRenderUnit* LoadedFXTemplate(const std::string& name);

// Adds the sample effects unit and its helpers under the root.
void AddSampleEffects(TBaseRenderUnit* root);
