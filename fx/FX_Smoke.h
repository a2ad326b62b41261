// Smoke trails: a continuous particle emitter driven by the global updater
// in fixed 20 ms steps (types "smoke_blend" and "smoke_alpha"). Asked to go,
// a smoke stops emitting and goes once its last particle is gone.
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "fx/FX_ParticleThrow.h"

class FXSmokeClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXSmokeClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // Reads the keys; a frequency of 0 or less is refused.
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Smoke; }
  // Follows the smoke group's target helper or carrier and joins the updater.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  bool DiscardBRU() override;

  // One fixed step: emits when the timer runs out.
  void _Tick(float ms) override;
  // Only stops the emission.
  void MarkForRelease() override;
  void RenderSelf() override;

  // The render mode handed to the particles (3 blend, 4 alpha).
  void SetRenderMode(int32_t mode) { mode_ = mode; }
  int32_t RenderMode() const { return mode_; }
  bool Stopped() const { return stopped_; }
  float Interval() const { return interval_; }

 protected:
  friend class TBaseRenderUnit;
  FXSmokeClass() = default;

 private:
  void AddParticle(const D3DXVECTOR3& direction);
  void DropSource();

  int32_t mode_ = 3;
  bool stopped_ = false;
  FXParticleThrow throw_;
  TBaseRenderUnit* particleTemplate_ = nullptr;
  float timer_ = 0, interval_ = 0;
  bool ownSource_ = false;
};
