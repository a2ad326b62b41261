// Lamps: small lights on a model (position lights, beacons, nozzle glows)
// drawn as one camera-facing particle of the template "fx_simple_lamp" whose
// colour and size the lamp drives: steady, pulsing, blinking or flickering.
// A lamp with a light range also lights its parent unit.
#pragma once
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"

class IDynamicTargetPosition;
class IFXParticle;
class ITextureNode;

inline constexpr char kLampTemplateName[] = "fx_simple_lamp";

class TLampClass : public TBaseRenderUnit, public IBRULampLight {
 public:
  VL_BRU_CLASS(TLampClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // Life: the phase runs at the frequency; the mode gives the intensity.
  void Tick(float ms) override;
  // Only blended passes; the lamp draws through its particle.
  bool IsSkippedInPass(uint16_t pass) override { return pass == BRU_PASS_OPAQUE; }
  void RenderSelf() override {}
  void RenderInList(uint16_t layer, uint16_t pass) override;

  // The particle that draws the lamp, spawned under it from "fx_simple_lamp";
  // without that template the lamp stays dark (nothing is reported).
  void CreateParticle();
  TBaseRenderUnit* Particle() const { return particle_; }

  // Modes (unit flags): ClearModes keeps STATIC.
  void ClearModes();
  void SetSinusMode();
  void SetBlinkMode();
  void SetStaticMode();
  void SetRandomMode(float amplitude);

  void SetFrequency(float hz) { frequency_ = hz; }
  void SetPhase(float radians) { phase_ = radians; }
  float GetPhase() const { return phase_; }
  void SetIntensity(float factor);
  void ApplyIntensity(float factor);
  void SetBaseIntensity(float factor);
  void ScaleIntensity(float factor) { SetIntensity(baseIntensity_ * factor); }
  void SetColor(uint32_t rgb) { color_ = rgb; }
  uint32_t GetColor() const { return color_; }
  void SetLightRange(float range) { lightRange_ = range; }
  void SetBaseSize(float size);
  void SetSize(float size);
  void ScaleSize(float factor) { SetSize(size_ * factor); }
  float GetBaseSize() const { return size_; }
  void SetTexture(const std::string& fileName);
  void SetParticleTexture(ITextureNode* texture);
  // Follows the unit (its origin) from now on.
  void SetDynamicPosition(TBaseRenderUnit* unit);

  // What the parent's lights read.
  float GetLightRange() override { return lightRange_; }
  float GetIntensity() override { return intensity_; }
  void GetLightColor(float rgba[4]) override;

 private:
  void RandomFlicker();
  // A particle effect unit as the lamp's particle; other units are left out.
  void SetParticle(TBaseRenderUnit* unit);

  float phase_ = 0, frequency_ = 1, intensity_ = 1;
  uint32_t color_ = 0xFFFFFF;
  float size_ = 10, baseIntensity_ = 1, randomAmplitude_ = 0.5f, lightRange_ = 0;
  // The particle unit and the same unit as the lamp drives it.
  TBaseRenderUnit* particle_ = nullptr;
  IFXParticle* look_ = nullptr;
  IDynamicTargetPosition* position_ = nullptr;
};

int32_t& LiveLampCount();

// A lamp under the unit at the position with the particle size; marked for
// release at once when the settings ask for poor effects ("poorfx" 1).
TLampClass* AddLamp(TBaseRenderUnit* unit, const std::string& name, const D3DXVECTOR3& position, float size);
