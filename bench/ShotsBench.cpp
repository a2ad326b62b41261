// Shots of 20 ships at one target through the guns' own shot (onShotFunc):
// from the shot to the bullet's hit and its return, pooled (the game's
// pools, warm) against the same shots with every bullet and damage node made
// fresh when the shot takes it and freed after its hit (pools that make
// their objects on hand-out, dropped after each batch). Through the pair
// harness: both sides must deal the target the same damage (its gauges,
// set full before each volley); "engine_x" is pooled / fresh (the pooled
// shot should cost at most half), and once the pools are warm the pooled
// shot takes nothing from the heap ("allocs_per_shot").
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchPair.h"
#include "game/ge_bullet.h"
#include "game/ge_damage.h"
#include "game/ge_gameobject.h"
#include "game/ge_gameroot.h"
#include "game/ge_guns.h"
#include "game/ge_items.h"
#include "game/ge_lists.h"
#include "game/ge_pools.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/CountingNew.h"

namespace {

constexpr int kShips = 20, kShots = 1000, kBatch = 50;

TGameObject* Ship(const std::string& name) {
  auto* s = new TGameObject(name, GameGlobals().obj);
  s->onCreated->Deactivate();
  s->SOClass->setValue(TGameObject::kShip);
  for (const char* g : {"shield", "armor", "durability", "defencefactor", "damagefactor", "temperature"}) {
    s->Gauge(g)->max->setValue(1e9f);
    s->Gauge(g)->cur->setValue(100);
  }
  return s;
}

struct ShotsWorld {
  ShotsWorld() {
    CreateGameRoot();
    CreateGameLists();
    ObjManagers() = &pools;
    target = Ship("target");
    target->indestructable->setValue(1);
    target->SetBRUHex(Unit());
    for (int i = 0; i < kShips; ++i) {
      TGameObject* ship = Ship("ship" + std::to_string(i));
      auto* item = new TGameItem("gun" + std::to_string(i), SystemNode("items"));
      item->onCreated->Deactivate();
      item->parentShip->setValue(ship);
      item->SetBRUHex(Unit());
      auto* gun = new TGameObjectGunEffect("gun", item->effects);
      gun->onCreated->Deactivate();
      auto* shot = new TGameObjectShotEffect("shot", gun->shots);
      shot->onCreated->Deactivate();
      shot->bulletType->setValue("TGameObjectBullet");
      shot->mainFxLink->setValue(7);
      auto* dmg = new TDamageEffect("dmg", shot->shotEffects);
      dmg->onCreated->Deactivate();
      dmg->damage->setValue(10);
      dmg->shieldDamage->setValue(10);
      gun->curHex->setValue(item->GetBRUHex());
      gun->curTarget->setValue(target);
      guns.push_back(gun);
    }
  }
  ~ShotsWorld() {
    Settle();
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    ObjManagers() = nullptr;
    for (TBaseRenderUnit* u : units) u->Free();
  }
  TBaseRenderUnit* Unit() {
    units.push_back(TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr));
    return units.back();
  }
  // The bullets of the batch strike the target and go back to their pool.
  void HitWaiting() {
    waiting.clear();
    waiting.reserve(kBatch);
    for (TBaseGameObject* c : *GameGlobals().ticked->Children()) {
      auto* tick = dynamic_cast<TGameEvent*>(c);
      auto* b = tick && tick->IsActive() ? dynamic_cast<TGameObjectBullet*>(tick->GetEventObject()) : nullptr;
      if (b && !b->IsDeleted()) waiting.push_back(b);
    }
    for (TGameObjectBullet* b : waiting) b->onCollisionFunc(b, target);
    Settle();
  }
  // One volley of 1000 shots in batches of 50, each batch between begin and end.
  template <class Begin, class End>
  void Volley(Begin begin, End end) {
    for (int i = 0; i < kShots; i += kBatch) {
      begin();
      for (int k = 0; k < kBatch; ++k) guns[(i + k) % kShips]->onShotFunc(nullptr, nullptr);
      HitWaiting();
      end();
    }
  }
  void Settle() {
    for (auto* l : {GameGlobals().deleted, GameGlobals().packed}) l->Tick(0);
  }
  TObjManagersManager pools;
  TGameObject* target = nullptr;
  std::vector<TGameObjectGunEffect*> guns;
  std::vector<TBaseRenderUnit*> units;
  std::vector<TGameObjectBullet*> waiting;
};

// The target's gauges full again; the damage they took since, in hundredths.
constexpr const char* kGauges[] = {"shield", "armor", "durability"};
constexpr float kFull = 1e7f;
void FillTarget(TGameObject* target) {
  for (const char* g : kGauges) target->Gauge(g)->cur->setValue(kFull);
}
vlbench::Proof DamageTaken(TGameObject* target) {
  double taken = 0;
  for (const char* g : kGauges) taken += kFull - target->Gauge(g)->cur->Value();
  return vlbench::Proof(std::llround(taken * 100));
}

void BM_PooledShots1000(benchmark::State& state) {
  ShotsWorld w;
  // The target takes the damage: its gauges hold far more than a volley deals.
  w.target->indestructable->setValue(0);
  for (const char* g : kGauges) w.target->Gauge(g)->max->setValue(kFull);
  int64_t allocations = 0, volleys = 0;
  // The game's pools.
  auto pooled = [&] {
    ObjManagers() = &w.pools;
    const int64_t before = vltest::HeapAllocations();
    w.Volley([] {}, [] {});
    // The first volley makes and fills the pools.
    if (volleys++ > 0) allocations += vltest::HeapAllocations() - before;
  };
  // Pools that make each object as it is taken, dropped with their objects after each batch.
  std::optional<TObjManagersManager> fresh;
  auto freshVolley = [&] {
    w.Volley(
        [&] {
          fresh.emplace();
          ObjManagers() = &*fresh;
          for (const char* cls : {"TGameObjectBullet", "TDamageEffect"})
            fresh->getManager(*FindGameClass(cls), 1 << 20);
        },
        [&] { fresh.reset(); });
  };
  vlbench::Proof taken = 0;
  auto proof = [&] { return taken = DamageTaken(w.target); };
  const bool ran = vlbench::RunPair(state, {pooled, proof, [&] { FillTarget(w.target); }},
                                    {freshVolley, proof, [&] { FillTarget(w.target); }}, {.calls = kShots});
  ObjManagers() = &w.pools;
  if (ran) {
    state.counters["allocs_per_shot"] = double(allocations) / double((volleys - 1) * kShots);
    state.counters["damage"] = double(taken) / 100;
  }
}
BENCHMARK(BM_PooledShots1000)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
