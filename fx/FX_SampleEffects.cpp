#include "fx/FX_SampleEffects.h"

#include <algorithm>
#include <utility>
#include <vector>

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

FXParticleClass* EngineParticleTemplate(const std::string& key) {
  static std::vector<std::pair<std::string, uint32_t>> kept;
  auto at = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == key; });
  if (at == kept.end()) at = kept.insert(kept.end(), {key, 0});
  if (auto* p = dynamic_cast<FXParticleClass*>(HandleRegistry().Resolve(at->second)))
    if (IsFXTemplate(p)) return p;
  FXParticleClass* found = nullptr;
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && t->GetName() == key) found = dynamic_cast<FXParticleClass*>(t);
  // Templates of the script table fx are built on first use.
  if (!found) found = SampleParticleTemplate(key);
  at->second = found ? HandleRegistry().HandleOf(found) : 0;
  // A game without the template goes on without the glow, told once. Units
  // built before the scripts load their effects wait for them quietly.
  if (!found && !FXTemplates().empty()) TBaseRenderUnit::ReportUnregisteredFxOnce(key);
  return found;
}
