// Bursts: a one-shot cloud of particles thrown in random directions (hits,
// explosions, launches). A burst follows its position source and lives
// until its last particle is gone.
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "fx/FX_ParticleThrow.h"

class FXBurstClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXBurstClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Burst; }
  bool Attached() const override { return !notAttached_; }

  // Set-up from a description (burst group) or a burst configuration;
  // nothing with poor effects.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  void SetFromDescStruct2(IEngineObject* configuration) override;

  // Releases itself once its particles are gone, or at once when it never
  // threw any (no particles in its template, or not set up).
  void Tick(float ms) override;
  void RenderSelf() override;

  int32_t ParticleCount() const { return count_; }
  TBaseRenderUnit* ParticleTemplate() const { return particleTemplate_; }

 protected:
  friend class TBaseRenderUnit;
  FXBurstClass() = default;

 private:
  void AddParticles();
  // Moves to the source's position.
  void Place();
  // Step 4 of the set-up: position, particles, sounds.
  void Start(FXDescrStruct d);
  void DropSource();

  int32_t count_ = 0;
  FXParticleThrow throw_;
  TBaseRenderUnit* particleTemplate_ = nullptr;
  bool notAttached_ = false;
  // The helper of the engine root a burst that stays where it started follows.
  TBaseRenderUnit* anchor_ = nullptr;
  // The source was made by the burst (it goes with the burst) or handed in.
  bool ownSource_ = false;
};
