#include "fx/FX_SampleEffects.h"

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Spawn.h"
#include "render/RE_TEngine.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_Ship.h"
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

TBaseRenderUnit* LoadedFXTemplate(const std::string& name) {
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && t->GetName() == name) return t;
  return nullptr;
}

namespace {

// Where the sample effects sit, in the root's frame.
const struct {
  const char* name;
  D3DXVECTOR3 at;
} kPoints[] = {{"smoke_point", {0, 20, -6}}, {"burst_point", {12, -20, 4}}, {"glow_point", {0, -8, 18}}};

}  // namespace

TBaseRenderUnit* SampleEffectsUnit::Point(const std::string& name) {
  TBaseRenderUnit* h = nullptr;
  return GetHelper(name, h) ? h : nullptr;
}

void SampleEffectsUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  TEngineClass* root = EngineRoot();
  if (!root) return;
  if (!started_) {
    // The scripts build the templates after the scene: wait for them.
    TBaseRenderUnit* smoke = LoadedFXTemplate("sample_smoke_trail");
    TBaseRenderUnit* glow = LoadedFXTemplate("sample_glow");
    if (!smoke || !glow) return;
    started_ = true;
    FXDescrStruct d;
    d.smoke.target = Point("smoke_point");
    if (d.smoke.target) root->SpawnEffect(smoke, &d);
    FXDescrStruct g;
    g.glow.target = Point("glow_point");
    if (g.glow.target) root->SpawnEffect(glow, &g);
    gathered_ = kBurstIntervalMs;
    markGathered_ = kMarkIntervalMs;
  }
  gathered_ += ms;
  shotGathered_ += ms;
  markGathered_ += ms;
  if (!pointing_) PointAtPlayer(root);
  if (markGathered_ >= kMarkIntervalMs) {
    markGathered_ = 0;
    MarkHull(root);
  }
  if (shotGathered_ >= kShotIntervalMs) {
    shotGathered_ = 0;
    Shoot(root);
  }
  if (gathered_ < kBurstIntervalMs) return;
  gathered_ = 0;
  if (TBaseRenderUnit* burst = LoadedFXTemplate("sample_spark_burst")) {
    FXDescrStruct d;
    d.burst.target = Point("burst_point");
    if (d.burst.target) root->SpawnEffect(burst, &d);
  }
}

void SampleEffectsUnit::Shoot(TEngineClass* root) {
  // The first sample ship fires at the station; the beam flashes on its shield.
  TBaseRenderUnit *ship = nullptr, *station = nullptr;
  TBaseRenderUnit* laser = LoadedFXTemplate("sample_laser");
  if (!laser || !root->FindBRUByName("ship_a", ship) || !root->FindBRUByName("station", station)) return;
  if (!dynamic_cast<ShipClass*>(ship) || !dynamic_cast<ShipClass*>(station)) return;
  FXDescrStruct d;
  d.laser.startUnit = ship;
  d.laser.endUnit = station;
  TBaseRenderUnit* beam = root->SpawnEffect(laser, &d);
  TBaseRenderUnit* flash = LoadedFXTemplate("sample_shield_flash");
  if (!beam || !flash) return;
  FXDescrStruct s;
  s.shield.ship = station;
  s.shield.spawner = beam;
  station->SpawnEffect(flash, &s);
}

void SampleEffectsUnit::MarkHull(TEngineClass* root) {
  TBaseRenderUnit* ship = nullptr;
  TBaseRenderUnit* mark = LoadedFXTemplate("sample_hull_mark");
  if (!mark || !root->FindBRUByName("ship_a", ship) || !dynamic_cast<ShipClass*>(ship)) return;
  // The hull's top just behind the cockpit, facing up.
  auto* hit = new CollisionInformatorClass(ship, ship);
  hit->SetPoint(D3DXVECTOR3(0, 0.5f, 0.85f));
  hit->SetNormal(D3DXVECTOR3(0, 0, 1));
  FXConfigDefectClass* config = FXConfigurator().CreateDefectConfig();
  config->SetData(ship, hit, 1.0f);
  if (TBaseRenderUnit* made = mark->SpawnEffect2(config)) WriteLog("Sample hull mark " + made->GetHexID() + " on ship_a");
  // The mark took its place from it.
  hit->Release();
}

void SampleEffectsUnit::PointAtPlayer(TEngineClass* root) {
  TBaseRenderUnit *station = nullptr, *player = nullptr;
  TBaseRenderUnit* pointer = LoadedFXTemplate("sample_pointer");
  if (!pointer || !root->FindBRUByName("station", station) || !root->FindBRUByName("pship", player)) return;
  pointing_ = true;
  // Any destination turns it to the player's ship (before the player takes
  // "pship" as its ship, that unit itself).
  FXDescrStruct d;
  d.mesh.target = station;
  d.mesh.helper = "dock_front";
  d.mesh.destination = player;
  if (TBaseRenderUnit* made = root->SpawnEffect(pointer, &d))
    WriteLog("Sample pointer " + made->GetHexID() + " at the station, aimed at the player's ship");
}

void AddSampleEffects(TBaseRenderUnit* root) {
  if (!root) return;
  auto* u = TBaseRenderUnit::Create<SampleEffectsUnit>(root);
  u->SetName("sample_effects");
  for (const auto& p : kPoints) u->AddHelper(p.name, p.at);
  root->AddChild(u);
}
