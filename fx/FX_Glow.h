// Glows: a lamp sprite that follows a point and can take its intensity from
// a shield flash.
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class TLampClass;

// {D4C4E484-D6A4-4A1D-95F4-AE49D5A133ED}
constexpr TGUID IID_IColorInterface = {0xD4C4E484, 0xD6A4, 0x4A1D, {0x95, 0xF4, 0xAE, 0x49, 0xD5, 0xA1, 0x33, 0xED}};

// A colour and an intensity an effect gives to another (the shield flash
// gives its intensity to its glow).
class IColorInterface : public virtual IEngineObject {
 public:
  virtual D3DCOLORVALUE GetColor() = 0;
  virtual uint32_t GetColorDWORD() = 0;
  virtual void SetColor(const D3DCOLORVALUE& c) = 0;
  virtual float GetIntensity() = 0;
  virtual void SetIntensity(float v) = 0;

 protected:
  ~IColorInterface() = default;
};

class FXGlowClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXGlowClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // Adds the lamp "glowlamp" with the entry's size, colour and texture.
  void CreateFromLua(const std::string& name) override;
  // Follows the glow group's target; the shield gives the intensity.
  void SetFromDescStruct(const FXDescrStruct* d) override;

  void PreRender() override;
  void RenderSelf() override;
  void Tick(float) override {}
  void RenderEnd() override {}

  TLampClass* Lamp() const { return lamp_; }
  IColorInterface* Shield() const { return shield_; }

 protected:
  friend class TBaseRenderUnit;
  FXGlowClass() = default;

 private:
  void DropShield();
  void DropSource();
  TLampClass* lamp_ = nullptr;
  uint32_t color_ = 0xFFFFFFFF;
  IColorInterface* shield_ = nullptr;
};
