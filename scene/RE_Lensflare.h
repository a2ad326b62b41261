// Lens flares: a row of screen quads (elements) on the line from a sun's
// point on the screen through the viewport's centre, spreading as the sun
// leaves the view axis and fading in or out as the sun comes into view or
// is hidden by a planet or a ship. The elements come from the Lua table
// `fx` under the sun's light name (`fx.<light>.lens[n]`).
#pragma once
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"

class TRenderObject;
class TSunsClass;
class ITextureNode;
class LensClass;
struct BoundingSphereStruct;

class LensflareClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(LensflareClass)
  void Init(TBaseRenderUnit* parent) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  // Reads at most kMaxElements elements of fx.<light>.lens, sizes and colours
  // them, and stands at the sphere's centre.
  void Load(const BoundingSphereStruct& sphere, const std::string& lightName, DWORD color);
  LensClass* AddLens();
  void SetSun(TSunsClass* sun) { sun_ = sun; }
  TSunsClass* Sun() const { return sun_; }

  // Over all elements.
  void SetElementsPosition(const D3DXVECTOR3& screenPoint);
  void SetRelativeDelta2(float value);
  void SetOnlyBaseColor(DWORD color);
  void SetSize();
  void BeginFading(bool on);
  // A planet body or a ship between the camera and the flare.
  bool IsOccluded();
  void RenderSelf() override;

  static constexpr int kMaxElements = 100;

 private:
  int32_t ElementCount() const;
  LensClass* Element(int32_t i) const;
  // Reports an element that is not a lens part; false then.
  bool CheckElement(TBaseRenderUnit* unit, const char* operation);

  TSunsClass* sun_ = nullptr;
  float baseSize_ = 600.0f;
};

class LensClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(LensClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void SetPosition(const D3DXVECTOR3& point) override;
  void RenderSelf() override;
  void Tick(float ms) override;

  // The four pre-transformed corners, in strip order.
  void SetQuad(DWORD color, float top, float right, float bottom, float left);
  void BeginFading(bool on);
  void SetBaseColor(DWORD color);
  void SetRelativePos(float v) { relativePos_ = v; }
  void SetRelativeSize(float v) { relativeSize_ = v; }
  void SetSizeFromBase(float base) { size_ = base * relativeSize_; }
  void SetDelta(float v) { delta_ = v; }
  void SetTexture(const std::string& name);

  float Size() const { return size_; }
  float Fade() const { return fade_; }
  float Direction() const { return direction_; }
  const float* CurrentColor() const { return current_; }
  TRenderObject* Quad() const { return ro_; }

 private:
  float relativePos_ = 0, delta_ = 1.5f, relativeSize_ = 1;
  TRenderObject* ro_ = nullptr;
  ITextureNode* texture_ = nullptr;
  float base_[4] = {0, 0, 0, 0}, current_[4] = {1, 1, 1, 1};
  float direction_ = 1.0f, fadeTime_ = 0.3f, fade_ = 0, size_ = 600;
};
