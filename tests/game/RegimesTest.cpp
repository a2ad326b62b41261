// Regimes of the player's ship: what each adds while on and takes back when
// off, the damage hooks of the main regime, and the ticking regimes.
#include "GameTestSupport.h"
#include "game/ge_camera.h"
#include "game/ge_regimes.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using gametest::GameTree;

// Builds one bare ship under the game tree, with its gauges, invisibility, weapon speed factor and
// effect list, and checks each regime by before and after readings. A test sets the gauges, puts a
// regime into the effect list, ticks once to switch it on, reads the changed values, then destroys
// it and reads them again. Damage values pass through the hooks of the regime found by
// MainPlayerShipRegime.
class Regimes : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    ship = new TBaseGameObjectList("ship", obj);
    params = new TGameObjectParams("param", ship);
    invisible = new TGameObjectInvisibilityParam("invisible", ship);
    weaponSpeed = new TGameObjectSubParam("weapon_speed_factor", ship);
    weaponSpeed->setValue(100);
    effects = new TGameObjectEffectList("effects", ship);
  }
  // Null when the name is missing or is no TGameObjectParam. Callers use the result unchecked, so
  // only names that TGameObjectParams itself makes will do.
  TGameObjectParam* Gauge(const char* n) { return dynamic_cast<TGameObjectParam*>(params->Find(n)); }
  void SetGauge(const char* n, float cur, float max, float speed = 0, float min = 0) {
    TGameObjectParam* g = Gauge(n);
    // The bounds go in before the value, so cur is not written against a range left by an earlier
    // case. Tests that expect readings below 0 pass a negative min.
    g->min->setValue(min);
    g->max->setValue(max);
    g->cur->setValue(cur);
    g->speed->setValue(speed);
  }
  // Changes an entry that must already exist, as the cast result is used unchecked.
  void Bal(const char* n, float v) { dynamic_cast<TGameObjectSubParam*>(GameGlobals().bal->Find(n))->setValue(v); }
  // A regime made as the player object makes it: on at the next tick.
  template <class T>
  T* Start(const char* name = "pshipRegime") {
    auto* r = new T(name, effects);
    // These 30 ms also count as time spent in the regime; a test that measures a rate has to
    // include them.
    Tick(30);
    return r;
  }
  // A shot's damage values.
  TBaseGameObject* Damage(float damage, float shield = 0, float armor = 0, float temperatureSelf = 0) {
    // The counter keeps the names apart ("dmg1", "dmg2"), since one test may hold several shots
    // under the same parent.
    auto* d = new TBaseGameObjectList("dmg" + std::to_string(++shots), obj);
    const std::pair<const char*, float> values[] = {
        {"damage", damage}, {"shieldDamage", shield}, {"armorDamage", armor}, {"temperatureSelf", temperatureSelf}};
    for (auto [n, v] : values) (new TGameObjectSubParam(n, d))->setValue(v);
    return d;
  }
  static float V(TBaseGameObject* d, const char* n) { return dynamic_cast<TGameObjectSubParam*>(d->Find(n))->Value(); }

  TBaseGameObjectList* ship = nullptr;
  TGameObjectParams* params = nullptr;
  TGameObjectInvisibilityParam* invisible = nullptr;
  TGameObjectSubParam* weaponSpeed = nullptr;
  TGameObjectEffectList* effects = nullptr;
  int shots = 0;
};

TEST_F(Regimes, StealthTakesBackWhatItAddedEvenAfterTheEnginePowerChanged) {
  SetGauge("p_engine", 80, 100);
  auto* r = Start<TPlayerShipStealthRegime>();
  EXPECT_EQ(r->enabled, 1);
  EXPECT_EQ(invisible->isInvisible(), 1);
  EXPECT_FLOAT_EQ(Gauge("p_engine")->max->Value(), 50);
  EXPECT_FLOAT_EQ(Gauge("p_engine")->cur->Value(), 40);
  EXPECT_FLOAT_EQ(weaponSpeed->Value(), 70);
  // Tells apart the ways of giving back: the regime took 40, so 30 + 40 = 70. Doubling the current
  // value would give 60, and restoring the old one 80.
  Gauge("p_engine")->cur->setValue(30);
  r->Destroy();
  EXPECT_EQ(invisible->isInvisible(), 0);
  EXPECT_FLOAT_EQ(Gauge("p_engine")->max->Value(), 100);
  EXPECT_FLOAT_EQ(Gauge("p_engine")->cur->Value(), 70);
  EXPECT_FLOAT_EQ(weaponSpeed->Value(), 100);
}

TEST_F(Regimes, DefenceLeavesItsStartOverheatAndTakesBackTheSpeeds) {
  Bal("defenceRegimeRegenKoeff", 200);
  Bal("defenceRegimeOverheatCoeff", 50);
  Bal("defenceRegimeStartOverheat", 10);
  Bal("defenceRegimeDamageCoeff", 40);
  Bal("defenceRegimeWeaponOverheatCoeff", 150);
  SetGauge("shield", 50, 100, 3);
  SetGauge("temperature", 0, 100, -2, -100);
  auto* r = Start<TPlayerShipDefenceRegime>();
  // The coefficients are percentages: 3 x 200 / 100 = 6 for the shield, -2 x 50 / 100 = -1 for the
  // cooling.
  EXPECT_FLOAT_EQ(Gauge("shield")->speed->Value(), 6);
  EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), -1);
  EXPECT_FLOAT_EQ(Gauge("temperature")->cur->Value(), 10);
  TBaseGameObject* hit = Damage(20, 10, 5);
  MainPlayerShipRegime(ship)->applyToDamage(hit);
  EXPECT_FLOAT_EQ(V(hit, "damage"), 8);
  EXPECT_FLOAT_EQ(V(hit, "shieldDamage"), 4);
  EXPECT_FLOAT_EQ(V(hit, "armorDamage"), 2);
  // Only the extra part of the shot's own heat is added here: 4 x (150 - 100) / 100 = 2, on top of
  // the 10 from the start.
  MainPlayerShipRegime(ship)->applyToShot(Damage(0, 0, 0, 4));
  EXPECT_FLOAT_EQ(Gauge("temperature")->cur->Value(), 12);
  // Only the speeds go back. The 12 degrees gathered stay, so switching the regime off does not
  // cool the ship.
  r->Destroy();
  EXPECT_FLOAT_EQ(Gauge("shield")->speed->Value(), 3);
  EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), -2);
  EXPECT_FLOAT_EQ(Gauge("temperature")->cur->Value(), 12);
}

TEST_F(Regimes, AttackRaisesTheShotFromItsShieldAndEndsWhenTheShieldIsSpent) {
  // The min of -100 leaves room for the shield to end at -10.
  SetGauge("shield", 30, 100, 0, -100);
  auto* r = Start<TPlayerShipAttackRegime>();
  TBaseGameObject* first = Damage(20, 10, 4);
  // The three damages grow by half, while the shield pays the damage as it was before the raise:
  // 30 - 20 = 10, not 0.
  MainPlayerShipRegime(ship)->applyToShot(first);
  EXPECT_FLOAT_EQ(V(first, "damage"), 30);
  EXPECT_FLOAT_EQ(V(first, "shieldDamage"), 15);
  EXPECT_FLOAT_EQ(V(first, "armorDamage"), 6);
  EXPECT_FLOAT_EQ(Gauge("shield")->cur->Value(), 10);
  EXPECT_FALSE(r->IsDeleted());
  MainPlayerShipRegime(ship)->applyToShot(Damage(20));
  EXPECT_FLOAT_EQ(Gauge("shield")->cur->Value(), -10);
  // Read before any further Tick, because a tick may free a destroyed regime.
  EXPECT_TRUE(r->IsDeleted());
}

TEST_F(Regimes, TemperatureRegimesPushTheTemperatureSpeedAndGiveItBack) {
  struct Case {
    const char* name;
    float cur;
    float speedOn;
  };
  // Heat and freeze by "t_force"; stabilization toward 0 by "t_normalize",
  // upward at exactly 0.
  const Case cases[] = {{"TPlayerShipHeatRegime", 0, 5},
                        {"TPlayerShipFreezeRegime", 0, -5},
                        {"TPlayerShipStabilizationRegime", 0, 2},
                        {"TPlayerShipStabilizationRegime", 30, -2},
                        {"TPlayerShipStabilizationRegime", -30, 2}};
  // All cases share one ship, so SetGauge puts the speed back to 0 each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.cur));
    SetGauge("temperature", c.cur, 100, 0, -100);
    TBaseGameObject* r = FindGameClass(c.name)->create("pshipRegime", effects);
    Tick(30);
    // A second tick while on must not push again: heat stays at 5 and does not reach 10.
    Tick(30);
    EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), c.speedOn);
    // Disabled by its owner, then destroyed: the amount goes back once.
    dynamic_cast<TGameObjectEffect*>(r)->onDisable->Event();
    // Giving the amount back twice would leave heat at -5 instead of 0.
    r->Destroy();
    Tick(30);
    EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), 0);
  }
}

TEST_F(Regimes, BerserkDrainsTheShieldAndRaisesTheDamageFactorWhileOn) {
  SetGauge("shield", 50, 100, 3);
  SetGauge("damagefactor", 100, 200);
  auto* r = Start<TPlayerShipBerserkRegime>();
  // The regime takes 8 off the speed, 3 - 8 = -5, so a charging shield drains.
  EXPECT_FLOAT_EQ(Gauge("shield")->speed->Value(), -5);
  EXPECT_FLOAT_EQ(Gauge("damagefactor")->cur->Value(), 200);
  EXPECT_FLOAT_EQ(Gauge("damagefactor")->max->Value(), 400);
  EXPECT_FLOAT_EQ(weaponSpeed->Value(), 130);
  r->Destroy();
  EXPECT_FLOAT_EQ(Gauge("shield")->speed->Value(), 3);
  EXPECT_FLOAT_EQ(Gauge("damagefactor")->cur->Value(), 100);
  EXPECT_FLOAT_EQ(Gauge("damagefactor")->max->Value(), 200);
  EXPECT_FLOAT_EQ(weaponSpeed->Value(), 100);
}

TEST_F(Regimes, OnlyTheMainRegimeIsHandedTheDamageHooks) {
  Start<TPlayerShipAttackRegime>("pshipRegime2");
  // The attack regime is on, but under another name than "pshipRegime", so the lookup gives null.
  // Code that calls the hooks has to allow for that.
  EXPECT_EQ(MainPlayerShipRegime(ship), nullptr);
  auto* main = Start<TPlayerShipDefenceRegime>();
  EXPECT_EQ(MainPlayerShipRegime(ship), static_cast<IPlayerShipRegime*>(main));
  EXPECT_EQ(MainPlayerShipRegime(ship)->GetRegimeClass(), "TPlayerShipDefenceRegime");
}

TEST_F(Regimes, LowSpeedFreezeHeatsByEnginePowerAndAddsNothingWithoutAnEngine) {
  struct Case {
    float engineCur, engineMax, after;
  };
  // (cur / max - t_freeze) x 1 s: 0.5 - 5 = -4.5; a "p_engine" max of 0 adds nothing.
  const Case cases[] = {{50, 100, -4.5f}, {0, 0, 0}};
  // With a max of 0 the whole sum is skipped, the cooling too: the result is 0, not -5, and
  // nothing is divided by 0.
  for (const Case& c : cases) {
    SetGauge("temperature", 0, 100, 0, -100);
    SetGauge("p_engine", c.engineCur, c.engineMax);
    TBaseGameObject* r = Start<TPlayerShipLSFreezeRegime>();
    Tick(970);  // with the 30 ms of the start: one second
    EXPECT_FLOAT_EQ(Gauge("temperature")->cur->Value(), c.after);
    r->Destroy();
    // Lets the destroyed regime go before the next case makes one of the same name.
    Tick(0);
  }
}

TEST_F(Regimes, AnAfterburnerWithoutAQuakeTimeStartsNoQuakeAndReportsNothing) {
  TGameCamera game;
  TGameCamera* saved = GameCamera();
  GameCamera() = &game;
  game.Init();
  SetGauge("temperature", 0, 100, 1, -100);
  TPlayerShipForsageRegime* r = nullptr;
  EXPECT_TRUE(vltest::Reports([&] { r = Start<TPlayerShipForsageRegime>(); }).empty());
  // Put back before the ASSERT below, which leaves the test when it fails and would otherwise
  // leave the global pointing at a camera on the stack.
  GameCamera() = saved;
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(game.Camera()->HasMode(CAM_QUAKE));
  // The afterburner adds 25 to the speed of 1 and takes the same 25 back.
  EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), 26);
  r->Destroy();
  EXPECT_FLOAT_EQ(Gauge("temperature")->speed->Value(), 1);
}

// The afterburner regime on a ship in player mode: the flight model climbs to
// p_engine.max / 100 x top speed x "forsageMaxSpeedCoefficient" and, once the
// regime is gone, comes back down.
TEST_F(Regimes, TheAfterburnerRegimeRampsAPlayerShipToItsTopSpeedAndBack) {
  phtest::SceneMakers makers;
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
  TBaseGameObject* type = phtest::MakeMeshType("ship", phtest::ShipValues());
  auto* config = new PhConfigObjClass(type, unit);
  auto* physics = new BaseAIUnitClass(unit, config);
  config->Free();
  physics->SetPlayerPhType();
  auto* pship = new TBaseGameSceneObject("pship", obj);
  // The regime is given nothing but the ship's effect list, so this link to the unit is its way to
  // the flight model.
  pship->SetBRUHex(unit);
  auto* shipParams = new TGameObjectParams("param", pship);
  auto* engine = dynamic_cast<TGameObjectParam*>(shipParams->Find("p_engine"));
  engine->max->setValue(100);
  auto* shipEffects = new TGameObjectEffectList("effects", pship);
  // A plain factor, not a percentage: 100 / 100 x 200 x 2 = 400.
  Bal("forsageMaxSpeedCoefficient", 2);
  Bal("forsageAccselerationTime", 1);
  Bal("forsageDecelerationTime", 1);
  physics->Params().curMaxVelocity = 200;
  physics->SetVelocityVector(D3DXVECTOR3(200, 0, 0));
  auto run = [&](float seconds) {
    // Steps the flight model alone, 150 times for 1.5 s; the game tree and its regimes do not tick
    // meanwhile.
    for (int i = 0; i < static_cast<int>(seconds * 1000 / 10); ++i) physics->Tick(10);
  };
  auto* r = new TPlayerShipForsageRegime("pshipRegimeForsage", shipEffects);
  Tick(30);
  EXPECT_TRUE(physics->IsForsage());
  EXPECT_FLOAT_EQ(physics->GetForsageSpeed(), 400);
  // Longer than the 1 s set for speeding up, so the ramp has ended when the speed is read. The
  // same holds for slowing down.
  run(1.5f);
  EXPECT_NEAR(physics->GetSpeed(), 400, 1.0f);
  // No game tick follows before the run, so destroying the regime must itself start the way down.
  r->Destroy();
  run(1.5f);
  EXPECT_FALSE(physics->IsForsage());
  EXPECT_NEAR(physics->GetSpeed(), 200, 5.0f);
  Tick(0);
  // The ship outlives this test body, so it has to let go of the unit before the unit is freed.
  pship->SetBRUHex(nullptr);
  physics->Free();
  unit->Free();
  type->FreeSubtree();
}

}  // namespace
