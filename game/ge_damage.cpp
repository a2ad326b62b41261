/*
 * Applies hits to the gauges of game objects and runs the effects that last for a time. Enabling a
 * damage effect scales its values, stores the struck object and fires its own tick, which notifies
 * that object, then the ships within the splash radius, and destroys the effect. The notified
 * objects receive the effect as event data, and the apply methods hold the rule by which each
 * damage class spends its values on the gauges. Timed effects count their ticks in seconds and
 * destroy themselves when their time is reached.
 */
#include "game/ge_damage.h"

#include <algorithm>
#include <vector>

#include "core/Errors.h"
#include "game/ge_gameobject.h"
#include "game/ge_lists.h"
#include "game/ge_ranges.h"
#include "game/ge_worldlists.h"

namespace {

// Null when the object is not a TGameObject or has no such gauge. Cur then reads 0 and SetCur does
// nothing, so the damage rules treat a missing shield or armour as an empty one.
TGameObjectParam* Gauge(TBaseGameObject* object, const char* name) {
  auto* g = dynamic_cast<TGameObject*>(object);
  return g ? dynamic_cast<TGameObjectParam*>(g->param->Find(name)) : nullptr;
}

float Cur(TGameObjectParam* g) { return g ? g->cur->Value() : 0.0f; }
void SetCur(TGameObjectParam* g, float v) {
  if (g) g->cur->setValue(v);
}
void AddCur(TGameObjectParam* g, float delta) { SetCur(g, Cur(g) + delta); }

// Milliseconds of the last tick, taken from the ticked list in the event data. Other data gives 0,
// and a timed effect then makes no progress.
float FrameMs(TEngineObject* data) {
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  return ticked ? ticked->LastTickTime() : 0.0f;
}

// The game object of a registration entry of "targetedObjects".
TGameObject* Registered(TBaseGameObject* entry) {
  auto* e = dynamic_cast<TGameEvent*>(entry);
  return e ? dynamic_cast<TGameObject*>(e->GetEventObject()) : nullptr;
}

TBaseRenderUnit* UnitOf(TEngineObject* object) {
  auto* s = dynamic_cast<TBaseGameSceneObject*>(object);
  return s ? s->GetBRUHex() : nullptr;
}

}  // namespace

// ---- damage effect ----

TDamageEffect::TDamageEffect(const std::string& name, TBaseGameObject* parent) : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TDamageEffect::TDamageEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TDamageEffect::MakeChildren() {
  auto number = [this](const char* n) { return Part(new TGameObjectSubParam(n, this)); };
  splash = number("splash");
  time = number("time");
  damage = number("damage");
  shieldDamage = number("shieldDamage");
  armorDamage = number("armorDamage");
  speedDamage = number("speedDamage");
  temperatureEnemy = number("temperatureEnemy");
  temperatureSelf = number("temperatureSelf");
  damagingObject = Part(new TGameObjectFreeLink("damagingObject", this));
}

void TDamageEffect::onEnableFunc(TEngineObject*, TEngineObject* target) {
  enabled = 1;
  if (TGameObjectParam* defence = Gauge(dynamic_cast<TBaseGameObject*>(target), "defencefactor")) {
    // The gauge is a percentage: at 50, a damage of 40 becomes 20. The result overwrites the
    // effect's own values, so each enabling scales them again. A target without the gauge takes
    // them unscaled.
    const float f = defence->cur->Value() * 0.01f;
    for (TGameObjectSubParam* v : {damage, shieldDamage, armorDamage}) v->setValue(v->Value() * f);
  }
  // The link must be set before the tick fires, since onTickFunc finds the struck object through
  // it.
  damagingObject->setValue(target);
  onTick->Event();
}

// Hands this same effect to both sides, the target first, so both handlers read the values it
// holds at that moment. The shooter is told even when the object hit is not a TGameObject.
void TDamageEffect::notify(TBaseGameObject* obj) {
  if (auto* target = dynamic_cast<TGameObject*>(obj)) {
    target->onDamaged->SetEventData(this);
    target->onDamaged->Event();
  }
  if (auto* shooter = dynamic_cast<TGameObject*>(initiatorLink->Value())) {
    shooter->onDamage->SetEventData(this);
    shooter->onDamage->Event();
  }
}

void TDamageEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  auto* p = dynamic_cast<TBaseGameObject*>(damagingObject->Value());
  if (!p) {
    ReportError("w4575yfgtyfr", "mhl");
    return;
  }
  // A struck object of another class is not notified, but the splash still spreads from it.
  if (dynamic_cast<TGameObject*>(p)) notify(p);
  const float radius = splash->Value();
  TBaseGameObjectList* targeted = GameGlobals().targetedObjects;
  if (radius != 0 && targeted && targeted->Children()) {
    // Each splash target gets a share of what the struck object took (not of
    // what the previous splash target left).
    const float took[3] = {damage->Value(), shieldDamage->Value(), armorDamage->Value()};
    TBaseRenderUnit* pUnit = UnitOf(p);
    // Notified objects may leave the list: walk a copy of it.
    std::vector<TGameObject*> targets;
    for (TBaseGameObject* entry : *targeted->Children())
      if (TGameObject* m = entry ? Registered(entry) : nullptr) targets.push_back(m);
    for (TGameObject* m : targets) {
      // The struck object has had its hit above, so a null unit drops it here together with
      // targets that have no mesh. Ships alone take splash.
      TBaseRenderUnit* mUnit = m == p ? nullptr : m->GetBRUHex();
      if (!mUnit || m->SOClass->Value() != TGameObject::kShip) continue;
      int32_t d = GetHexRange(pUnit, mUnit);
      if (static_cast<float>(d) > radius) continue;
      // A negative range counts as contact and gets the full share.
      d = std::max(d, 0);
      if (m->indestructable->Value() != 0) continue;
      // The share falls with the square of the distance, then scales by the ship's own defence.
      // With radius 10, range 5 and defence 100 it is 1 - 25/100 = 0.75, so a damage of 40 becomes
      // 30; at range 10 nothing is left.
      const float f = (1.0f - static_cast<float>(d) * static_cast<float>(d) / (radius * radius)) *
                      Cur(Gauge(m, "defencefactor")) * 0.01f;
      // The effect's own values are replaced for each ship because notify passes the effect
      // itself, not a copy.
      damage->setValue(took[0] * f);
      shieldDamage->setValue(took[1] * f);
      armorDamage->setValue(took[2] * f);
      notify(m);
    }
  }
  Destroy();
}

// The gauges are read again after each step, so a hit that empties the shield goes on to the
// armour and perhaps the hull. Each layer takes its own full value; what the layer above absorbed
// is not deducted. With shield 30, armour 50, shield damage 40 and armour damage 20, the shield is
// used up, the armour drops to 30 and the hull is spared.
void TDamageEffect::applyThrough(TGameObject* t) {
  TGameObjectParam* shield = Gauge(t, "shield");
  TGameObjectParam* armor = Gauge(t, "armor");
  if (Cur(shield) > 0) AddCur(shield, -shieldDamage->Value());
  if (Cur(shield) <= 0 && Cur(armor) > 0) AddCur(armor, -armorDamage->Value());
  if (Cur(shield) <= 0 && Cur(armor) <= 0) AddCur(Gauge(t, "durability"), -damage->Value());
  AddCur(Gauge(t, "temperature"), temperatureEnemy->Value());
}

void TDamageEffect::apply(TGameObject* target) { applyThrough(target); }
void TDamageRocket::apply(TGameObject* target) { applyThrough(target); }
void TDamageDark::apply(TGameObject* target) { applyThrough(target); }

// The plain damage reaches the hull even when the shield holds. With shield 30 and shield damage
// 50, the shield goes to 0 and the hull loses 20 plus the plain damage.
void TDamageEnergy::apply(TGameObject* t) {
  TGameObjectParam* shield = Gauge(t, "shield");
  const float s = Cur(shield), sd = shieldDamage->Value();
  float overflow = 0;
  if (s >= sd) {
    SetCur(shield, s - sd);
  } else {
    // What the shield could not hold goes on to the hull.
    overflow = sd - s;
    SetCur(shield, 0);
  }
  AddCur(Gauge(t, "durability"), -(overflow + damage->Value()));
  // Heat passes only when no shield is left, which includes a hit that uses it up exactly.
  if (Cur(shield) <= 0) AddCur(Gauge(t, "temperature"), temperatureEnemy->Value());
}

// The energy rule with armour in place of the shield: armour 25 against armour damage 40 sends 15
// on to the hull with the plain damage. The shield plays no part, and the heat is added whether or
// not the armour holds.
void TDamageKinetic::apply(TGameObject* t) {
  TGameObjectParam* armor = Gauge(t, "armor");
  const float a = Cur(armor), ad = armorDamage->Value();
  float overflow = 0;
  if (a >= ad) {
    SetCur(armor, a - ad);
  } else {
    overflow = ad - a;
    SetCur(armor, 0);
  }
  AddCur(Gauge(t, "durability"), -(overflow + damage->Value()));
  AddCur(Gauge(t, "temperature"), temperatureEnemy->Value());
}

// Drains the shield alone; nothing carries over to armour or hull when it runs out.
void TDamageEMP::apply(TGameObject* t) { AddCur(Gauge(t, "shield"), -shieldDamage->Value()); }

// Hits the hull directly, past shield and armour, then leaves a timed effect in the list that
// holds this one. The follow-up repeats the same damage per second for "time" seconds through
// plain TDamageEffect objects, which go by the base rule and are scaled by the defence again.
void TDamageNano::apply(TGameObject* t) {
  AddCur(Gauge(t, "durability"), -damage->Value());
  TBaseGameObject* list = Parent();
  if (!list) return;
  auto* timing = new TTimingDamage("timingDmg", list);
  // The list may already hold a follow-up from an earlier hit under the same name.
  timing->MakeUniqueName();
  timing->dmgType->setValue(GameClassId("TDamageEffect"));
  timing->time->setValue(time->Value());
  timing->dmgPerSecond->setValue(damage->Value());
  timing->onEnable->Event();
}

// Touches no gauge itself: the engine loss is left to a timed effect, which outlives this one and
// can give the power back.
void TDamageGravity::apply(TGameObject*) {
  TBaseGameObject* list = Parent();
  if (!list) return;
  auto* timing = new TTimingGravDamage(Name() + "_dmg", list);
  timing->MakeUniqueName();
  // Must be set before onEnable fires, because enabling subtracts it from the engine at once.
  timing->speedDmg->setValue(speedDamage->Value());
  timing->time->setValue(time->Value());
  timing->onEnable->Event();
}

void TDamageEffect::CopyTo(TBaseGameObject* dest, bool byReference) {
  // The values go through the interface, so the copy may be of another damage class. A destination
  // without the interface gets the base copy only.
  auto* copy = dynamic_cast<IDamageEffect*>(dest);
  if (!copy) {
    TGameObjectEffect::CopyTo(dest, byReference);
    return;
  }
  copy->setDamagingObject(getDamagingObject());
  copy->setDamage(getDamage());
  copy->setSplash(getSplash());
  copy->setTime(getTime());
  copy->setShieldDamage(getShieldDamage());
  copy->setArmorDamage(getArmorDamage());
  copy->setSpeedDamage(getSpeedDamage());
  copy->setTemperatureEnemy(getTemperatureEnemy());
  copy->setTemperatureSelf(getTemperatureSelf());
}

void TDamageEffect::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectEffect::InitFromPool(name, parent);
  // The tick stays off after the base set-up because onEnableFunc fires it by hand, once the
  // target is known.
  onTick->Deactivate();
}

void TDamageEffect::Destroy() {
  if (IsDeleted()) return;
  // A pooled effect is used again, so its link is cleared to keep it from pointing at the last
  // target.
  if (PoolSlot()) damagingObject->setValue(nullptr);
  TGameObjectEffect::Destroy();
}

// ---- damage over time ----

TTimingDamage::TTimingDamage(const std::string& name, TBaseGameObject* parent) : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TTimingDamage::TTimingDamage(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TTimingDamage::MakeChildren() {
  dmgType = Part(new TGameObjectIntParam("dmgType", this));
  dmgPerSecond = Part(new TGameObjectSubParam("dmgPerSecond", this));
  time = Part(new TGameObjectSubParam("time", this));
  timeLeft = Part(new TGameObjectSubParam("timeLeft", this));
}

void TTimingDamage::onEnableFunc(TEngineObject*, TEngineObject*) {
  enabled = 1;
  onTick->Activate();
}

void TTimingDamage::onDisableFunc(TEngineObject*, TEngineObject*) {
  enabled = 0;
  onTick->Deactivate();
}

// Despite its name, timeLeft counts up from its starting value and the effect ends when it reaches
// "time". Each tick makes a separate damage object, so the usual notification and class rule apply
// to every share.
void TTimingDamage::onTickFunc(TEngineObject*, TEngineObject* data) {
  const float ms = FrameMs(data);
  timeLeft->setValue(timeLeft->Value() + ms * 0.001f);
  TBaseGameObject* list = Parent();
  const TGameClass* dmgClass = GameClassById(dmgType->Value());
  if (list && dmgClass && dmgClass->create) {
    auto* part = dynamic_cast<TDamageEffect*>(dmgClass->create(Name() + "_dmg", list));
    if (part) {
      part->MakeUniqueName();
      // The share follows the frame time: a 20 ms tick at 50 per second gives 0.02 * 50 = 1.
      part->damage->setValue(ms * 0.001f * dmgPerSecond->Value());
      // The parent of the effect list is the object that holds the effects; onEnableFunc of the
      // new damage object receives it as the target.
      part->onEnable->SetEventData(list->Parent());
      part->onEnable->Event();
    }
  }
  // Checked after the damage is made, so the tick that reaches the limit still deals its full
  // share.
  if (timeLeft->Value() >= time->Value()) Destroy();
}

// ---- engine power taken for a time ----

TTimingGravDamage::TTimingGravDamage(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TTimingGravDamage::TTimingGravDamage(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TTimingGravDamage::MakeChildren() {
  speedDmg = Part(new TGameObjectSubParam("speedDmg", this));
  time = Part(new TGameObjectSubParam("time", this));
  timeLeft = Part(new TGameObjectSubParam("timeLeft", this));
}

// Looked up at each use through the list's owner, so a holder without an engine gauge skips the
// power change while the time still runs.
TGameObjectParam* TTimingGravDamage::Engine() const {
  TBaseGameObject* list = Parent();
  return list ? Gauge(list->Parent(), "p_engine") : nullptr;
}

void TTimingGravDamage::onEnableFunc(TEngineObject*, TEngineObject*) {
  enabled = 1;
  if (TGameObjectParam* engine = Engine()) {
    // cur first, so that the lower max cannot take a second share of it.
    engine->cur->setValue(engine->cur->Value() - speedDmg->Value());
    engine->max->setValue(engine->max->Value() - speedDmg->Value());
  }
  onTick->Activate();
}

void TTimingGravDamage::onDisableFunc(TEngineObject*, TEngineObject*) {
  // The power is given back once for each enabling; without this check a second disabling would
  // raise the engine above its former values.
  if (enabled == 0) return;
  enabled = 0;
  if (TGameObjectParam* engine = Engine()) {
    // The maximum rises first, the reverse of enabling. With speedDmg 30, an engine at 80 of 100
    // went down to 50 of 70; putting 80 back while the maximum is still 70 would exceed it.
    engine->max->setValue(engine->max->Value() + speedDmg->Value());
    engine->cur->setValue(engine->cur->Value() + speedDmg->Value());
  }
  onTick->Deactivate();
}

void TTimingGravDamage::onTickFunc(TEngineObject*, TEngineObject* data) {
  timeLeft->setValue(timeLeft->Value() + FrameMs(data) * 0.001f);
  if (timeLeft->Value() >= time->Value()) Destroy();
}

// ---- magnet ----

TMagnitEffect::TMagnitEffect(const std::string& name, TBaseGameObject* parent) : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TMagnitEffect::TMagnitEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TMagnitEffect::MakeChildren() {
  splash = Part(new TGameObjectSubParam("splash", this));
  damagingObject = Part(new TGameObjectFreeLink("damagingObject", this));
}

// Unlike a damage effect, the magnet keeps its tick active and searches again on each one.
void TMagnitEffect::onEnableFunc(TEngineObject*, TEngineObject* holder) {
  enabled = 1;
  damagingObject->setValue(holder);
  onTick->Activate();
}

void TMagnitEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  TEngineObject* holder = damagingObject->Value();
  TBaseRenderUnit* holderUnit = UnitOf(holder);
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!holderUnit || !objects || !objects->Children()) return;
  std::vector<TBaseGameSceneObject*> near;
  for (TBaseGameObject* c : *objects->Children()) {
    auto* o = dynamic_cast<TBaseGameSceneObject*>(c);
    if (!o || o == holder || o->IsDeleted()) continue;
    const int32_t cls = o->SOClass->Value();
    if (cls != kRocketClass && cls != kMineClass) continue;
    TBaseRenderUnit* unit = o->GetBRUHex();
    // The limit is inclusive: an object at exactly the splash range is set off.
    if (unit && static_cast<float>(GetHexRange(holderUnit, unit)) <= splash->Value()) near.push_back(o);
  }
  // The events fire after the walk, because their handlers may remove objects from the list being
  // walked.
  for (TBaseGameSceneObject* o : near) o->onDestroyed->Event();
}

// The names matter beyond loading: TDamageNano looks up the number of "TDamageEffect" by its name,
// and TTimingDamage creates its damage objects from such a number.
void RegisterDamageClasses() {
  RegisterGameClass<TDamageEffect>("TDamageEffect");
  RegisterGameClass<TDamageEnergy>("TDamageEnergy");
  RegisterGameClass<TDamageKinetic>("TDamageKinetic");
  RegisterGameClass<TDamageNano>("TDamageNano");
  RegisterGameClass<TDamageRocket>("TDamageRocket");
  RegisterGameClass<TDamageDark>("TDamageDark");
  RegisterGameClass<TDamageEMP>("TDamageEMP");
  RegisterGameClass<TDamageGravity>("TDamageGravity");
  RegisterGameClass<TTimingDamage>("TTimingDamage");
  RegisterGameClass<TTimingGravDamage>("TTimingGravDamage");
  RegisterGameClass<TMagnitEffect>("TMagnitEffect");
}
