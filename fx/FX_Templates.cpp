#include "fx/FX_Templates.h"

#include "core/LuaAdapter.h"
#include "fx/FX_Base.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Particles.h"
#include "script/RE_LUA.h"
#include "script/RE_LuaArgs.h"

std::vector<TBaseRenderUnit*>& NozzleJetTemplates() {
  static std::vector<TBaseRenderUnit*> list;
  return list;
}

namespace {

// The effect class a template entry of this type makes, besides the
// particles; nullptr for a type the engine does not know. Each further type
// joins with one line as its class is built: "burst", "sound", "laser",
// "shield", "glow", "sphere", "smoke_blend", "smoke_alpha", "defect", "mesh",
// "directed_mesh", "portal" (the portal reads its mesh and times instead of
// running CreateFromLua).
TBRUClass TemplateClassOf(const std::string& type) {
  if (type == "bullet") return &FXBulletClass::NewUnit;
  if (type == "nozzlejet") return &FXJetClass::NewUnit;
  return nullptr;
}

void AddNozzleJet(TBaseRenderUnit* unit) {
  auto& l = NozzleJetTemplates();
  for (TBaseRenderUnit*& t : l)
    if (t->GetName() == unit->GetName()) {
      t = unit;
      return;
    }
  l.push_back(unit);
}

}  // namespace

void ReloadFxTemplates() {
  const std::vector<std::string> keys = ReadGameTableKeys("fx");
  auto entry = [](const std::string& key) { return "fx[" + LuaQuote(key) + "]"; };
  // Particles first: other templates resolve them by name.
  for (const std::string& key : keys)
    if (EvalLuaString(entry(key) + ".type") == "particle") LoadParticleTemplate(key, kParticleNormal);
  for (const std::string& key : keys) {
    const std::string type = EvalLuaString(entry(key) + ".type");
    if (type == "particle_alpha") {
      LoadParticleTemplate(key, kParticleAlpha);
      continue;
    }
    TBRUClass cls = TemplateClassOf(type);
    if (!cls) continue;
    auto* unit = static_cast<FXBaseClass*>(cls(nullptr));
    try {
      unit->CreateFromLua(EvalLuaString(entry(key) + ".id"));
    } catch (...) {
      unit->Release();
      throw;
    }
    RegisterFXTemplate(unit);
    if (type == "nozzlejet") AddNozzleJet(unit);
  }
}

namespace {
int engine_ReloadFx(lua_State*) {
  ReloadFxTemplates();
  return 0;
}
}  // namespace

EngineFunctionGroup FXFunctions() {
  static const EngineFunction functions[] = {{"engine_ReloadFx", LuaEntry<engine_ReloadFx>}};
  return functions;
}
