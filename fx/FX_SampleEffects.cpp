#include "fx/FX_SampleEffects.h"

#include <cmath>

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "fx/FX_Particles.h"
#include "script/RE_LUA.h"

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

void SampleEmitterUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  if (!looked_) {
    // The scripts fill fx after the scene is built: look once they ran.
    if (!LuaMachine() || EvalLuaString("type(fx)") != "table") return;
    looked_ = true;
    templ_ = SampleParticleTemplate(emission_.key);
  }
  if (!templ_) return;
  gathered_ += ms;
  // A long frame spawns one round, not a flood.
  if (gathered_ >= emission_.intervalMs) {
    gathered_ = std::fmod(gathered_, emission_.intervalMs);
    Emit();
  }
}

void SampleEmitterUnit::Emit() {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  FXDescrStruct d;
  for (int i = 0; i < emission_.count; ++i) {
    d.particle.position = D3DXVECTOR3(unit(rng_), unit(rng_), unit(rng_)) * 0.5f;
    auto* p = static_cast<FXParticleClass*>(SpawnEffect(templ_, &d));
    if (!p) return;
    D3DXVECTOR3 dir(unit(rng_), unit(rng_), unit(rng_));
    if (D3DXVec3Length(&dir) < 1e-3f) dir = D3DXVECTOR3(0, 0, 1);
    D3DXVec3Normalize(&dir, &dir);
    p->SetVelocity(dir * emission_.speed + emission_.drift);
    p->SetFriction(emission_.friction);
    p->SetLifeTime(emission_.life * (0.75f + 0.25f * unit(rng_)));
    p->SetColor(emission_.color);
    p->SetEndColor(emission_.endColor);
    p->SetSizeFactor(emission_.sizeFactor);
  }
}

void AddSampleEffects(TBaseRenderUnit* root) {
  if (!root) return;
  const struct {
    const char* name;
    SampleEmission e;
    D3DXVECTOR3 at;
  } emitters[] = {
      {"sample_smoke", {"smoke_puff", 150, 1, 3.0f, 2.0f, 20, 3.5f, 0xA0B0B0B8, 0x00505058, {0, 0, 6}}, {0, 20, -6}},
      {"sample_sparks", {"spark", 600, 24, 1.5f, 18.0f, 60, 2.5f, 0xFFFFE080, 0x00FF3000, {0, 0, 0}}, {12, -20, 4}},
  };
  for (const auto& em : emitters) {
    auto* u = TBaseRenderUnit::Create<SampleEmitterUnit>(root);
    u->SetName(em.name);
    u->Setup(em.e);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, em.at.x, em.at.y, em.at.z);
    u->SetBaseMatrix(m);
    root->AddChild(u);
  }
}
