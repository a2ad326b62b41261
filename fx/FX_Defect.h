// Hull marks: a sprite lying on a unit's surface at a collision point, fading
// in over its spawn delay and out over its life.
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "render/RE_SpritesRenderer.h"

class FXDefectClass : public FXBaseClass, public ISpriteRender {
 public:
  VL_BRU_CLASS(FXDefectClass)
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  // From a defect configuration: the collision point and normal.
  void SetFromDescStruct2(IEngineObject* configuration) override;
  void Tick(float ms) override;
  // Lies where it was placed on its parent and moves on with it; the
  // sprite's matrix is the world matrix with unit axes.
  void SmartTransform(const D3DXMATRIX* parentMatrix) override;
  bool IsSkippedInPass(uint16_t pass) override { return pass == BRU_PASS_OPAQUE; }
  void RenderSelf() override {}
  // Hands itself to the root's sprite renderer.
  void RenderInList(uint16_t layer, uint16_t pass) override;

  // What the sprite renderer reads: the sprite lies on the hull.
  float GetSize() override { return size_; }
  ITextureNode* GetTexture() override { return FXBaseClass::GetTexture(); }
  using TBaseRenderUnit::GetPosition;
  D3DXVECTOR3 GetPosition() override { return {WorldMatrix()._41, WorldMatrix()._42, WorldMatrix()._43}; }
  D3DCOLOR GetColor() override { return color_; }
  const D3DXMATRIX& GetMatrix() override { return orientation_; }
  void SetDistance(float d) override { distance_ = d; }
  float GetDistance() override { return distance_; }
  int32_t GetRenderMode() override { return mode_; }

  float RemainingLife() const { return remaining_; }

 protected:
  friend class TBaseRenderUnit;
  FXDefectClass() = default;

 private:
  uint32_t start_ = 0xFFFFFFFF, color_ = 0xFFFFFFFF, end_ = 0xFFFFFFFF;
  float size_ = 1;
  float total_ = 1, remaining_ = 1;
  float delayRemaining_ = 0, delay_ = 0;
  int32_t mode_ = 4;
  std::string textureName_;
  D3DXMATRIX orientation_;
  float distance_ = 0;
};
