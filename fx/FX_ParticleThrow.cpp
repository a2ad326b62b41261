/*
 * Reads the throw settings of an fx entry once and applies them to each particle, drawing speed,
 * life and size separately from their ranges.
 */
#include "fx/FX_ParticleThrow.h"

#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Random.h"
#include "core/LuaEval.h"

void FXParticleThrow::Read(const std::string& name, const std::string& context) {
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  // The key is added to the context, so a report names the value that failed.
  auto number = [&](const char* key) { return ads2f(value(key), context + key); };
  vmax = number("vmax");
  vmin = number("vmin");
  sizeMax = number("MaxSize");
  sizeMin = number("MinSize");
  lifeMax = number("MaxLifeTime");
  lifeMin = number("MinLifeTime");
  particleName = value("particleID");
  color = static_cast<uint32_t>(ads2i("$" + value("color"), context + "color"));
  const std::string c2 = value("color2");
  color2 = c2.empty() ? color : static_cast<uint32_t>(ads2i("$" + c2, context + "color2"));
  friction = number("friction");
}

// The direction is multiplied as given, so it must have unit length: a length of 2 with a drawn
// speed of 5 would give 10.
void FXParticleThrow::Apply(FXParticleClass* p, const D3DXVECTOR3& direction) const {
  p->SetVelocity(direction * fxrandom::Between(vmin, vmax));
  p->SetColor(color);
  p->SetEndColor(color2);
  p->SetLifeTime(fxrandom::Between(lifeMin, lifeMax));
  p->SetSizeFactor(fxrandom::Between(sizeMin, sizeMax));
  p->SetFriction(friction);
}
