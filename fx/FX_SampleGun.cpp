#include "fx/FX_SampleGun.h"

#include "core/Handles.h"
#include "fx/FX_Base.h"
#include "fx/FX_Bullet.h"
#include "script/RE_LUA.h"

namespace {

// The registered template of that name, or null (no report).
TBaseRenderUnit* Registered(const std::string& name) {
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && t->GetName() == name) return t;
  return nullptr;
}

}  // namespace

void SampleGunUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  if (!tracer_) {
    // The tracer that bursts where it strikes needs the hit burst's template;
    // without it the plain tracer flies.
    tracer_ = Registered(Registered("gun_hit") ? "gun_tracer" : "gun_tracer_plain");
    if (!tracer_) return;
  }
  gathered_ += ms;
  if (gathered_ < kIntervalMs) return;
  // A long frame fires one shot, not a volley.
  gathered_ = 0;
  if (turret_ && target_ && FireBullet(tracer_, turret_, "", target_)) ++shots_;
}

void AddSampleGun(TBaseRenderUnit* root) {
  if (!root) return;
  TBaseRenderUnit *turret = nullptr, *station = root->FindChildBRU("station");
  if (TBaseRenderUnit* ship = root->FindChildBRU("ship")) turret = ship->FindChildBRU("ship_turret");
  if (!turret || !station) return;
  auto* gun = TBaseRenderUnit::Create<SampleGunUnit>(root);
  gun->SetName("sample_gun");
  gun->Setup(turret, station);
  root->AddChild(gun);
}
