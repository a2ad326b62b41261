// Once the object pools are warm, a volley takes nothing from the heap: from
// the gun's shot through the bullet's wait and hit to its return, with its
// damage effect, to the pool. Counted, not timed.
#include "GameTestSupport.h"
#include "game/ge_bullet.h"
#include "game/ge_damage.h"
#include "game/ge_gameobject.h"
#include "game/ge_guns.h"
#include "game/ge_items.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "support/CountingNew.h"

namespace {

using gametest::PooledGameTree;

constexpr int kGuns = 4;

class ShotAllocations : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    // The target's game-ops component answers the lead point of each shot.
    makers_ = BRUMakers();
    RegisterGameOpsMakers();
    RegisterHelperMakers();
    target = Ship("target");
    target->SetBRUHex(NewUnit());
    for (int i = 0; i < kGuns; ++i) {
      TGameObject* ship = Ship(("ship" + std::to_string(i)).c_str());
      auto* item = new TGameItem("gun" + std::to_string(i), SystemNode("items"));
      item->onCreated->Deactivate();
      item->charge->max->setValue(1e6f);
      item->charge->cur->setValue(1e6f);
      item->charge->speed->setValue(-1);
      item->reloading->max->setValue(0.5f);
      item->parentShip->setValue(ship);
      item->SetBRUHex(NewUnit());
      auto* gun = new TGameObjectGunEffect("gun", item->effects);
      gun->onCreated->Deactivate();
      auto* shot = new TGameObjectShotEffect("shot", gun->shots);
      shot->onCreated->Deactivate();
      shot->bulletType->setValue("TGameObjectBullet");
      shot->mainFxLink->setValue(0x7FFFFFF0);  // no template behind it: the bullet flies unseen
      shot->targetHelper->SetBRUHex(NewUnit());  // the point the shots fly at
      shot->helperId->setValue("weapon");
      shot->shotMaxDelay->setValue(0.05f);
      auto* dmg = new TDamageEffect("hit", shot->shotEffects);
      dmg->onCreated->Deactivate();
      dmg->damage->setValue(1);
      dmg->shieldDamage->setValue(1);
      gun->enabled = 1;
      gun->curTarget->setValue(target);
      items.push_back(item);
      guns.push_back(gun);
    }
  }
  void TearDown() override {
    PooledGameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
    DestroyManager().Process();
    BRUMakers() = makers_;
  }
  TBaseRenderUnit* NewUnit() {
    units_.push_back(TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr));
    return units_.back();
  }
  TGameObject* Ship(const char* name) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->SOClass->setValue(TGameObject::kShip);
    // Gauges that no volley spends, and factors that leave the damage as it is.
    for (const char* g : {"shield", "armor", "durability", "temperature"}) {
      s->Gauge(g)->max->setValue(10000);
      s->Gauge(g)->cur->setValue(10000);
    }
    for (const char* g : {"defencefactor", "damagefactor"}) {
      s->Gauge(g)->max->setValue(100);
      s->Gauge(g)->cur->setValue(100);
    }
    return s;
  }
  // Every gun reloads and shoots once; the bullets wait a frame, strike the
  // target and go back to their pool.
  void Volley() {
    for (size_t i = 0; i < guns.size(); ++i) {
      items[i]->reloading->cur->setValue(items[i]->reloading->max->Value());
      guns[i]->onTick->Event();
    }
    flying.clear();
    for (TBaseGameObject* c : *GameGlobals().ticked->Children()) {
      auto* tick = dynamic_cast<TGameEvent*>(c);
      auto* b = tick && tick->IsActive() ? dynamic_cast<TGameObjectBullet*>(tick->GetEventObject()) : nullptr;
      if (b && !b->IsDeleted()) flying.push_back(b);
    }
    Tick(30);
    for (TGameObjectBullet* b : flying) b->onCollisionFunc(b, target);
    Tick(0);
  }
  TDynamicObjManager* Pool(const char* cls) { return pools_.getManager(*FindGameClass(cls), 100); }

  TGameObject* target = nullptr;
  std::vector<TGameItem*> items;
  std::vector<TGameObjectGunEffect*> guns;
  std::vector<TGameObjectBullet*> flying;
  std::vector<TBaseRenderUnit*> units_;
  TBRUComponentMakers makers_;
};

TEST_F(ShotAllocations, AVolleyTakesNoHeapMemoryOnceThePoolsAreWarm) {
  flying.reserve(kGuns);
  for (int warm = 0; warm < 3; ++warm) Volley();
  ASSERT_EQ(flying.size(), size_t(kGuns));
  const float shield = target->Gauge("shield")->cur->Value();
  const int64_t before = vltest::HeapAllocations();
  for (int volley = 0; volley < 10; ++volley) Volley();
  const int64_t taken = vltest::HeapAllocations() - before;
  EXPECT_EQ(taken, 0);
  // The volleys hit: ten of each gun's bullets struck the shield, and every
  // bullet and damage effect is back in its pool.
  EXPECT_EQ(target->Gauge("shield")->cur->Value(), shield - 10 * kGuns);
  EXPECT_EQ(Pool("TGameObjectBullet")->GetCount(), 0);
  EXPECT_EQ(Pool("TDamageEffect")->GetCount(), 0);
}

}  // namespace
