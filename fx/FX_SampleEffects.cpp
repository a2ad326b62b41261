#include "fx/FX_SampleEffects.h"

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "core/LuaEval.h"

FXParticleClass* SampleParticleTemplate(const std::string& key) {
  const std::string entry = "fx[" + LuaQuote(key) + "]";
  if (EvalLuaString("type(fx) == 'table' and type(" + entry + ") == 'table' and 'entry' or ''") != "entry")
    return nullptr;
  TEngineObject* named = nullptr;
  uint32_t h = 0;
  if (ParseHandleText(EvalLuaString(entry + ".hex"), h)) named = HandleRegistry().Resolve(h);
  if (IsFXTemplate(named))
    if (auto* p = dynamic_cast<FXParticleClass*>(named)) return p;
  const std::string type = EvalLuaString(entry + ".type");
  if (type == "particle") return LoadParticleTemplate(key, kParticleNormal);
  if (type == "particle_alpha") return LoadParticleTemplate(key, kParticleAlpha);
  return nullptr;
}
