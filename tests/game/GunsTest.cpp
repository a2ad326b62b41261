// Guns and bullets: when a gun shoots (charge rounding, reload, barrels),
// what each shot carries (delay, damage scaled by the shooter), the bullet's
// wait and its hit (damage moved into the struck ship, the shooter ignored,
// other objects spared) and its way back to the pool; what a striking
// rocket leaves on the ship (its hull mark and its destroy bursts).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "core/Handles.h"
#include "fx/FX_Base.h"
#include "game/ge_bullet.h"
#include "game/ge_damage.h"
#include "game/ge_gameobject.h"
#include "game/ge_guns.h"
#include "game/ge_items.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_rockets.h"
#include "game/ge_statistics.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RenderUnitTestFixture.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"

namespace {

using gametest::FirstReport;
using gametest::Reports;
using gametest::PooledGameTree;

// A bullet's flying effect as the struck ship sees it: it answers for the
// collision it made.
class StrikingUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(StrikingUnit)
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IBRUCollisionInfo && info) {
      *out = static_cast<IBRUCollisionInfo*>(info);
      return S_OK;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
  }
  CollisionInformatorClass* info = nullptr;
};

// The effects spawned on a unit from the template of the name.
int SpawnedOn(TBaseRenderUnit* unit, const std::string& templateName) {
  int n = 0;
  TBaseRenderUnit* c = nullptr;
  for (int32_t i = 0; unit->GetChild(i, c); ++i)
    if (c && c->GetName().rfind("_copy_of_" + templateName + "_", 0) == 0) ++n;
  return n;
}

class Guns : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    shooter = Ship("shooter");
    target = Ship("target");
    item = new TGameItem("gun", SystemNode("items"));
    item->onCreated->Deactivate();
    item->mesh->setValue("gun1");
    item->charge->max->setValue(10);
    item->charge->cur->setValue(10);
    item->charge->speed->setValue(-1);
    item->reloading->max->setValue(1);
    item->reloading->cur->setValue(1);
    item->parentShip->setValue(shooter);
    item->SetBRUHex(NewUnit());
    gun = new TGameObjectGunEffect("gun", item->effects);
    gun->onCreated->Deactivate();
    shot = new TGameObjectShotEffect("shot", gun->shots);
    shot->onCreated->Deactivate();
    shot->bulletType->setValue("TGameObjectBullet");
    shot->mainFxLink->setValue(7);
    // The point the shots fly at (the game makes it under the engine root).
    shot->targetHelper->SetBRUHex(NewUnit());
    auto* dmg = new TDamageEffect("dmg", shot->shotEffects);
    dmg->onCreated->Deactivate();
    dmg->damage->setValue(40);
    dmg->shieldDamage->setValue(20);
    dmg->armorDamage->setValue(10);
    dmg->temperatureSelf->setValue(3);
    gun->onShot->SetCallback([this](TEngineObject* o, TEngineObject* d) {
      barrels.push_back({dynamic_cast<TBaseRenderUnit*>(gun->curHex->Value()), gun->BarrelDelay()});
      gun->onShotFunc(o, d);
    });
  }
  void TearDown() override {
    if (!ships_.empty()) {
      target->SetBRUHex(nullptr);
      for (TBaseRenderUnit* ship : ships_) ship->Free();
      DestroyManager().Process();
    }
    if (savedMakers_) BRUMakers() = *savedMakers_;
    PooledGameTree::TearDown();
    FXTemplates().clear();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  // Strikes on ships show until the test ends: the game's operations on ship
  // units, and the effect templates found by their handles.
  void ShowStrikes() {
    savedMakers_ = BRUMakers();
    RegisterGameOpsMakers();
    RegisterHelperMakers();
    BRUMakers().fxTemplates = [] { return static_cast<const std::vector<TBaseRenderUnit*>*>(&FXTemplates()); };
  }
  // The target's unit from now on: a ship with a hull of the radius.
  TBaseRenderUnit* TargetShip(float radius) {
    TBaseRenderUnit* ship = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    ships_.push_back(ship);
    ship->_Include(BRU_SHIP);
    hulls_.push_back(std::make_unique<rutest::FakeRO>("hull", std::vector<int32_t>{}));
    hulls_.back()->boxMin = D3DXVECTOR3(-radius, 0, 0);
    hulls_.back()->boxMax = D3DXVECTOR3(radius, 0, 0);
    ship->AddRenderObject(hulls_.back().get());
    ship->GetMainBSphere();
    target->SetBRUHex(ship);
    return ship;
  }
  // A projectile's unit that answers for its collision with the ship.
  TBaseRenderUnit* StrikingAt(TBaseRenderUnit* ship) {
    auto* own = static_cast<StrikingUnit*>(StrikingUnit::NewUnit(nullptr));
    units_.push_back(own);
    own->info = new CollisionInformatorClass(own, ship);
    return own;
  }
  TBaseRenderUnit* NewUnit() {
    units_.push_back(TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr));
    return units_.back();
  }
  // An effect template of the name; answers its handle as shots keep it.
  int32_t FxTemplate(const char* name) {
    TBaseRenderUnit* t = NewUnit();
    t->SetName(name);
    FXTemplates().push_back(t);
    return static_cast<int32_t>(HandleRegistry().HandleOf(t));
  }
  TGameObject* Ship(const char* name) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->SOClass->setValue(TGameObject::kShip);
    for (const char* g : {"shield", "armor", "durability", "temperature", "defencefactor", "damagefactor"}) {
      TGameObjectParam* p = s->Gauge(g);
      p->max->setValue(100);
      p->cur->setValue(100);
    }
    return s;
  }
  void Fire() {
    gun->onEnable->SetEventData(target);
    gun->onEnable->Event();
  }
  // The bullets waiting for their spawn delay (their ticks are in "ticked").
  std::vector<TGameObjectBullet*> Waiting() {
    std::vector<TGameObjectBullet*> out;
    if (GameGlobals().ticked->Children())
      for (TBaseGameObject* c : *GameGlobals().ticked->Children()) {
        auto* tick = dynamic_cast<TGameEvent*>(c);
        auto* b = tick && tick->IsActive() ? dynamic_cast<TGameObjectBullet*>(tick->GetEventObject()) : nullptr;
        if (b && !b->IsDeleted()) out.push_back(b);
      }
    return out;
  }
  TDynamicObjManager* Pool(const char* cls) { return pools_.getManager(*FindGameClass(cls), 100); }
  struct Barrel {
    TBaseRenderUnit* unit;
    float delay;
  };
  TGameObject *shooter = nullptr, *target = nullptr;
  TGameItem* item = nullptr;
  TGameObjectGunEffect* gun = nullptr;
  TGameObjectShotEffect* shot = nullptr;
  std::vector<Barrel> barrels;
  std::vector<TBaseRenderUnit*> units_;

 private:
  std::optional<TBRUComponentMakers> savedMakers_;
  std::vector<std::unique_ptr<rutest::FakeRO>> hulls_;
  std::vector<TBaseRenderUnit*> ships_;
};

TEST_F(Guns, AGunShootsWhenItsRoundedChargeIsNotZeroAndItIsReloaded) {
  struct Case {
    float charge, reloadingCur;
    bool shoots;
    float chargeAfter;
  } cases[] = {
      {0.4f, 1, false, 0.4f},  // rounds to 0
      {0.5f, 1, false, 0.5f},  // half to even: 0
      {1.5f, 1, true, 0},      // 2 shoots; 1.5 - 1 = 0.5 rounds to 0
      {2.5f, 1, true, 2},      // 2 + -1 = 1.5 -> 2
      {5, 0.999f, false, 5},   // not quite reloaded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge);
    item->charge->cur->setValue(c.charge);
    item->reloading->cur->setValue(c.reloadingCur);
    barrels.clear();
    Fire();
    EXPECT_EQ(barrels.size(), c.shoots ? 1u : 0u);
    EXPECT_FLOAT_EQ(item->charge->cur->Value(), c.chargeAfter);
    if (c.shoots) {
      EXPECT_FLOAT_EQ(item->reloading->cur->Value(), 0);
    }
    gun->onDisable->Event();
  }
}

TEST_F(Guns, ADoubleGunFiresBothBarrelsWithTheirDelaysAndTheReloadRunsAtTheShipsSpeed) {
  TBaseRenderUnit* second = NewUnit();
  (new TGameObjectFreeLink("hex2", item))->setValue(second);
  gun->oneBarrelDelay->setValue(0.1f);
  gun->twoBarrelDelay->setValue(0.3f);
  shooter->weapon_speed_factor->setValue(50);
  Fire();
  ASSERT_EQ(barrels.size(), 2u);
  EXPECT_EQ(barrels[0].unit, item->GetBRUHex());
  EXPECT_FLOAT_EQ(barrels[0].delay, 0.1f);
  EXPECT_EQ(barrels[1].unit, second);
  EXPECT_FLOAT_EQ(barrels[1].delay, 0.3f);
  EXPECT_FLOAT_EQ(item->reloading->speed->Value(), 0.5f);
}

TEST_F(Guns, EachShotTakesABulletWithItsDelayAndDamageScaledByTheShooter) {
  shooter->Gauge("damagefactor")->cur->setValue(50);
  shooter->Gauge("temperature")->cur->setValue(10);
  shot->shotMinDelay->setValue(0.2f);
  shot->shotMaxDelay->setValue(0.1f);  // below the minimum: no random part
  shot->helperId->setValue("muzzle");
  gun->oneBarrelDelay->setValue(0.05f);
  Fire();
  std::vector<TGameObjectBullet*> bullets = Waiting();
  ASSERT_EQ(bullets.size(), 1u);
  TGameObjectBullet* b = bullets[0];
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->Name().rfind("bullet_", 0), 0u);
  EXPECT_EQ(b->spawner->Value(), shooter);
  EXPECT_EQ(b->gunId->Value(), item->GetBRUHex());
  EXPECT_EQ(b->mainFxLink->Value(), 7);
  EXPECT_EQ(b->helperId->Value(), "muzzle");
  EXPECT_EQ(b->curTarget->Value(), shot->targetHelper);
  EXPECT_FLOAT_EQ(b->spawnDelay->Value(), 0.25f);
  ASSERT_EQ(b->effects->ChildCount(), 1);
  auto* dmg = dynamic_cast<TDamageEffect*>((*b->effects->Children())[0]);
  ASSERT_NE(dmg, nullptr);
  EXPECT_EQ(dmg->Name().rfind("dmg_", 0), 0u);
  EXPECT_FLOAT_EQ(dmg->getDamage(), 20.0f);
  EXPECT_FLOAT_EQ(dmg->getShieldDamage(), 10.0f);
  EXPECT_FLOAT_EQ(dmg->getArmorDamage(), 5.0f);
  EXPECT_EQ(dmg->initiatorLink->Value(), shooter);
  EXPECT_EQ(dmg->initiator->Value(), "shooter");
  EXPECT_FLOAT_EQ(shooter->Gauge("temperature")->cur->Value(), 13.0f);  // heated by the shot
  // The random part stays within (max - min) and above the least delay.
  shot->shotMaxDelay->setValue(0.3f);
  for (int i = 0; i < 50; ++i) {
    const float d = shot->SpawnDelay(0);
    EXPECT_GE(d, 0.2f);
    EXPECT_LT(d, 0.3f);
  }
}

TEST_F(Guns, BulletsAimedAtThePlayersShipAreCountedForThePlayer) {
  auto* counter = dynamic_cast<TGameObjectIntParam*>(GameGlobals().player->Find("targetedBullets"));
  ASSERT_NE(counter, nullptr);
  TGameObject* other = Ship("other");
  struct Case {
    const char* name;
    TGameObject* playerShip;
    bool doubleGun;
    int32_t counted;
  } cases[] = {
      {"no player's ship", nullptr, false, 0},
      {"the player flies another ship", other, false, 0},
      {"the target is the player's ship", target, false, 1},
      {"both barrels at the player's ship", target, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameGlobals().player->ship->setValue(c.playerShip);
    if (c.doubleGun) (new TGameObjectFreeLink("hex2", item))->setValue(NewUnit());
    counter->setValue(0);
    item->reloading->cur->setValue(1);
    Fire();
    EXPECT_EQ(counter->Value(), c.counted);
    gun->onDisable->Event();
  }
  // The bullets' return to their pool leaves the count to its readers.
  for (TGameObjectBullet* b : Waiting()) b->Destroy();
  Tick(0);
  EXPECT_EQ(counter->Value(), 2);
}

TEST_F(Guns, ABulletHitHandsItsDamageToTheStruckShipAndTheBulletGoesBackToItsPool) {
  Fire();
  const int32_t out = Pool("TGameObjectBullet")->GetCount();
  TGameObjectBullet* b = Waiting().at(0);
  target->Gauge("shield")->cur->setValue(50);  // above 5 %: the shield takes it
  b->onCollisionFunc(b, shooter);              // its own ship: ignored
  EXPECT_FALSE(b->IsDeleted());
  EXPECT_FLOAT_EQ(shooter->Gauge("shield")->cur->Value(), 100.0f);
  b->onCollisionFunc(b, target);
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_FLOAT_EQ(target->Gauge("shield")->cur->Value(), 30.0f);
  EXPECT_FLOAT_EQ(target->Gauge("durability")->cur->Value(), 100.0f);
  Tick(0);  // the "deleted" list returns them
  EXPECT_EQ(Pool("TGameObjectBullet")->GetCount(), out - 1);
  for (int32_t i = 0; i < pools_.Count(); ++i)
    if (pools_.Pool(i)->GameClassName() == "TDamageEffect") {
      EXPECT_EQ(pools_.Pool(i)->GetCount(), 0);
    }
  // A taken bullet comes back clean.
  item->reloading->cur->setValue(1);
  gun->onDisable->Event();
  Fire();
  TGameObjectBullet* again = Waiting().at(0);
  EXPECT_EQ(again->curDelay->Value(), 0.0f);
  EXPECT_EQ(again->effects->ChildCount(), 1);
}

TEST_F(Guns, ThePlayersBulletHitsOnShipsAreCountedByTheAttitudeToTheStruckShip) {
  for (const char* f : {"player", "pirates", "traders"})
    Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
  Lua("engine_SetVar('fractions.player.attitudes.pirates', '10')");
  Lua("engine_SetVar('fractions.player.attitudes.traders', '90')");
  shooter->fraction->stringUpdate("player");
  TBaseGameObject* stats = GameGlobals().player->Find("statistics");
  auto count = [&](const char* name) { return dynamic_cast<TGameObjectIntParam*>(stats->Find(name))->Value(); };
  struct Case {
    const char* name;
    bool playersShot;
    const char* fraction;  // of the struck ship
    bool ship;             // the struck object is a ship
    int hits, enemy, friends;
  } cases[] = {
      {"an enemy", true, "pirates", true, 1, 1, 0},
      {"a friend", true, "traders", true, 1, 0, 1},
      {"not the player's shot", false, "pirates", true, 0, 0, 0},
      {"no ship", true, "pirates", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameGlobals().player->ship->setValue(c.playersShot ? shooter : nullptr);
    target->fraction->stringUpdate(c.fraction);
    target->SOClass->setValue(c.ship ? TGameObject::kShip : 0);
    const int hits = count("primaryDamageCounter"), enemy = count("primaryDamageEnemyCounter"),
              friends = count("primaryDamageFriendCounter");
    item->reloading->cur->setValue(1);
    Fire();
    TGameObjectBullet* b = Waiting().at(0);
    b->onCollisionFunc(b, target);
    EXPECT_EQ(count("primaryDamageCounter") - hits, c.hits);
    EXPECT_EQ(count("primaryDamageEnemyCounter") - enemy, c.enemy);
    EXPECT_EQ(count("primaryDamageFriendCounter") - friends, c.friends);
    EXPECT_EQ(count("secondaryDamageCounter"), 0);
    gun->onDisable->Event();
    for (TGameObjectBullet* w : Waiting()) w->Destroy();
    Tick(0);
  }
}

TEST_F(Guns, BulletsAreCountedLiveFromThePoolUntilTheyAreDestroyed) {
  TStatisticCounter* live = Statistics().gameBulletCounter;
  const int32_t before = live->Value();
  Fire();
  const std::vector<TGameObjectBullet*> bullets = Waiting();
  ASSERT_FALSE(bullets.empty());
  EXPECT_EQ(live->Value(), before + static_cast<int32_t>(bullets.size()));
  bullets[0]->Destroy();
  bullets[0]->Destroy();  // once only
  EXPECT_EQ(live->Value(), before + static_cast<int32_t>(bullets.size()) - 1);
}

TEST_F(Guns, TheStruckShipsShieldChoosesBetweenTheHullMarkAndTheShieldFlash) {
  ShowStrikes();
  shot->defectFxLink->setValue(FxTemplate("mark"));
  FxTemplate("flash");
  struct Case {
    const char* name;
    float shield, radius;
    int marks, flashes;
  } cases[] = {
      {"shield above 5 %", 5.5f, 150, 0, 1},
      {"shield at 5 %", 5, 150, 1, 0},
      {"shield at 5 % on a ship of radius 100", 5, 100, 0, 0},
      {"shield spent", 0, 150, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target's unit: a ship of the radius whose shield flashes "flash".
    TBaseRenderUnit* ship = TargetShip(c.radius);
    CMTreeClass noShieldObject;
    GameOpsOf(ship)->GetShield()->GetEllipseMatrix(noShieldObject, "flash");
    target->Gauge("shield")->cur->setValue(c.shield);
    item->reloading->cur->setValue(1);
    Fire();
    TGameObjectBullet* b = Waiting().at(0);
    b->SetBRUHex(StrikingAt(ship));
    b->onCollisionFunc(b, target);
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_EQ(SpawnedOn(ship, "mark"), c.marks);
    EXPECT_EQ(SpawnedOn(ship, "flash"), c.flashes);
    gun->onDisable->Event();
    Tick(0);
  }
}

// A rocket that strikes a ship leaves its hull mark on a large one, as a
// bullet does, and bursts each destroy effect of its mesh where it struck.
TEST_F(Guns, ARocketMarksTheHullOfALargeShipItStrikesAndBurstsItsDestroyEffectsThere) {
  ShowStrikes();
  const int32_t mark = FxTemplate("mark");
  Lua("fx = { boom = { hex = '" + std::to_string(FxTemplate("boom")) + "' } }");
  Lua("engine_AddVar('mesh', 'warhead', 'TGameMesh') "
      "engine_AddVar('mesh.warhead.destroyFx', 'a', 'TDestroyFxLink') engine_SetVar('mesh.warhead.destroyFx.a.fx', 'boom') "
      "engine_AddVar('mesh.warhead.destroyFx', 'b', 'TDestroyFxLink') engine_SetVar('mesh.warhead.destroyFx.b.fx', 'boom')");
  const struct {
    const char* name;
    float radius;
    int32_t markTemplate;
    int marks, bursts;
  } cases[] = {
      {"a large ship", 150, mark, 1, 2},
      {"a ship of radius 100", 100, mark, 0, 2},
      {"a rocket without a hull mark", 150, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBaseRenderUnit* ship = TargetShip(c.radius);
    auto* rocket = new TGameObjectRocket("rocket", obj);
    rocket->onCreated->Deactivate();  // not launched into a world
    rocket->mesh->linkTable = GameGlobals().mesh;
    rocket->mesh->stringUpdate("warhead");
    rocket->defectFxLink->setValue(c.markTemplate);
    rocket->SetBRUHex(StrikingAt(ship));
    rocket->onCollisionFunc(rocket, target);
    EXPECT_EQ(rocket->isDestroyed->Value(), 1);
    EXPECT_EQ(SpawnedOn(ship, "mark"), c.marks);
    EXPECT_EQ(SpawnedOn(ship, "boom"), c.bursts);
    Tick(0);
  }
}

TEST_F(Guns, ABulletFliesOnTheTickItsSpawnDelayIsReached) {
  shot->mainFxLink->setValue(FxTemplate("tracer"));
  struct Case {
    float delay;
    int ticksWaiting;  // of 30 ms
  } cases[] = {
      {0, 0},      // on the first tick after it was made
      {0.05f, 1},  // 30 ms short: on the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    shot->shotMinDelay->setValue(c.delay);
    shot->shotMaxDelay->setValue(c.delay);
    item->reloading->cur->setValue(1);
    Fire();
    TGameObjectBullet* b = Waiting().at(0);
    EXPECT_FLOAT_EQ(b->spawnDelay->Value(), c.delay);
    for (int i = 0; i < c.ticksWaiting; ++i) {
      Tick(30);
      EXPECT_EQ(b->GetBRUHex(), nullptr);
    }
    Tick(30);
    TBaseRenderUnit* flying = b->GetBRUHex();
    ASSERT_NE(flying, nullptr);
    units_.push_back(flying);
    EXPECT_TRUE(Waiting().empty());  // it waits no more
    gun->onDisable->Event();
    b->Destroy();
    Tick(0);
  }
}

TEST_F(Guns, ABulletSparesWhatIsNoShipAndOneWhoseShooterOrTargetIsGoneNeverFlies) {
  Fire();
  TGameObjectBullet* b = Waiting().at(0);
  auto* rock = new TGameObject("rock", obj);
  rock->onCreated->Deactivate();
  rock->Gauge("durability")->max->setValue(100);
  rock->Gauge("durability")->cur->setValue(100);
  b->onCollisionFunc(b, rock);
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_FLOAT_EQ(rock->Gauge("durability")->cur->Value(), 100.0f);
  // The shooter is deleted before the delay runs out: no effect, the bullet goes.
  item->reloading->cur->setValue(1);
  gun->onDisable->Event();
  Fire();
  TGameObjectBullet* late = Waiting().at(0);
  late->spawner->setValue(nullptr);
  Tick(30);
  EXPECT_TRUE(late->IsDeleted() || Waiting().empty());
  EXPECT_EQ(late->GetBRUHex(), nullptr);
  // The target is gone before the delay runs out (a loaded game replaced the
  // world under the fire): no effect and no report; the bullet goes.
  shot->mainFxLink->setValue(FxTemplate("tracer"));
  item->reloading->cur->setValue(1);
  gun->onDisable->Event();
  Fire();
  TGameObjectBullet* aimless = Waiting().at(0);
  aimless->curTarget->setValue(nullptr);
  EXPECT_EQ(FirstReport([&] { Tick(30); }), "");
  EXPECT_EQ(aimless->GetBRUHex(), nullptr);
  EXPECT_TRUE(aimless->IsDeleted() || Waiting().empty());
}

TEST_F(Guns, ABulletWithoutItsEffectTemplateIsReported) {
  shot->mainFxLink->setValue(0);
  Fire();
  TGameObjectBullet* b = Waiting().at(0);
  const std::string path = b->GetPath();
  EXPECT_EQ(FirstReport([&] { Tick(30); }), "TGameObjectBullet.onCreatedFunc error:" + path + " mainFxLink.value=0");
}

TEST_F(Guns, ShotTemplatesReadTheirEffectHandlesFromTheFxTable) {
  Lua("fx = { tracer = { hex = 4097 }, burst = { hex = 4098 } }");
  shot->mainFx->setValue("tracer");
  shot->endFx->setValue("burst");
  shot->startFx->setValue("burst");
  shot->onCreatedFunc(shot, nullptr);
  EXPECT_EQ(shot->mainFxLink->Value(), 4097);
  EXPECT_EQ(shot->startFxLink->Value(), 4098);
  EXPECT_EQ(shot->defectFxLink->Value(), 0);  // empty: optional
  EXPECT_EQ(shot->BulletClass(), FindGameClass("TGameObjectBullet"));
  // A name that would be code is only a key: it is missing, and reported.
  shot->mainFx->setValue("x.hex = 1 --");
  const std::string report = FirstReport([&] { shot->onCreatedFunc(shot, nullptr); });
  EXPECT_NE(report.find("TGameObjectShotEffect.onCreatedFunc error: (" + shot->GetPath() +
                        ") визуального эффекта x.hex = 1 -- не существует"),
            std::string::npos)
      << report;
}

TEST_F(Guns, AShipsBeginShotStartsItsSlottedGunsAndEndShotStopsThem) {
  Lua("gunmodel = { gun1 = { type = 'gun' } }");
  item->itemClass->setValue(1);
  auto* slot = new TGameSlot("s1", shooter->slots);
  slot->itemType->setValue(1);
  slot->slotClass->setValue("gun");
  slot->item->setLinkValue(item);
  TGameItem::setLinkPointer(item, slot->item);
  ASSERT_EQ(item->status->Value(), 1);
  shooter->onShipBeginShot->SetEventData(target);
  shooter->onShipBeginShot->Event();
  EXPECT_EQ(item->used->Value(), 1);
  EXPECT_EQ(gun->curTarget->Value(), target);
  EXPECT_EQ(barrels.size(), 1u);  // a ready gun shoots at once
  shooter->onShipEndShot->SetEventData(target);
  shooter->onShipEndShot->Event();
  EXPECT_EQ(item->used->Value(), 0);
  EXPECT_EQ(gun->enabled, 0);
  EXPECT_EQ(gun->curTarget->Value(), nullptr);
}

// The damage the last shot's bullet carries.
float LastShotDamage(const std::vector<TGameObjectBullet*>& waiting) {
  if (waiting.empty() || !waiting.back()->effects->Children()) return -1;
  for (TBaseGameObject* e : *waiting.back()->effects->Children())
    if (auto* d = dynamic_cast<TDamageEffect*>(e)) return d->getDamage();
  return -1;
}

// Shots of the player's ship count as primary or secondary by the gun's
// "bulletType"; only the ship's main regime is handed the primary shots;
// bullets at the player's ship are counted.
TEST_F(Guns, ThePlayersShotsCountAndOnlyTheMainRegimeSeesThePrimaryOnes) {
  TPlayer* player = GameGlobals().player;
  auto* stats = dynamic_cast<TGameStatistics*>(player->Find("statistics"));
  auto* bulletType = dynamic_cast<TGameObjectIntParam*>(item->Find("bulletType"));
  auto* targeted = dynamic_cast<TGameObjectIntParam*>(player->Find("targetedBullets"));
  struct Case {
    const char* playerShip;  // "shooter", "target" or none
    int bulletType;
    const char* attackRegime;  // where an attack regime sits on the shooter
    float damage;
    int shots, primary, secondary, targeted;
  };
  const Case cases[] = {
      {"", 2, "pshipRegime", 40, 0, 0, 0, 0},             // not the player's shot
      {"target", 2, "pshipRegime", 40, 0, 0, 0, 1},       // a shot at the player
      {"shooter", 1, "pshipRegime", 40, 1, 0, 1, 0},      // a secondary weapon: no hook
      {"shooter", 2, "pshipRegime2", 40, 1, 1, 0, 0},     // a second regime never sees it
      {"shooter", 2, "pshipRegime", 60, 1, 1, 0, 0},      // the main attack regime adds half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.playerShip) + " " + c.attackRegime + " " + std::to_string(c.bulletType));
    player->ship->setValue(std::string(c.playerShip) == "shooter" ? shooter
                           : std::string(c.playerShip) == "target" ? target
                                                                   : nullptr);
    bulletType->setValue(c.bulletType);
    new TPlayerShipAttackRegime(c.attackRegime, shooter->effects);
    const int32_t shots = stats->shotCounter->Value(), primary = stats->primaryShotCounter->Value(),
                  secondary = stats->secondaryShotCounter->Value(), bullets = targeted->Value();
    item->reloading->cur->setValue(1);
    Fire();
    EXPECT_FLOAT_EQ(LastShotDamage(Waiting()), c.damage);
    EXPECT_EQ(stats->shotCounter->Value() - shots, c.shots);
    EXPECT_EQ(stats->primaryShotCounter->Value() - primary, c.primary);
    EXPECT_EQ(stats->secondaryShotCounter->Value() - secondary, c.secondary);
    EXPECT_EQ(targeted->Value() - bullets, c.targeted);
    gun->onDisable->Event();
    for (const char* r : {"pshipRegime", "pshipRegime2"})
      if (TBaseGameObject* regime = shooter->effects->Find(r)) regime->Destroy();
    Tick(0);
  }
}

// Attack with a shield of 30 and shots of damage 20: the first deals 30 and
// leaves 10 of the shield, the second leaves -10 and ends the regime.
TEST_F(Guns, TheAttackRegimeSpendsTheShieldOnThePlayersShotsUntilItIsGone) {
  GameGlobals().player->ship->setValue(shooter);
  dynamic_cast<TGameObjectIntParam*>(item->Find("bulletType"))->setValue(2);
  dynamic_cast<TDamageEffect*>((*shot->shotEffects->Children())[0])->damage->setValue(20);
  TGameObjectParam* shield = shooter->Gauge("shield");
  shield->min->setValue(-100);
  shield->cur->setValue(30);
  auto* attack = new TPlayerShipAttackRegime("pshipRegime", shooter->effects);
  const float shieldAfter[] = {10, -10};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    item->reloading->cur->setValue(1);
    Fire();
    EXPECT_FLOAT_EQ(LastShotDamage(Waiting()), 30);
    EXPECT_FLOAT_EQ(shield->cur->Value(), shieldAfter[i]);
    EXPECT_EQ(attack->IsDeleted(), i == 1);
    gun->onDisable->Event();
  }
}

}  // namespace

namespace {

// A script removes an entry of a list the engine walks: the entry leaves an
// empty slot until the list is packed. Each walk passes it by, acts on the
// entries that stand and reports nothing.
TEST_F(Guns, EachWalkOverAListWithAnEntryAScriptRemovedPassesItBy) {
  Lua("gunmodel = { gun1 = { type = 'gun' } }");
  // A launcher on the item with two launch templates.
  auto* launcher = new TGameObjectLauncherEffect("launcher", item->effects);
  launcher->onCreated->Deactivate();
  for (const char* name : {"gone", "kept"}) {
    auto* launch = new TGameObjectLaunchEffect(name, launcher->shots);
    launch->onCreated->Deactivate();
    (new TGameObjectStringParam("bulletType", launch))->setValue("TBaseGameSceneObject");
  }
  launcher->curHex->setValue(item->GetBRUHex());
  // The item in a slot of the shooter, beside a slot that goes.
  for (const char* name : {"gone", "kept"}) new TGameSlot(name, shooter->slots);
  auto* slot = dynamic_cast<TGameSlot*>(shooter->slots->Find("kept"));
  slot->itemType->setValue(1);
  slot->slotClass->setValue("gun");
  item->itemClass->setValue(1);
  slot->item->setLinkValue(item);
  TGameItem::setLinkPointer(item, slot->item);
  // A second shot and a second damage template, each going.
  (new TGameObjectShotEffect("gone", gun->shots))->onCreated->Deactivate();
  (new TDamageEffect("gone", shot->shotEffects))->onCreated->Deactivate();
  auto bullets = [&] {
    int n = 0;
    for (TBaseGameObject* c : *obj->Children()) n += c && !c->IsDeleted() && c->Name().rfind("bullet_", 0) == 0;
    return n;
  };
  const struct {
    const char* what;
    const char* removed;
    std::function<void()> walk;
    std::function<void()> check;
  } cases[] = {
      {"a launcher's launch templates", "items.gun.effects.launcher.shots.gone",
       [&] { launcher->onLaunch->Event(); }, [&] { EXPECT_EQ(bullets(), 1); }},
      {"a gun's shots", "items.gun.effects.gun.shots.gone", [&] { Fire(); },
       [&] { EXPECT_EQ(Waiting().size(), 1u); }},
      {"a shot's damage templates", "items.gun.effects.gun.shots.shot.effects.gone", [&] { Fire(); },
       [&] { EXPECT_EQ(LastShotDamage(Waiting()), 40); }},
      {"a ship's slots, its items started and stopped", "obj.shooter.slots.gone",
       [&] {
         shooter->onShipBeginShot->SetEventData(target);
         shooter->onShipBeginShot->Event();
       },
       [&] { EXPECT_EQ(item->used->Value(), 1); }},
      {"an item's effects at the end of its use", "items.gun.effects.gone", [&] { item->onEndUse->Event(); },
       [&] { EXPECT_EQ(gun->enabled, 0); }},
      {"an item's effect list, its ticks paused and resumed", "items.gun.effects.paused",
       [&] {
         item->onDisable->Event();
         item->onEnable->Event();
       },
       [&] { EXPECT_TRUE(gun->onTick->IsActive()); }},
  };
  for (const char* name : {"gone", "paused"}) new TGameObjectEffect(name, item->effects);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Reports([&] { Lua(std::string("engine_DelVar('") + c.removed + "')"); }), std::vector<std::string>{});
    EXPECT_EQ(Reports(c.walk), std::vector<std::string>{});
    c.check();
  }
}

}  // namespace

namespace {

// The game's handler of an effect adds effects to the list the engine walks,
// or removes some: the walk goes on over the list as it now is.
TEST_F(Guns, AHandlerThatChangesTheListAnItemsUseWalksLeavesTheWalkWhole) {
  auto* second = new TGameObjectEffect("second", item->effects);
  second->onCreated->Deactivate();
  int seconds = 0;
  second->onEnable->SetCallback([&](TEngineObject*, TEngineObject*) { ++seconds; });
  gun->onEnable->SetCallback([&](TEngineObject*, TEngineObject*) {
    for (int i = 0; i < 64; ++i) Lua("engine_AddVar('items.gun.effects', 'more" + std::to_string(i) + "', 'TGameObjectEffect')");
  });
  EXPECT_EQ(Reports([&] { item->onStartUse->Event(); }), std::vector<std::string>{});
  EXPECT_EQ(seconds, 1);
}

}  // namespace
