// The lights a render unit carries: point-light records bound to the unit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/RE_Clam.h"
#include "platform/d3d9types.h"

class TBaseRenderUnit;

// The ARGB colour as four singles (each byte / 255).
D3DCOLORVALUE ColorValueFromARGB(uint32_t argb);

class LightClass : public ClamClass {
 public:
  static LightClass* Init(TBaseRenderUnit* carrier);
  const char* ClassName() const override { return "LightClass"; }

  // The name is not kept.
  void AddPointLight(const std::string& name, const D3DVECTOR& position, uint32_t diffuse, uint32_t specular,
                     float att0, float att1);
  bool GetLight(int32_t index, D3DLIGHT9& out) const;
  int32_t Count() const { return static_cast<int32_t>(lights_.size()); }
  LightClass* CreateCopy(TBaseRenderUnit* carrier) const;

 private:
  explicit LightClass(TBaseRenderUnit* carrier);
  std::vector<D3DLIGHT9> lights_;
};
