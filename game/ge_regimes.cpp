/*
 * Switches the special modes of the player's ship on and off by shifting its gauges and factors. A
 * regime finds its ship through the list that holds it, works out its shifts from balance
 * constants when enabled, and keeps them in members so that disabling subtracts the same numbers
 * even if gauges or constants have moved since. Two regimes work on the temperature from their
 * tick instead. Defence and attack also act on single hits and shots, through hooks that callers
 * reach by way of MainPlayerShipRegime. A missing gauge or value just skips its step.
 */
#include "game/ge_regimes.h"

#include <cmath>

#include "game/ge_camera.h"
#include "game/ge_lists.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PlayerPhysic.h"

namespace {

// Changes a gauge's current value and maximum so that neither is clamped by
// the other: a rising maximum first, a falling one last.
void AddToGauge(TGameObjectParam* g, float dCur, float dMax) {
  if (!g) return;
  // From 100 of 100 with +50 on both, the maximum goes to 150 before the current value follows.
  // With -50 on both, the current value drops to 100 before the maximum does.
  if (dMax > 0) g->max->setValue(g->max->Value() + dMax);
  g->cur->setValue(g->cur->Value() + dCur);
  if (dMax <= 0) g->max->setValue(g->max->Value() + dMax);
}

void AddTo(TGameObjectSubParam* v, float d) {
  if (v) v->setValue(v->Value() + d);
}

// A missing value reads as 0, so it contributes nothing to a sum.
float ValueOf(TGameObjectSubParam* v) { return v ? v->Value() : 0.0f; }

TGameObjectSubParam* DamageValue(TBaseGameObject* damage, const char* name) {
  return damage ? dynamic_cast<TGameObjectSubParam*>(damage->Find(name)) : nullptr;
}

// The frame time (ms) a tick event hands its callback.
float TickMs(TEngineObject* data) {
  // Event data of another type gives 0 ms, which makes a step scaled by time add nothing.
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  return ticked ? ticked->LastTickTime() : 0.0f;
}

// The player's afterburner overheat (a value of the player object).
float ForsageOverheat() {
  TBaseGameObject* player = SystemNode("player");
  auto* v = player ? dynamic_cast<TGameObjectSubParam*>(player->Find("playerShipForsageOverheat")) : nullptr;
  // 25 stands in when the player node or its value is missing.
  return v ? v->Value() : 25.0f;
}

}  // namespace

float BalConstant(const char* name, float fallback) {
  TBaseGameObject* bal = GameGlobals().bal;
  auto* v = bal ? dynamic_cast<TGameObjectSubParam*>(bal->Find(name)) : nullptr;
  // A child of the wrong type counts as missing too. Callers that read a percentage without a
  // fallback get 0 percent, not 100.
  return v ? v->Value() : fallback;
}

IPlayerShipRegime* MainPlayerShipRegime(TBaseGameObject* ship) {
  TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
  // The regime is found by this node name alone. One under another name still shifts gauges but is
  // not returned here.
  TBaseGameObject* regime = effects ? effects->Find("pshipRegime") : nullptr;
  return dynamic_cast<IPlayerShipRegime*>(regime);
}

// ---- base ----

void TPlayerShipBaseRegime::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // The ticks of the stabilization and low-speed freeze regimes are started here; neither regime
  // activates its own.
  onTick->Activate();
  onEnable->Event();
}

TBaseGameObject* TPlayerShipBaseRegime::Ship() const {
  // Two steps up: the list holding the regime, then that list's owner.
  TBaseGameObject* list = Parent();
  return list ? list->Parent() : nullptr;
}

TGameObjectParam* TPlayerShipBaseRegime::Gauge(const char* name) const {
  TBaseGameObject* ship = Ship();
  // Gauges sit in the ship's "param" list, while ShipValue looks directly among the ship's
  // children. Both search anew on each call, so no pointer into the ship is kept.
  TBaseGameObject* params = ship ? ship->Find("param") : nullptr;
  return params ? dynamic_cast<TGameObjectParam*>(params->Find(name)) : nullptr;
}

TGameObjectSubParam* TPlayerShipBaseRegime::ShipValue(const char* name) const {
  TBaseGameObject* ship = Ship();
  return ship ? dynamic_cast<TGameObjectSubParam*>(ship->Find(name)) : nullptr;
}

// Every disable below undoes only an enabled regime: an owner that disables
// a regime and then destroys it takes its amounts back once.

// ---- defence ----

void TPlayerShipDefenceRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  if (TGameObjectParam* shield = Gauge("shield")) {
    // Stored as a difference: a speed of 10 with a coefficient of 150 gives 15 - 10 = 5. A
    // coefficient of 100 changes nothing.
    shieldSpeed = shield->speed->Value() * BalConstant("defenceRegimeRegenKoeff") / 100 - shield->speed->Value();
    AddTo(shield->speed, shieldSpeed);
  }
  if (TGameObjectParam* t = Gauge("temperature")) {
    // The absolute value makes this a push towards heat even when the ship is cooling: a speed of
    // -4 with a coefficient of 50 gives +2, leaving -2.
    temperatureSpeed = std::fabs(t->speed->Value()) * BalConstant("defenceRegimeOverheatCoeff") / 100;
    AddTo(t->speed, temperatureSpeed);
    // A single jump on switching on, a percentage of the maximum. It is not remembered, and
    // disabling does not take it back.
    AddTo(t->cur, t->max->Value() * BalConstant("defenceRegimeStartOverheat") / 100);
  }
}

void TPlayerShipDefenceRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  if (TGameObjectParam* shield = Gauge("shield")) AddTo(shield->speed, -shieldSpeed);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, -temperatureSpeed);
}

void TPlayerShipDefenceRegime::applyToDamage(TBaseGameObject* damage) {
  // A percentage that remains: a coefficient of 40 turns 50 damage into 20. The effect's
  // "temperatureSelf" is left alone.
  const float k = BalConstant("defenceRegimeDamageCoeff") / 100;
  for (const char* n : {"damage", "shieldDamage", "armorDamage"})
    if (TGameObjectSubParam* v = DamageValue(damage, n)) v->setValue(v->Value() * k);
}

void TPlayerShipDefenceRegime::applyToShot(TBaseGameObject* damage) {
  // Only the difference from 100 percent is added here. With a coefficient of 150, a shot whose
  // "temperatureSelf" is 10 adds 5; a coefficient below 100 would cool instead.
  if (TGameObjectParam* t = Gauge("temperature"))
    AddTo(t->cur,
          ValueOf(DamageValue(damage, "temperatureSelf")) * (BalConstant("defenceRegimeWeaponOverheatCoeff") - 100) / 100);
}

// ---- attack ----

void TPlayerShipAttackRegime::applyToShot(TBaseGameObject* damage) {
  // Must be read before the loop, which raises "damage" itself. For 40 damage half is 20: the shot
  // leaves with 60 and the shield pays 40, the full original damage.
  const float half = ValueOf(DamageValue(damage, "damage")) / 2;
  for (const char* n : {"damage", "shieldDamage", "armorDamage"})
    if (TGameObjectSubParam* v = DamageValue(damage, n)) v->setValue(v->Value() + v->Value() / 2);
  TGameObjectParam* shield = Gauge("shield");
  if (!shield) return;
  AddTo(shield->cur, -2 * half);
  // The regime ends itself once the shield is used up. This stays the last step, as nothing should
  // touch the regime after Destroy.
  if (shield->cur->Value() <= 0) Destroy();
}

// ---- heat and freeze ----

void TPlayerShipHeatRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  // Kept in the member, so that a constant changed in the meantime cannot leave a remainder on the
  // gauge.
  force = BalConstant("t_force", 5);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, force);
}

void TPlayerShipHeatRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, -force);
}

void TPlayerShipFreezeRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  // Heat's mirror image: force itself is negative, so adding it cools, and subtracting it on
  // disable raises the speed again.
  force = -BalConstant("t_force", 5);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, force);
}

void TPlayerShipFreezeRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, -force);
}

// ---- stabilization ----

void TPlayerShipStabilizationRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  // Nothing is added yet; the first tick picks the direction.
  TPlayerShipBaseRegime::onEnableFunc(o, d);
}

void TPlayerShipStabilizationRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  // The tick stops first, so that it cannot put a force back after the removal below.
  onTick->Deactivate();
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, -force);
  // Zero means that no force is on the gauge, which is what the tick's swap starts from.
  force = 0;
}

void TPlayerShipStabilizationRegime::onTickFunc(TEngineObject*, TEngineObject*) {
  TGameObjectParam* t = Gauge("temperature");
  if (!t) return;
  const float n = BalConstant("t_normalize", 2);
  // Pulls the temperature towards zero. With n = 2, a value of 30 gives -2 and a value of -5 gives
  // +2; exactly 0 counts with the negative side.
  const float target = t->cur->Value() > 0 ? -n : n;
  // While the direction holds, the speed is left alone; the rounding keeps small float differences
  // from causing a swap.
  if (std::lround(force) == std::lround(target)) return;
  // The old force comes off before the new one goes on, so only one is ever applied. Turning from
  // +2 to -2 moves the speed by -4 in all.
  AddTo(t->speed, -force);
  force = target;
  AddTo(t->speed, force);
}

// ---- stealth ----

void TPlayerShipStealthRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  if (auto* inv = dynamic_cast<TGameObjectInvisibilityParam*>(Ship() ? Ship()->Find("invisible") : nullptr))
    inv->setValue(1);
  // Turns a factor into a relative change: 0.5 becomes -0.5, so an engine maximum of 100 gets -50.
  const float speed = BalConstant("t_stealth_speed", 0.5f) - 1;
  if (TGameObjectParam* e = Gauge("p_engine")) {
    engineMax = speed * e->max->Value();
    engineCur = speed * e->cur->Value();
    // Both amounts are computed before either is applied, since changing one end of the gauge may
    // affect the other.
    AddToGauge(e, engineCur, engineMax);
  }
  if (TGameObjectSubParam* w = ShipValue("weapon_speed_factor")) {
    // The fallback 0.7 takes 30 percent off the factor's present value.
    weaponSpeed = (BalConstant("t_stealth_reload", 0.7f) - 1) * w->Value();
    AddTo(w, weaponSpeed);
  }
}

void TPlayerShipStealthRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  if (auto* inv = dynamic_cast<TGameObjectInvisibilityParam*>(Ship() ? Ship()->Find("invisible") : nullptr))
    inv->setValue(0);
  // If the gauge was absent on enabling, the amounts are still at their initial 0 and this changes
  // nothing.
  AddToGauge(Gauge("p_engine"), -engineCur, -engineMax);
  AddTo(ShipValue("weapon_speed_factor"), -weaponSpeed);
}

// ---- berserk ----

void TPlayerShipBerserkRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  // The constant is a multiplier and the shift is what exceeds 1: a factor of 2 adds the present
  // value once more and doubles it.
  const float attack = BalConstant("t_berserker_attack", 2) - 1;
  if (TGameObjectParam* f = Gauge("damagefactor")) {
    factorCur = attack * f->cur->Value();
    factorMax = attack * f->max->Value();
    AddToGauge(f, factorCur, factorMax);
  }
  if (TGameObjectParam* shield = Gauge("shield")) {
    // Chosen so that the speed lands on minus the constant whatever it was: with 8 and a constant
    // of 5 the shift is -13, which gives -5. The shield then drains instead of regenerating.
    shieldSpeed = -BalConstant("t_berserker_damage", 5) - shield->speed->Value();
    AddTo(shield->speed, shieldSpeed);
  }
  if (TGameObjectSubParam* w = ShipValue("weapon_speed_factor")) {
    weaponSpeed = (BalConstant("t_berserker_reload", 1.3f) - 1) * w->Value();
    AddTo(w, weaponSpeed);
  }
}

void TPlayerShipBerserkRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  // Subtracting the shifts, rather than writing old values back, keeps changes that others made to
  // these gauges in the meantime.
  AddToGauge(Gauge("damagefactor"), -factorCur, -factorMax);
  if (TGameObjectParam* shield = Gauge("shield")) AddTo(shield->speed, -shieldSpeed);
  AddTo(ShipValue("weapon_speed_factor"), -weaponSpeed);
}

// ---- afterburner ----

void TPlayerShipForsageRegime::onEnableFunc(TEngineObject* o, TEngineObject* d) {
  TPlayerShipBaseRegime::onEnableFunc(o, d);
  // Read once and stored, because the player's value may change before the afterburner is switched
  // off.
  overheat = ForsageOverheat();
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, overheat);
  BaseAIUnitClass* unit = PhysicUnitOfObject(Ship());
  // A ship without a physics unit or player component still heats up and shakes the camera, but
  // gets no extra speed.
  TPlayerCollisionPhysicComponent* flight = unit ? unit->PlayerComponent() : nullptr;
  if (flight) {
    TGameObjectParam* engine = Gauge("p_engine");
    // The engine's maximum counts as a percentage of the unit's top speed. An engine of 80, a
    // velocity of 200 and a coefficient of 1.5 give 0.8 * 200 * 1.5 = 240; a missing engine gives
    // 0.
    const float top = (engine ? engine->max->Value() : 0.0f) / 100 * unit->GetMaxVelocity() *
                      BalConstant("forsageMaxSpeedCoefficient");
    flight->StartForsage(top, BalConstant("forsageAccselerationTime"), BalConstant("forsageDecelerationTime"));
  }
  // A quake of no duration is no quake (the camera would report it).
  const float quakeTime = BalConstant("forsageQuakeTime");
  if (quakeTime != 0 && GameCamera())
    GameCamera()->StartQuake(1, quakeTime, BalConstant("forsageQuakeAmplitude"),
                             BalConstant("forsageQuakeFrequency"));
}

void TPlayerShipForsageRegime::onDisableFunc(TEngineObject* o, TEngineObject* d) {
  if (!enabled) return;
  TPlayerShipBaseRegime::onDisableFunc(o, d);
  if (TGameObjectParam* t = Gauge("temperature")) AddTo(t->speed, -overheat);
  BaseAIUnitClass* unit = PhysicUnitOfObject(Ship());
  // Ends the boost only; the camera quake is not stopped here and is left to its own duration.
  if (TPlayerCollisionPhysicComponent* flight = unit ? unit->PlayerComponent() : nullptr) flight->StopForsage();
}

// ---- low-speed freeze ----

void TPlayerShipLSFreezeRegime::onTickFunc(TEngineObject*, TEngineObject* data) {
  TGameObjectParam* t = Gauge("temperature");
  TGameObjectParam* e = Gauge("p_engine");
  // An engine without power adds nothing (no division by zero).
  if (!t || !e || e->max->Value() == 0) return;
  // The rate is per second and the tick in milliseconds, hence 0.001. Half engine power with a
  // constant of 5 over 20 ms gives (0.5 - 5) * 0.02 = -0.09. It goes straight into the current
  // value, so disabling has nothing to take back.
  AddTo(t->cur, (e->cur->Value() / e->max->Value() - BalConstant("t_freeze", 5)) * TickMs(data) * 0.001f);
}

void RegisterRegimeClasses() {
  // Each regime is registered under its own class name; a new one needs its line here as well.
  RegisterGameClass<TPlayerShipBaseRegime>("TPlayerShipBaseRegime");
  RegisterGameClass<TPlayerShipDefenceRegime>("TPlayerShipDefenceRegime");
  RegisterGameClass<TPlayerShipAttackRegime>("TPlayerShipAttackRegime");
  RegisterGameClass<TPlayerShipHeatRegime>("TPlayerShipHeatRegime");
  RegisterGameClass<TPlayerShipFreezeRegime>("TPlayerShipFreezeRegime");
  RegisterGameClass<TPlayerShipStabilizationRegime>("TPlayerShipStabilizationRegime");
  RegisterGameClass<TPlayerShipStealthRegime>("TPlayerShipStealthRegime");
  RegisterGameClass<TPlayerShipBerserkRegime>("TPlayerShipBerserkRegime");
  RegisterGameClass<TPlayerShipForsageRegime>("TPlayerShipForsageRegime");
  RegisterGameClass<TPlayerShipLSFreezeRegime>("TPlayerShipLSFreezeRegime");
}
