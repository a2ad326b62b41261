// Sphere effects: a coloured translucent sphere model at its parent's
// origin (the bounding-sphere display uses them).
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class FXSphereClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXSphereClass)
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // The model's object "base" as its render object; radius, colour, opacity.
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Sphere; }
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // Ambient colour by the opacity and a uniform scale by the radius.
  void UpdateBaseParams();
  void RenderSelf() override;
  // It sits at its parent's origin and does not age.
  void SetPosition(const D3DXVECTOR3&) override {}
  void Tick(float) override {}

  float Radius() const { return radius_; }
  uint32_t Color() const { return color_; }
  float Opacity() const { return opacity_; }

 protected:
  friend class TBaseRenderUnit;
  FXSphereClass() = default;

 private:
  float opacity_ = 0.5f;
  uint32_t color_ = 0x808080;
  float radius_ = 100;
};
