// Shield flashes: where a beam or a bullet meets a ship's energy shield,
// animated model parts ("fx1", "fx2", ...) are oriented on the shield
// ellipsoid, a glow sits at the flash and an intensity curve runs over the
// animation. The flash lives while it has animated parts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Glow.h"

// What met the shield: the line through it (a beam's two ends). Lasers
// answer it; a bullet gives its position less its velocity and its position.
class IShieldCrossing {
 public:
  virtual bool GetCrossLine(D3DXVECTOR3& start, D3DXVECTOR3& end) = 0;

 protected:
  ~IShieldCrossing() = default;
};

// One key of the intensity curve.
struct ShieldIntensityKey {
  float percents = 0, intensity = 0;
};
using ShieldIntensityCurve = std::vector<ShieldIntensityKey>;

class FXShieldClass : public FXBaseClass, public IColorInterface {
 public:
  VL_BRU_CLASS(FXShieldClass)
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // The model's "fx<i>" parts, the glow name and the intensity curve.
  void CreateFromLua(const std::string& name) override;
  void ResolveTemplates() override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Shield; }
  // On the ship's shield where the spawner's line crosses it.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // Orients the flash on the ship's ellipsoid at the line's entry point.
  void CalcMatrixFromCrossLine(TBaseRenderUnit* ship, const D3DXVECTOR3& start, const D3DXVECTOR3& end);

  void Tick(float ms) override;
  void RenderSelf() override;

  // The curve at the phase (0..1) of an animation; 0 outside the keys.
  static float IntensityAt(const ShieldIntensityCurve& curve, float phase);

  // IColorInterface: only the intensity is read.
  D3DCOLORVALUE GetColor() override;
  uint32_t GetColorDWORD() override;
  void SetColor(const D3DCOLORVALUE&) override;
  float GetIntensity() override { return intensity_; }
  void SetIntensity(float) override;

  const ShieldIntensityCurve* Curve() const { return curve_.get(); }
  TBaseRenderUnit* GlowTemplate() const { return glowTemplate_; }
  const D3DXVECTOR3& HitPoint() const { return hit_; }

 protected:
  friend class TBaseRenderUnit;
  FXShieldClass() = default;

 private:
  D3DXVECTOR3 hit_{0, 0, 0};
  std::shared_ptr<ShieldIntensityCurve> curve_;
  std::string glowName_;
  TBaseRenderUnit* glowTemplate_ = nullptr;
  float intensity_ = 0;
};
