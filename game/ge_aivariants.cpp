/*
 * Picks weapons for the advanced model, plays the heavy ships' manoeuvres and runs the support
 * ships. A support scan sets the anchor lists, fires the ally search and then plays one sequence,
 * chosen by what the search left in curAlly and suicide. Allies feeds both BestAlly, which
 * measures from the anchor, and NearAllies, which measures from the ship. Blast carries harm and
 * healing alike: the shutdown blasts pass positive damage, the core's healing sessions negative.
 * The core's boosted flag ties its sessions to its shutdown, so factors are raised once and
 * lowered only after a raise.
 */
#include "game/ge_aivariants.h"

#include "game/ge_damage.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_lookups.h"
#include "game/ge_pools.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"

namespace {

// The size of the target the advanced model holds back its guns for.
constexpr int32_t kRangeWeaponTargetSize = 2;



// The radius within which a support ship serves its allies.
constexpr float kSupportRadius = 10000;
// What a healing session raises the allies' factors by.
constexpr float kBoost = 1.2f;
// The attitude of full trust.
constexpr float kFullTrust = 100;



// An empty name stands for a null object and for one without a string "ai_model". Two ships
// without a model name therefore compare as having the same model.
std::string ModelName(TBaseGameObject* object) {
  auto* t = dynamic_cast<TGameObjectStringParam*>(object ? object->Find("ai_model") : nullptr);
  return t ? t->Value() : std::string();
}

// Null passes through each step, so callers need a single test on the result.
TGameObjectParam* GaugeOf(TBaseGameObject* object, const char* name) {
  TBaseGameObject* set = object ? object->Find("param") : nullptr;
  return dynamic_cast<TGameObjectParam*>(set ? set->Find(name) : nullptr);
}

// A gauge with max 500 and cur 320 misses 180. An absent gauge counts as 0, so an ally without a
// shield is not taken to need one.
float Missing(TBaseGameObject* object, const char* name) {
  TGameObjectParam* g = GaugeOf(object, name);
  return g ? g->max->Value() - g->cur->Value() : 0.0f;
}

// Multiplies max and cur of the ally's damage and defence factors.
void ScaleFactors(TBaseGameObject* ally, float by) {
  // Both bounds take the same factor, so cur keeps its share of max. Scaling by 1.2 and later by 1
  // / 1.2 brings a factor of 1 back to 1, up to rounding.
  for (const char* name : {"damagefactor", "defencefactor"})
    if (TGameObjectParam* g = GaugeOf(ally, name)) {
      // The bound moves first when it rises and last when it falls, so the
      // value is never held to the other bound.
      const float max = g->max->Value() * by, cur = g->cur->Value() * by;
      if (by >= 1) g->max->setValue(max);
      g->cur->setValue(cur);
      if (by < 1) g->max->setValue(max);
    }
}

// Measures between render units, which is why the callers test UnitOf on the fixed end of a
// search, the ship or the anchor, before they measure.
float CenterRange(TBaseGameObject* a, TBaseGameObject* b) {
  return static_cast<float>(GetCenterRange(UnitOf(a), UnitOf(b)));
}

}  // namespace

void TGameObjectAdvancedAiModel::activateBestWeapon(TEngineObject*, TEngineObject*) {
  auto* enemy = dynamic_cast<TBaseGameSceneObject*>(curEnemy->Value());
  TBaseGameObject* ship = getOwner();
  TBaseGameObject* slots = ship ? ship->Find("slots") : nullptr;
  // Leaving here sends no event, so the weapons stay as the last call left them.
  if (!enemy || !enemy->GetBRUHex() || !slots) return;
  const float d = getRangeToObj(enemy);
  const bool large = IntOf(enemy, "size") == kRangeWeaponTargetSize;
  int it;
  TBaseGameObject* child;
  slots->EnumFirst(it);
  while (slots->EnumNext(it, child)) {
    auto* slot = dynamic_cast<TGameSlot*>(child);
    TGameItem* item = slot ? slot->item->Item() : nullptr;
    if (!item) continue;
    const bool rangeWeapon = IntOf(item, "bulletType") == 1;
    // For a size 2 enemy at distance 3000, a range weapon with minRange 500 and range 4000 goes
    // on, while one with range 2500 goes off. Both ends of the band are included. For other sizes
    // the distance plays no part: items of class 1 that are not range weapons go on and the rest
    // go off.
    const bool on = large ? rangeWeapon && item->minRange->Value() <= d && d <= FloatOf(item, "range")
                          : !rangeWeapon && item->itemClass->Value() == 1;
    (on ? item->onEnable : item->onDisable)->Event();
  }
}

void THeavyShipAiModel::onLargeAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("newAttackManeur_heavy", "newAttackManeur_");
}

void THeavyShipAiModel::onNormalAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("continueAttackManeur_heavy", "continueAttackManeur_");
}

void THeavyShipAiModel::onSmallAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("leaveFromObj_heavy", "leaveFromObj_");
}

// ---- support ships ----

TGameObjectRegenAIModel::TGameObjectRegenAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameObjectShipAIModel(name, parent) {
  MakeChildren();
}

TGameObjectRegenAIModel::TGameObjectRegenAIModel(TBlank b) : TGameObjectShipAIModel(b) { MakeChildren(); }

// Each class of the hierarchy has its own private MakeChildren, run by both of its constructors,
// so the parts exist whichever way the object is made.
void TGameObjectRegenAIModel::MakeChildren() {
  suicide = Part(new TGameObjectIntParam("suicide", this));
  blastShieldDamage = Part(new TGameObjectSubParam("blastShieldDamage", this));
  blastArmorDamage = Part(new TGameObjectSubParam("blastArmorDamage", this));
  blastDamage = Part(new TGameObjectSubParam("blastDamage", this));
  blastSplash = Part(new TGameObjectSubParam("blastSplash", this));
}

// The blast values are only stored here and read at shutdown, so a change made in between alters
// the final blasts. Setting suicide to 0 gives a newly initialised ship its normal scan.
void TGameObjectRegenAIModel::onInit(TEngineObject* o, TEngineObject* d) {
  TGameObjectShipAIModel::onInit(o, d);
  blastDamage->setValue(55);
  blastArmorDamage->setValue(150);
  blastShieldDamage->setValue(1000);
  blastSplash->setValue(2000);
  suicide->setValue(0);
}

void TGameObjectRegenAIModel::Blast(TBaseGameObject* target, float splash, float damage, float shieldDamage,
                                    float armorDamage) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(target);
  // The damage effect is created inside the target's own effects list, so a target without one
  // cannot be blasted.
  if (!so || !so->effects) return;
  auto* hit = dynamic_cast<TDamageEffect*>(NewGameObject("TDamageEffect", "dmgIzm_", so->effects));
  if (!hit) return;
  // Several blasts may sit in the same list, as the three at shutdown do, so the shared base name
  // has to be made unique.
  hit->MakeUniqueName();
  hit->splash->setValue(splash);
  hit->damage->setValue(damage);
  hit->shieldDamage->setValue(shieldDamage);
  hit->armorDamage->setValue(armorDamage);
  // The amounts and the event data must be in place before the event fires, because the event
  // starts the effect.
  hit->onEnable->SetEventData(target);
  hit->onEnable->Event();
}

void TGameObjectRegenAIModel::onShutdown(TEngineObject*, TEngineObject*) {
  // With the values from onInit the three blasts add up to 165 damage, 3000 shield damage and 450
  // armour damage.
  for (int i = 0; i < 3; ++i)
    Blast(getOwner(), blastSplash->Value(), blastDamage->Value(), blastShieldDamage->Value(),
          blastArmorDamage->Value());
}

void TGameObjectRegenAIModel::SupportScan(const char* move, bool keepSuicide) {
  patrols->setAnchor(curAnchor->Value(), maxAnchorRange->Value());
  enemies->setAnchor(curAnchor->Value(), maxAnchorRange->Value());
  // The lines below read curAlly and suicide straight away, so they rely on the search having
  // finished by the time Fire returns.
  Fire("searshBestAlly");
  if (keepSuicide && suicide->Value() != 0) return;  // the suicide runs already
  if (curAlly->Value()) {
    RunSequence(move, "nt_");
  } else if (curPatrolPoint->Value()) {
    RunSequence("patrolProcess", "nt_");
  } else {
    // The search may fill curPatrolPoint, which is why it is tested again; "nothing" plays when
    // there is still no point.
    Fire("searshNewPatrolPoint");
    RunSequence(curPatrolPoint->Value() ? "patrolProcess" : "nothing", "nt_");
  }
}

void TGameObjectRegenAIModel::onScan(TEngineObject*, TEngineObject*) {
  // The flag stays set once the search has raised it, until onInit clears it. Later scans thus
  // replay the suicide and look for no ally.
  if (suicide->Value() != 0) {
    RunSequence("supportSuicide", "nt_");
    return;
  }
  SupportScan("newSupportMove", true);
}

// The player is taken only when nobody targets him yet, he is no farther from the ship than the
// anchor is, and the attitude towards him is below neutral. With the player at 3000 and the anchor
// at 5000 he qualifies; one attacker already on him sends the choice to the ordinary search.
void TGameObjectRegenAIModel::searshBestEnemy(TEngineObject*, TEngineObject*) {
  TBaseGameObject* ship = getOwner();
  auto* player = dynamic_cast<TGameObject*>(PlayerShip());
  TBaseGameObject* anchor = dynamic_cast<TBaseGameObject*>(curAnchor->Value());
  if (player && ship && anchor) {
    if (!UnitOf(anchor)) return;
    int32_t attackers = 0;
    if (auto* targeted = dynamic_cast<TSmartList*>(player->Find("targeted"))) {
      int it;
      TEngineObject* o;
      // Entries without an object are stepped over but add nothing, so an emptied link does not
      // count as an attacker.
      targeted->EnumFirst(it);
      while (targeted->IterNextObject(it, o)) attackers += o != nullptr;
    }
    if (attackers == 0 && UnitOf(player) && UnitOf(ship) && CenterRange(player, ship) <= CenterRange(anchor, ship) &&
        FractionAttitude(FractionOf(ship), FractionOf(player)) < kNeutralAttitude) {
      curAttackTarget->setValue(player);
      curEnemy->setValue(player);
      return;
    }
  }
  SearchRequestsThenBest();
}

std::vector<TBaseGameObject*> TGameObjectRegenAIModel::Allies() {
  std::vector<TBaseGameObject*> allies;
  TBaseGameObject* ship = getOwner();
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!ship || !objects) return allies;
  TFraction* own = FractionOf(ship);
  int it;
  TBaseGameObject* object;
  objects->EnumFirst(it);
  while (objects->EnumNext(it, object)) {
    auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
    if (!so || object == ship || !so->GetBRUHex() || so->SOClass->Value() != TGameObject::kShip) continue;
    TFraction* theirs = FractionOf(object);
    // Attitude must be exactly 100, so 99 is not enough; sharing a fraction name is sufficient
    // whatever the attitude says.
    if (FractionAttitude(own, theirs) == kFullTrust || (own && theirs && own->Name() == theirs->Name()))
      allies.push_back(object);
  }
  return allies;
}

std::vector<TBaseGameObject*> TGameObjectRegenAIModel::NearAllies(bool otherModelOnly) {
  std::vector<TBaseGameObject*> near;
  TBaseGameObject* ship = getOwner();
  // The ship's own unit is the origin of each distance below, so without it no ally counts as
  // near. The radius is exclusive: an ally at exactly 10000 is left out.
  if (!UnitOf(ship)) return near;
  const std::string own = ModelName(ship);
  for (TBaseGameObject* ally : Allies())
    if (CenterRange(ally, ship) < kSupportRadius && (!otherModelOnly || ModelName(ally) != own)) near.push_back(ally);
  return near;
}

TBaseGameObject* TGameObjectRegenAIModel::BestAlly() {
  auto* anchor = dynamic_cast<TBaseGameObject*>(curAnchor->Value());
  if (!UnitOf(anchor) || maxAnchorRange->Value() == 0) return nullptr;
  const std::string own = ModelName(getOwner());
  TBaseGameObject* best = nullptr;
  // Starting below zero lets an undamaged ally, or one with priority 0, still be chosen with a
  // need of 0, so the ship has someone to accompany. An ally missing 100 shield and 50 armour at
  // priority 2 scores 300 and beats one missing 250 at priority 1.
  float greatest = -1;
  for (TBaseGameObject* ally : Allies()) {
    if (CenterRange(ally, anchor) >= maxAnchorRange->Value() || ModelName(ally) == own) continue;
    auto* priority = dynamic_cast<TGameObjectIntParam*>(ally->Find("priority"));
    const float need = (Missing(ally, "shield") + Missing(ally, "armor") + Missing(ally, "durability")) *
                       static_cast<float>(priority ? priority->Value() : 0);
    if (need > greatest) {
      greatest = need;
      best = ally;
    }
  }
  return best;
}

void TGameObjectRegenAIModel::searshBestAlly(TEngineObject*, TEngineObject*) {
  curAlly->setValue(BestAlly());
  // Two areas must be empty before the ship gives up: the guard radius around the anchor and the
  // support radius around the ship. An ally near the ship but outside the guard radius prevents
  // the suicide, though curAlly stays null.
  if (curAlly->Value() || !NearAllies(true).empty()) return;
  // The flag goes up before the sequence starts, so SupportScan and onRocketLock can tell that the
  // suicide is running and leave it alone.
  suicide->setValue(1);
  RunSequence("supportSuicide", "nt_");
}

void TGameObjectRegenAIModel::onDamaged(TEngineObject*, TEngineObject*) { Fire("enableFluctuationMove"); }

void TGameObjectRegenAIModel::onRocketLock(TEngineObject*, TEngineObject* eventData) {
  auto* ship = dynamic_cast<TGameObject*>(getOwner());
  if (!ship || ModelName(ship).empty()) return;
  ship->onShipDropAntirocket->Event();
  // The rocket is set only around the start of the sequence and cleared right after it. A running
  // suicide is not interrupted, though the antirocket has been dropped by then.
  curAttackRocket->setValue(eventData);
  if (suicide->Value() == 0) RunSequence("supportRunFromRocket", "runR_");
  curAttackRocket->setValue(nullptr);
}

TGameObjectCoreAIModel::TGameObjectCoreAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameObjectRegenAIModel(name, parent) {
  MakeChildren();
}

TGameObjectCoreAIModel::TGameObjectCoreAIModel(TBlank b) : TGameObjectRegenAIModel(b) { MakeChildren(); }

void TGameObjectCoreAIModel::MakeChildren() {
  healingSessionEvent = OwnEvent(new TGameEvent("healingSession", this));
  // The callback makes the "healingSession" event the way into the method of the same name.
  healingSessionEvent->SetCallback([this](TEngineObject* o, TEngineObject* d) { healingSession(o, d); });
  boosted = Part(new TGameObjectIntParam("boosted", this));
}

void TGameObjectCoreAIModel::onInit(TEngineObject* o, TEngineObject* d) {
  TGameObjectRegenAIModel::onInit(o, d);
  boosted->setValue(0);
}

// The core has no suicide branch: it serves whichever ally comes near again.
void TGameObjectCoreAIModel::onScan(TEngineObject*, TEngineObject*) { SupportScan("newCoreSupportMove", false); }

void TGameObjectCoreAIModel::onShutdown(TEngineObject* o, TEngineObject* d) {
  // Without the test, allies of a core that never held a session would drop to about 0.83 of their
  // factors.
  if (boosted->Value() != 0)
    for (TBaseGameObject* ally : NearAllies(false)) ScaleFactors(ally, 1 / kBoost);
  TGameObjectRegenAIModel::onShutdown(o, d);
}

// The first session raises the factors and heals; later ones only heal, through the negative
// damage amounts.
void TGameObjectCoreAIModel::healingSession(TEngineObject*, TEngineObject*) {
  for (TBaseGameObject* ally : NearAllies(false)) {
    if (boosted->Value() == 0) ScaleFactors(ally, kBoost);
    Blast(ally, 50, -100, -100, -100);
  }
  // Set after the loop, so that all allies of the first session are raised and not just the first
  // one.
  boosted->setValue(1);
}

// Objects are created by class name, as Blast does through NewGameObject, so these strings must
// match the engineType names used for the models.
void RegisterAiVariantClasses() {
  RegisterGameClass<TGameObjectRegenAIModel>("TGameObjectRegenAIModel");
  RegisterGameClass<TGameObjectCoreAIModel>("TGameObjectCoreAIModel");
  RegisterGameClass<TGameObjectAdvancedAiModel>("TGameObjectAdvancedAiModel");
  RegisterGameClass<THeavyShipAiModel>("THeavyShipAiModel");
  RegisterGameClass<TGameObjectFollowerAIModel>("TGameObjectFollowerAIModel");
}
