/*
 * Builds effect templates from the script table fx and keeps a separate list of the nozzle jets
 * among them. ReloadFxTemplates walks the table twice, first for plain particles and then for the
 * other types. Particles and portals have loaders of their own; the rest are created through the
 * class table, filled by CreateFromLua and then registered. Scripts start a reload through
 * engine_ReloadFx.
 */
#include "fx/FX_Templates.h"

#include <cmath>
#include <cstdlib>

#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "fx/FX_Base.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Defect.h"
#include "fx/FX_Glow.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Mesh.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Portal.h"
#include "fx/FX_Shield.h"
#include "fx/FX_Smoke.h"
#include "fx/FX_Sphere.h"
#include "fx/FX_Sound.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"

// The list is made on first use and handed out by reference, so a caller sees later reloads and
// can also change it.
std::vector<TBaseRenderUnit*>& NozzleJetTemplates() {
  static std::vector<TBaseRenderUnit*> list;
  return list;
}

TBaseRenderUnit* FindNozzleJet(const std::string& name) {
  const std::vector<TBaseRenderUnit*>& list = NozzleJetTemplates();
  for (TBaseRenderUnit* t : list)
    if (t && t->GetName() == name) return t;
  // Ships built before the scripts load their effects wait for them quietly.
  if (list.empty()) return nullptr;
  // A mesh entry names its jet once per nozzle of every ship: the name is
  // reported once, and the ships fly on without that jet.
  TBaseRenderUnit::ReportUnregisteredFxOnce(name);
  return nullptr;
}

namespace {

// A time as a percentage of the portal's length: strict decimal text with
// "." as the separator; anything else keeps the default time.
bool PortalPercent(const std::string& text, float& out) {
  // strtod stops at the first character it can't use, so "30%" leaves end on "%" and is refused,
  // while "30" ends on the terminator. It also accepts "inf" and "nan", hence the finite test. On
  // refusal out keeps the caller's value.
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end != '\0' || !std::isfinite(v)) return false;
  out = static_cast<float>(v);
  return true;
}

void LoadPortalTemplate(const std::string& key) {
  const std::string entry = "fx[" + LuaQuote(key) + "]";
  auto* portal = static_cast<FXPortalClass*>(TemplateClassOf("portal")(nullptr));
  // The portal is not registered yet, so a script or mesh error must release it here before
  // passing on.
  try {
    portal->LoadFromMesh(EvalLuaString(entry + ".mesh"), EvalLuaString(entry + ".id"));
  } catch (...) {
    portal->Release();
    throw;
  }
  float t1 = 30, t2 = 70;
  const std::string t1Text = EvalLuaString(entry + ".t1"), t2Text = EvalLuaString(entry + ".t2");
  if (!PortalPercent(t1Text, t1) || !PortalPercent(t2Text, t2))
    WriteLog("ReloadFxTemplates: fx[\"" + key + "\"]: t1/t2 not numbers (" + t1Text + ", " + t2Text +
             "): default times");
  // Percentages become times on the portal's own scale: with a length of 20, t1 = 30 gives 30 * 20
  // * 0.01 = 6. The mesh must be loaded before this, as Length is read from the portal.
  portal->SetTimes(t1 * portal->Length() * 0.01f, t2 * portal->Length() * 0.01f);
  RegisterFXTemplate(portal);
}

// A jet of the same name is replaced in its old place, so a reload keeps the order and adds no
// second entry. The list holds plain pointers and releases nothing.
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

// Both smoke types share one class; ReloadFxTemplates tells them apart afterwards by the render
// mode. LoadPortalTemplate takes its class from here too, so the "portal" row must stay although
// the main loop handles portals apart.
TBRUClass TemplateClassOf(const std::string& type) {
  static const struct {
    const char* type;
    TBRUClass cls;
  } kClasses[] = {{"burst", &FXBurstClass::NewUnit},
                  {"sound", &FXSoundClass::NewUnit},
                  {"nozzlejet", &FXJetClass::NewUnit},
                  {"bullet", &FXBulletClass::NewUnit},
                  {"laser", &FXLaserClass::NewUnit},
                  {"shield", &FXShieldClass::NewUnit},
                  {"glow", &FXGlowClass::NewUnit},
                  {"sphere", &FXSphereClass::NewUnit},
                  {"smoke_blend", &FXSmokeClass::NewUnit},
                  {"smoke_alpha", &FXSmokeClass::NewUnit},
                  {"defect", &FXDefectClass::NewUnit},
                  {"mesh", &FXMeshClass::NewUnit},
                  {"directed_mesh", &FXDirectedMeshClass::NewUnit},
                  {"portal", &FXPortalClass::NewUnit}};
  for (const auto& c : kClasses)
    if (type == c.type) return c.cls;
  return nullptr;
}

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
    if (type == "portal") {
      LoadPortalTemplate(key);
      continue;
    }
    TBRUClass cls = TemplateClassOf(type);
    // Entries of type "particle", already loaded by the first pass, have no class and leave here,
    // as do unknown types.
    if (!cls) continue;
    auto* unit = static_cast<FXBaseClass*>(cls(nullptr));
    if (auto* smoke = dynamic_cast<FXSmokeClass*>(unit))
      smoke->SetRenderMode(type == "smoke_alpha" ? kParticleAlpha : kParticleBlend);
    // A failing entry releases its unregistered unit and ends the reload: later keys are not
    // loaded, while templates registered before it stay.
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
