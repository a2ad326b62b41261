/*
 * Keeps an ordered list of Direct3D point lights for a carrier, read back by index and copied
 * whole for another carrier.
 */
#include "render/RE_Light.h"

#include "render/RE_BaseRenderUnit.h"

// Each byte maps from 0..255 to 0..1: 0x80FF0000 gives red 1 and alpha about 0.5.
D3DCOLORVALUE ColorValueFromARGB(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
          ((argb >> 24) & 0xFF) / 255.0f};
}

LightClass::LightClass(TBaseRenderUnit* carrier) : ClamClass(carrier) {}

LightClass* LightClass::Init(TBaseRenderUnit* carrier) { return new LightClass(carrier); }

void LightClass::AddPointLight(const std::string&, const D3DVECTOR& position, uint32_t diffuse, uint32_t specular,
                               float att0, float att1) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_POINT;
  l.Position = position;
  l.Diffuse = ColorValueFromARGB(diffuse);
  l.Specular = ColorValueFromARGB(specular);
  // The range is practically unlimited, so the attenuation factors alone shape the falloff.
  l.Range = 1e9f;
  l.Attenuation0 = att0;
  l.Attenuation1 = att1;
  lights_.push_back(l);
}

bool LightClass::GetLight(int32_t index, D3DLIGHT9& out) const {
  // A bad index leaves out untouched.
  if (index < 0 || index >= Count()) return false;
  out = lights_[static_cast<size_t>(index)];
  return true;
}

LightClass* LightClass::CreateCopy(TBaseRenderUnit* carrier) const {
  LightClass* c = Init(carrier);
  c->lights_ = lights_;
  return c;
}
