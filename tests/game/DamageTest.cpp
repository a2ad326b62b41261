// Damage effects: the class rules on shield, armour and hull, the target's
// defence, splash by surface distance, damage over time, engine power taken
// for a time, and the magnet setting off rockets and mines.
#include "GameTestSupport.h"
#include "game/ge_ai.h"
#include "game/ge_aivariants.h"
#include "game/ge_damage.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

class Damage : public GameTree {
 protected:
  // A ship at x (radius 50) with shield, armour and hull of 100 and full defence.
  TGameObject* Ship(const char* name, float x = 0) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();  // not placed in a world here
    s->SOClass->setValue(TGameObject::kShip);
    for (const char* g : {"shield", "armor", "durability", "temperature", "p_engine"}) Set(s, g, 100);
    Set(s, "defencefactor", 100);
    TBaseRenderUnit* u = gametest::UnitAt(x, 50);
    units_.push_back(u);
    s->SetBRUHex(u);
    s->isTargeted->Activate();
    return s;
  }
  static void Set(TGameObject* s, const char* gauge, float v, float lower = -1000) {
    TGameObjectParam* g = s->Gauge(gauge);
    g->min->setValue(lower);
    g->max->setValue(v);
    g->cur->setValue(v);
  }
  static float Cur(TGameObject* s, const char* gauge) { return s->Gauge(gauge)->cur->Value(); }
  template <class T = TDamageEffect>
  T* Hit(TGameObject* target, float damage, float shield, float armor, float splash = 0) {
    auto* e = new T("dmg", target->effects);
    e->damage->setValue(damage);
    e->shieldDamage->setValue(shield);
    e->armorDamage->setValue(armor);
    e->splash->setValue(splash);
    e->onEnable->SetEventData(target);
    e->onEnable->Event();
    return e;
  }
  void TearDown() override {
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  std::vector<TBaseRenderUnit*> units_;
};

TEST_F(Damage, EachClassAppliesItsRule) {
  struct Case {
    const char* cls;
    float shield, armor;  // before the hit
    float sd, ad, d;      // shield, armour and hull damage
    float shieldAfter, armorAfter, hullAfter;
  } cases[] = {
      // The base rule passes through all three in one hit: shield 10 - 15 = -5.
      {"TDamageEffect", 10, 100, 15, 20, 30, -5, 80, 100},
      {"TDamageEffect", 10, 10, 15, 20, 30, -5, -10, 70},
      {"TDamageEffect", 50, 100, 15, 20, 30, 35, 100, 100},
      {"TDamageRocket", 0, 0, 15, 20, 30, 0, 0, 70},
      // Energy: the shield's overflow and the damage reach the hull.
      {"TDamageEnergy", 50, 100, 15, 20, 30, 35, 100, 70},
      {"TDamageEnergy", 10, 100, 15, 20, 30, 0, 100, 65},
      // Kinetic: the same through the armour.
      {"TDamageKinetic", 50, 10, 15, 20, 30, 50, 0, 60},
      // EMP: the shield alone, without a test.
      {"TDamageEMP", 10, 100, 15, 20, 30, -5, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " shield " + std::to_string(c.shield));
    TGameObject* ship = Ship("ship");
    Set(ship, "shield", c.shield);
    Set(ship, "armor", c.armor);
    auto* e = dynamic_cast<TDamageEffect*>(FindGameClass(c.cls)->create("dmg", ship->effects));
    e->shieldDamage->setValue(c.sd);
    e->armorDamage->setValue(c.ad);
    e->damage->setValue(c.d);
    e->onEnable->SetEventData(ship);
    e->onEnable->Event();
    EXPECT_FLOAT_EQ(Cur(ship, "shield"), c.shieldAfter);
    EXPECT_FLOAT_EQ(Cur(ship, "armor"), c.armorAfter);
    EXPECT_FLOAT_EQ(Cur(ship, "durability"), c.hullAfter);
    EXPECT_TRUE(e->IsDeleted());  // applied once and gone
    ship->Destroy();
    Tick(0);
  }
}

TEST_F(Damage, TheTargetsDefenceScalesTheHitAndTheShooterHearsOfIt) {
  TGameObject* ship = Ship("ship");
  TGameObject* shooter = Ship("shooter", 5000);
  Set(ship, "shield", 0);
  Set(ship, "armor", 0);
  Set(ship, "defencefactor", 50);
  int damaged = 0, dealt = 0;
  ship->onDamaged->SetCallback([&](TEngineObject*, TEngineObject* d) {
    ++damaged;
    ship->onDamagedFunc(ship, d);
  });
  shooter->onDamage->SetCallback([&](TEngineObject*, TEngineObject* d) {
    ++dealt;
    EXPECT_FLOAT_EQ(dynamic_cast<TDamageEffect*>(d)->getDamage(), 20.0f);
  });
  auto* e = new TDamageEffect("dmg", ship->effects);
  e->damage->setValue(40);
  e->initiatorLink->setValue(shooter);
  e->onEnable->SetEventData(ship);
  e->onEnable->Event();
  EXPECT_FLOAT_EQ(Cur(ship, "durability"), 80.0f);
  EXPECT_EQ(damaged, 1);
  EXPECT_EQ(dealt, 1);
}

// The pilots hear of a hit: the shooter's model gets "onDamage" and the
// struck ship's "onDamaged", each with its own ship and the effect; a
// support pilot answers the hit by weaving.
TEST_F(Damage, AHitTellsTheShootersPilotAndTheStruckPilotWhoWeavesAway) {
  TGameObject* ship = Ship("ship");
  TGameObject* shooter = Ship("shooter", 5000);
  // The models in place of those the ships were made with (the last child
  // of a name is the one found).
  auto* struck = new TGameObjectRegenAIModel("ai", ship);
  auto* firing = new TGameObjectShipAIModel("ai", shooter);
  std::string heard;
  auto record = [&heard](TBaseGameObject* model, const char* event) {
    dynamic_cast<TGameEvent*>(model->Find(event))->SetCallback([&heard, event](TEngineObject* o, TEngineObject* d) {
      heard += std::string(event) + "(" + dynamic_cast<TBaseGameObject*>(o)->Name() + "," +
               (d ? dynamic_cast<TBaseGameObject*>(d)->ClassName() : "nil") + ") ";
    });
  };
  record(firing, "onDamage");
  record(struck, "enableFluctuationMove");
  Set(ship, "shield", 0);
  Set(ship, "armor", 0);
  auto* e = new TDamageEffect("dmg", ship->effects);
  e->damage->setValue(40);
  e->initiatorLink->setValue(shooter);
  e->onEnable->SetEventData(ship);
  e->onEnable->Event();
  EXPECT_EQ(heard, "enableFluctuationMove(ship,nil) onDamage(shooter,TDamageEffect) ");
  auto* damaged = dynamic_cast<TGameEvent*>(struck->Find("onDamaged"));
  EXPECT_EQ(damaged->eventObj->Value(), static_cast<TEngineObject*>(ship));
  EXPECT_FLOAT_EQ(Cur(ship, "durability"), 60.0f);  // the hit itself still lands
}

TEST_F(Damage, SplashReachesShipsByTheirSurfaceDistance) {
  // Surfaces: b touches the struck ship (0), d sits at the rim (100) before
  // c at 50 in the list, e is beyond the rim, f is indestructible.
  TGameObject* a = Ship("a", 0);
  TGameObject* b = Ship("b", 100);
  TGameObject* d = Ship("d", 0);
  d->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(0, 200, 0));
  TGameObject* c = Ship("c", -150);
  TGameObject* e = Ship("e", 0);
  e->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(0, -201, 0));
  TGameObject* f = Ship("f", 0);
  f->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(0, 0, 150));
  f->indestructable->setValue(1);
  for (TGameObject* s : {a, b, c, d, e, f}) {
    Set(s, "shield", 0);
    Set(s, "armor", 0);
  }
  Hit(a, 40, 0, 0, 100);
  EXPECT_FLOAT_EQ(Cur(a, "durability"), 60.0f);
  EXPECT_FLOAT_EQ(Cur(b, "durability"), 60.0f);  // full share at distance 0
  EXPECT_FLOAT_EQ(Cur(c, "durability"), 70.0f);  // 1 - 50²/100² of what a took, though d came first
  EXPECT_FLOAT_EQ(Cur(d, "durability"), 100.0f);  // at the rim: notified with nothing
  EXPECT_FLOAT_EQ(Cur(e, "durability"), 100.0f);
  EXPECT_FLOAT_EQ(Cur(f, "durability"), 100.0f);
  // Splash 0 reaches only the struck ship.
  Hit(a, 40, 0, 0, 0);
  EXPECT_FLOAT_EQ(Cur(a, "durability"), 20.0f);
  EXPECT_FLOAT_EQ(Cur(b, "durability"), 60.0f);
}

TEST_F(Damage, AShipWhoseHullFallsToZeroIsDestroyedUnlessIndestructible) {
  TGameObject* ship = Ship("ship");
  TGameObject* rock = Ship("rock", 1000);
  rock->indestructable->setValue(1);
  for (TGameObject* s : {ship, rock}) {
    Set(s, "shield", 0);
    Set(s, "armor", 0);
  }
  Hit(ship, 150, 0, 0);
  Hit(rock, 150, 0, 0);
  EXPECT_EQ(ship->isDestroyed->Value(), 1);
  EXPECT_EQ(rock->isDestroyed->Value(), 0);
  EXPECT_FLOAT_EQ(Cur(rock, "durability"), 100.0f);  // raised back to its max
}

TEST_F(Damage, NanoDamageGoesOnOverTimeAndGravityGivesTheEngineBack) {
  TGameObject* ship = Ship("ship");
  Set(ship, "shield", 0);
  Set(ship, "armor", 0);
  auto* nano = new TDamageNano("dmg", ship->effects);
  nano->damage->setValue(10);  // also 10 per second
  nano->time->setValue(1);
  nano->onEnable->SetEventData(ship);
  nano->onEnable->Event();
  EXPECT_FLOAT_EQ(Cur(ship, "durability"), 90.0f);
  auto timing = [&]() -> TTimingDamage* {
    for (TBaseGameObject* c : *ship->effects->Children())
      if (auto* t = dynamic_cast<TTimingDamage*>(c); t && !t->IsDeleted()) return t;
    return nullptr;
  };
  ASSERT_NE(timing(), nullptr);
  EXPECT_EQ(timing()->Name().rfind("timingDmg", 0), 0u);
  for (int i = 0; i < 3; ++i) Tick(250);
  EXPECT_NE(timing(), nullptr);
  Tick(250);
  EXPECT_NEAR(Cur(ship, "durability"), 80.0f, 1e-3);
  EXPECT_EQ(timing(), nullptr);  // gone after its time
  // Gravity: p_engine 100 lowered by 30 for 0.5 s, then given back exactly.
  auto* grav = new TDamageGravity("grav", ship->effects);
  grav->speedDamage->setValue(30);
  grav->time->setValue(0.5f);
  Set(ship, "p_engine", 80);
  ship->Gauge("p_engine")->max->setValue(100);
  grav->onEnable->SetEventData(ship);
  grav->onEnable->Event();
  EXPECT_FLOAT_EQ(Cur(ship, "p_engine"), 50.0f);
  EXPECT_FLOAT_EQ(ship->Gauge("p_engine")->max->Value(), 70.0f);
  Tick(300);
  EXPECT_FLOAT_EQ(Cur(ship, "p_engine"), 50.0f);
  Tick(300);
  EXPECT_FLOAT_EQ(Cur(ship, "p_engine"), 80.0f);
  EXPECT_FLOAT_EQ(ship->Gauge("p_engine")->max->Value(), 100.0f);
}

TEST_F(Damage, ATimedDamageTakesItsClassFromTheNumberItHolds) {
  // Made by class name and filled from text, as a script or a saved game
  // makes one: the number names the damage class of its ticks.
  struct Case {
    std::string dmgType;
    float hullAfter;  // 10 per second for 1 s
  } cases[] = {
      {std::to_string(GameClassId("TDamageEffect")), 90},
      {std::to_string(GameClassId("tdamagekinetic")), 90},  // the name's case does not matter
      {"0", 100},                                            // no class: nothing
      {"12345", 100},                                        // no such class: nothing
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dmgType);
    const std::string name = "ship" + std::to_string(n++);
    TGameObject* ship = Ship(name.c_str(), 1000.0f * static_cast<float>(n));
    Set(ship, "shield", 0);
    Set(ship, "armor", 0);
    auto* t = dynamic_cast<TTimingDamage*>(FindGameClass("TTimingDamage")->create("timingDmg", ship->effects));
    ASSERT_NE(t, nullptr);
    t->dmgType->stringUpdate(c.dmgType);
    t->dmgPerSecond->stringUpdate("10");
    t->time->stringUpdate("1");
    t->onEnable->Event();
    for (int i = 0; i < 4; ++i) Tick(250);
    EXPECT_NEAR(Cur(ship, "durability"), c.hullAfter, 1e-3);
  }
}

TEST_F(Damage, NanoDamageNamesItsTimedClassByNumber) {
  TGameObject* ship = Ship("ship");
  auto* nano = new TDamageNano("dmg", ship->effects);
  nano->time->setValue(1);
  nano->onEnable->SetEventData(ship);
  nano->onEnable->Event();
  for (TBaseGameObject* c : *ship->effects->Children())
    if (auto* t = dynamic_cast<TTimingDamage*>(c)) {
      EXPECT_EQ(t->dmgType->stringValue(), std::to_string(GameClassId("TDamageEffect")));
      EXPECT_EQ(GameClassById(t->dmgType->Value()), FindGameClass("TDamageEffect"));
      return;
    }
  ADD_FAILURE() << "no timed damage";
}

TEST_F(Damage, AnEffectWithoutATargetIsReported) {
  auto* e = new TDamageEffect("dmg", obj);
  EXPECT_EQ(FirstReport([&] { e->onTick->Event(); }), "w4575yfgtyfr");
}

TEST_F(Damage, TheMagnetSetsOffRocketsAndMinesWithinItsSplash) {
  TGameObject* holder = Ship("holder");
  TGameObject* rocket = Ship("rocket", 150);    // surface 50
  TGameObject* mine = Ship("mine", -190);      // surface 90
  TGameObject* far = Ship("far", 300);         // surface 200
  TGameObject* ship = Ship("near_ship", -150);  // not a rocket
  rocket->SOClass->setValue(kRocketClass);
  mine->SOClass->setValue(kMineClass);
  far->SOClass->setValue(kRocketClass);
  auto* magnet = new TMagnitEffect("magnet", holder->effects);
  magnet->splash->setValue(100);
  magnet->onEnable->SetEventData(holder);
  magnet->onEnable->Event();
  Tick(30);
  EXPECT_EQ(rocket->isDestroyed->Value(), 1);
  EXPECT_EQ(mine->isDestroyed->Value(), 1);
  EXPECT_EQ(far->isDestroyed->Value(), 0);
  EXPECT_EQ(ship->isDestroyed->Value(), 0);
}

}  // namespace
