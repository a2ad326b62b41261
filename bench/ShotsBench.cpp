// Shots of 20 ships at one target: from the gun's shot to the bullet's hit
// and its return to the pool, against making and freeing the same nodes
// fresh for every shot; the pooled shot should cost at most half, and once
// the pools are warm it takes nothing from the heap (the program counts its
// allocations: "allocs_per_shot").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
  // One volley of 1000 shots in batches of 50.
  void Volley() {
    for (int i = 0; i < kShots; i += kBatch) {
      for (int k = 0; k < kBatch; ++k) guns[(i + k) % kShips]->onShotFunc(nullptr, nullptr);
      HitWaiting();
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

void BM_PooledShots1000(benchmark::State& state) {
  ShotsWorld w;
  w.Volley();  // the pools are made and filled
  const int64_t before = vltest::HeapAllocations();
  for (auto _ : state) w.Volley();
  state.counters["allocs_per_shot"] = static_cast<double>(vltest::HeapAllocations() - before) /
                                      (static_cast<double>(state.iterations()) * kShots);
  state.counters["seconds_per_shot"] =
      benchmark::Counter(static_cast<double>(kShots), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_PooledShots1000)->Unit(benchmark::kMillisecond);

// The same nodes made for each shot and freed after its hit.
void BM_FreshShots1000(benchmark::State& state) {
  ShotsWorld w;
  std::vector<TGameObjectBullet*> made;
  for (auto _ : state) {
    for (int i = 0; i < kShots; i += kBatch) {
      made.clear();
      for (int k = 0; k < kBatch; ++k) {
        TGameObjectGunEffect* gun = w.guns[(i + k) % kShips];
        auto* shot = static_cast<TGameObjectShotEffect*>((*gun->shots->Children())[0]);
        auto* b = new TGameObjectBullet("bullet_", nullptr);
        b->onCreated->Deactivate();
        b->MakeUniqueName();
        b->spawner->setValue(gun->Item()->parentShip->Value());
        b->setGunId(gun->curHex->Value());
        b->setCurTarget(shot->targetHelper);
        b->mainFxLink->setValue(shot->mainFxLink->Value());
        auto* d = new TDamageEffect("dmg_", b->effects);
        d->onCreated->Deactivate();
        static_cast<TDamageEffect*>((*shot->shotEffects->Children())[0])->CopyTo(d);
        d->MakeUniqueName();
        b->onTick->Activate();
        made.push_back(b);
      }
      for (TGameObjectBullet* b : made) b->onCollisionFunc(b, w.target);
      w.Settle();
    }
  }
}
BENCHMARK(BM_FreshShots1000)->Unit(benchmark::kMillisecond);

}  // namespace
