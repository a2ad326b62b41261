/*
 * Changes a ship's gauges while an item is in use, and counts which objects of one list lie within
 * reach of another. The item effects climb from their list to the item and on to its ship, shift
 * values on enable and shift them back on disable, with the enabled flag guarding against a second
 * application. The range effects work on each tick instead: they drop dead entries, recount from
 * zero and store the result in integer params. The universal variant reads those counts, fires at
 * most one scripted event and then destroys itself.
 */
#include "game/ge_regen.h"

#include <cmath>
#include <vector>

#include "core/Errors.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_lookups.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {


// The item holding an effect of its "effects" list.
TGameItem* ItemOf(const TBaseGameObject* effect) {
  // The path is effect, its list, then the list's owner. An effect outside a list, or in a list
  // owned by something other than an item, gives null.
  TBaseGameObject* list = effect->Parent();
  return list ? dynamic_cast<TGameItem*>(list->Parent()) : nullptr;
}

// Null passes through, so ShipOf(ItemOf(this)) needs no check in between.
TGameObject* ShipOf(TGameItem* item) { return item ? dynamic_cast<TGameObject*>(item->parentShip->Value()) : nullptr; }

// A missing ship or gauge is skipped, which lets callers adjust all four gauges without asking
// which ones the ship has.
void AddSpeed(TGameObject* ship, const char* gauge, float delta) {
  if (TGameObjectParam* g = ship ? ship->Gauge(gauge) : nullptr) g->speed->setValue(g->speed->Value() + delta);
}

bool Full(TGameObject* ship, const char* gauge) {
  TGameObjectParam* g = ship ? ship->Gauge(gauge) : nullptr;
  // A gauge that does not exist counts as full, so that a regenerator never waits for something
  // that cannot rise.
  return !g || g->cur->Value() == g->max->Value();
}


// Destroys the entries whose object is gone and closes the gaps.
void DropEmpty(TBaseGameObjectList* list) {
  if (!list->Children()) return;
  // The loop runs over a copy of the pointers, because destroying an entry may change the child
  // list being walked.
  const std::vector<TBaseGameObject*> entries(list->Children()->begin(), list->Children()->end());
  for (TBaseGameObject* e : entries) {
    auto* link = dynamic_cast<TGameObjectRangedLink*>(e);
    if (link && !link->IsDeleted() && !link->obj->Value()) link->Destroy();
  }
  list->RemoveHoles();
}

std::vector<TGameObjectRangedLink*> Entries(TBaseGameObjectList* list) {
  // A snapshot of the live links; children of other types and entries already marked deleted are
  // left out.
  std::vector<TGameObjectRangedLink*> out;
  if (list->Children())
    for (TBaseGameObject* c : *list->Children())
      if (auto* link = dynamic_cast<TGameObjectRangedLink*>(c); link && !link->IsDeleted()) out.push_back(link);
  return out;
}

// The entry's reach; 0 first takes its object's unit radius.
float Reach(TGameObjectRangedLink* entry, TBaseRenderUnit* unit) {
  // The unit's radius is written into the entry, so a later change of the unit's size is not
  // followed. Without a unit the value stays 0 and the next call tries again.
  if (entry->radius->Value() == 0.0f && unit) entry->radius->setValue(unit->GetRadiusF());
  return entry->radius->Value();
}

}  // namespace

// ---- regenerator ----

TRegeneratorEffect::TRegeneratorEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

// The blank constructor builds the children too, since the handlers use them without null checks.
TRegeneratorEffect::TRegeneratorEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TRegeneratorEffect::MakeChildren() {
  DPRegen = Part(Float("DPRegen", this));
  APRegen = Part(Float("APRegen", this));
  SPRegen = Part(Float("SPRegen", this));
  temperatureDecrease = Part(Float("temperatureDecrease", this));
}

void TRegeneratorEffect::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectEffect::InitFromPool(name, parent);
  // No constructor runs for a reused object, so amounts remembered from its earlier use must be
  // cleared here.
  added_ = false;
  addedDP_ = addedAP_ = addedSP_ = addedTemperature_ = 0;
}

void TRegeneratorEffect::onEnableFunc(TEngineObject*, TEngineObject*) {
  if (enabled) return;
  TGameItem* item = ItemOf(this);
  // Without charge the effect is still marked enabled below, but added_ stays false; the next tick
  // then finds the empty charge and ends the use.
  if (item && item->charge->cur->Value() > 0) {
    item->charge->onTick->Activate();
    TGameObject* ship = ShipOf(item);
    // The amounts are copied before use because the params may change while the effect is on. If
    // DPRegen is 5 now and 8 later, disabling still takes off 5.
    addedDP_ = DPRegen->Value();
    addedAP_ = APRegen->Value();
    addedSP_ = SPRegen->Value();
    addedTemperature_ = temperatureDecrease->Value();
    AddSpeed(ship, "durability", addedDP_);
    AddSpeed(ship, "armor", addedAP_);
    AddSpeed(ship, "shield", addedSP_);
    // The sign is turned round here: a temperatureDecrease of 3 lowers the temperature speed by 3.
    AddSpeed(ship, "temperature", -addedTemperature_);
    added_ = true;
  }
  enabled = 1;
}

void TRegeneratorEffect::onDisableFunc(TEngineObject*, TEngineObject*) {
  // Being enabled is not enough: an effect enabled without charge neither started the charge's
  // tick nor raised a rate, so it has nothing to undo.
  if (enabled && added_) {
    TGameItem* item = ItemOf(this);
    if (item) item->charge->onTick->Deactivate();
    TGameObject* ship = ShipOf(item);
    AddSpeed(ship, "durability", -addedDP_);
    AddSpeed(ship, "armor", -addedAP_);
    AddSpeed(ship, "shield", -addedSP_);
    AddSpeed(ship, "temperature", addedTemperature_);
  }
  // Clearing the state makes a second disable harmless.
  enabled = 0;
  added_ = false;
  addedDP_ = addedAP_ = addedSP_ = addedTemperature_ = 0;
}

void TRegeneratorEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  if (!enabled) return;
  TGameItem* item = ItemOf(this);
  if (!item) return;
  if (item->charge->cur->Value() <= 0) {
    // The end is announced through the item's event; the rates are taken back in onDisableFunc,
    // not here.
    item->onEndUse->Event();
    return;
  }
  TGameObject* ship = ShipOf(item);
  int counted = 0, done = 0;
  // Only non-zero rates take part. With DPRegen 5, SPRegen 2 and the others 0, counted is 2; a
  // full durability and a partly filled shield give done 1, so the use goes on.
  auto rate = [&](TGameObjectSubParam* value, bool finished) {
    if (value->Value() == 0.0f) return;
    ++counted;
    done += finished;
  };
  rate(DPRegen, Full(ship, "durability"));
  rate(APRegen, Full(ship, "armor"));
  rate(SPRegen, Full(ship, "shield"));
  TGameObjectParam* heat = ship ? ship->Gauge("temperature") : nullptr;
  // Cooling is finished at zero, not at the maximum as the other three are.
  rate(temperatureDecrease, !heat || heat->cur->Value() == 0.0f);
  // When all rates are 0 both counters are 0 and the use ends on the first tick.
  if (done == counted) item->onEndUse->Event();
}

// ---- modificator ----

TModificatorEffect::TModificatorEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TModificatorEffect::TModificatorEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TModificatorEffect::MakeChildren() { param = Part(new TGameObjectParams("param", this)); }

void TModificatorEffect::Apply(TGameObject* ship, float sign) {
  if (!param->Children()) return;
  for (TBaseGameObject* c : *param->Children()) {
    // Deltas are matched to the ship's gauges by name; a child that is no gauge, or whose name the
    // ship lacks, is passed over.
    auto* delta = dynamic_cast<TGameObjectParam*>(c);
    TGameObjectParam* target = delta ? ship->Gauge(delta->Name().c_str()) : nullptr;
    if (!target) continue;
    target->max->setValue(target->max->Value() + sign * delta->max->Value());
    target->cur->setValue(target->cur->Value() + sign * delta->cur->Value());
    target->speed->setValue(target->speed->Value() + sign * delta->speed->Value());
  }
}

void TModificatorEffect::onEnableFunc(TEngineObject*, TEngineObject*) {
  if (enabled) return;
  TGameObject* ship = ShipOf(ItemOf(this));
  // The effect stays disabled when there is no ship, so a later enable can try again and a disable
  // undoes nothing.
  if (!ship) {
    ReportError("TModificatorEffect.onEnableFunc error: lpShip=nil " + GetPath(), "mhl");
    return;
  }
  Apply(ship, 1.0f);
  enabled = 1;
}

void TModificatorEffect::onDisableFunc(TEngineObject*, TEngineObject*) {
  if (!enabled) return;
  // If the ship has gone there is nothing to restore, but the flag is still cleared.
  if (TGameObject* ship = ShipOf(ItemOf(this))) Apply(ship, -1.0f);
  enabled = 0;
}

void TModificatorEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  if (TGameItem* item = ItemOf(this)) item->onStartUse->Event();
}

// ---- range lists ----

TGameObjectRangedLink::TGameObjectRangedLink(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectRangedLink::TGameObjectRangedLink(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameObjectRangedLink::MakeChildren() {
  obj = Part(new TGameObjectFreeLink("obj", this));
  radius = Part(Float("radius", this));
}

TGameObjsLinksList::TGameObjsLinksList(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TGameObjectRangedLink");
}

TGameObjsLinksList::TGameObjsLinksList(TBlank b) : TBaseGameObjectList(b) {
  SetDefaultChildClass("TGameObjectRangedLink");
}

// ---- range effect ----

TGameRangeEffect::TGameRangeEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameRangeEffect::TGameRangeEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TGameRangeEffect::MakeChildren() {
  inRadiusAll = Part(new TGameObjectIntParam("inRadiusAll", this));
  inRadiusSingle = Part(new TGameObjectIntParam("inRadiusSingle", this));
  // This counter hangs under events, unlike the two above, so its path runs through that node.
  outRadiusAll = Part(new TGameObjectIntParam("outRadiusAll", events));
  objs1 = Part(new TGameObjsLinksList("objs1", this));
  objs2 = Part(new TGameObjsLinksList("objs2", this));
  funcInRange = Part(new TGameObjectFreeLink("funcInRange", this));
  funcOutRange = Part(new TGameObjectFreeLink("funcOutRange", this));
}

void TGameRangeEffect::onEnableFunc(TEngineObject*, TEngineObject*) {
  enabled = 1;
  onTick->Activate();
}

void TGameRangeEffect::onDisableFunc(TEngineObject*, TEngineObject*) {
  enabled = 0;
  onTick->Deactivate();
}

void TGameRangeEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  // The counts describe one tick only, so they start from zero each time.
  inRadiusAll->setValue(0);
  inRadiusSingle->setValue(0);
  outRadiusAll->setValue(0);
  DropEmpty(objs1);
  DropEmpty(objs2);
  const std::vector<TGameObjectRangedLink*> near = Entries(objs1);
  for (TGameObjectRangedLink* b : Entries(objs2)) {
    TBaseRenderUnit* bUnit = UnitOf(b->obj->Value());
    const float bReach = Reach(b, bUnit);
    // Counts the objs1 entries that reach this one; only whether it is zero matters below.
    int32_t inReach = 0;
    for (TGameObjectRangedLink* a : near) {
      TBaseRenderUnit* aUnit = UnitOf(a->obj->Value());
      const float aReach = Reach(a, aUnit);
      // An entry can have an object but no render unit. It then reaches nothing, and on the objs2
      // side it ends up counted as out.
      if (!aUnit || !bUnit) continue;
      // Centres 100 apart with reaches 60 and 50 give -10, which is in reach. Touching exactly
      // gives 0 and is out, and so is an overlap of less than one whole unit, as -0.5 truncates to
      // zero.
      if (std::trunc(static_cast<double>(GetCenterRange(aUnit, bUnit)) - (aReach + bReach)) < 0) ++inReach;
    }
    // Each objs2 entry adds one to exactly one counter, so the two add up to the number of
    // entries; the universal effect relies on this.
    if (inReach == 0)
      outRadiusAll->setValue(outRadiusAll->Value() + 1);
    else
      inRadiusAll->setValue(inRadiusAll->Value() + 1);
  }
}

// ---- universal range effect ----

TGameUniversalRangeEffect::TGameUniversalRangeEffect(const std::string& name, TBaseGameObject* parent)
    : TGameRangeEffect(name, parent) {
  MakeChildren();
}

TGameUniversalRangeEffect::TGameUniversalRangeEffect(TBlank b) : TGameRangeEffect(b) { MakeChildren(); }

// Runs after the base constructor has built the lists and counters, and adds only the events.
void TGameUniversalRangeEffect::MakeChildren() {
  onAllInRange = events->OwnEvent(new TGameEvent("onAllInRange", events));
  onOneInRange = events->OwnEvent(new TGameEvent("onOneInRange", events));
  onNoneInRange = events->OwnEvent(new TGameEvent("onNoneInRange", events));
  // Only their code acts.
  for (TGameEvent* e : {onAllInRange, onOneInRange, onNoneInRange}) e->SetCallback([](TEngineObject*, TEngineObject*) {});
}

void TGameUniversalRangeEffect::onTickFunc(TEngineObject* o, TEngineObject* d) {
  // The base tick must come first, as the choice below reads its fresh counts.
  TGameRangeEffect::onTickFunc(o, d);
  const int32_t n = static_cast<int32_t>(Entries(objs2).size());
  TGameEvent* chosen = nullptr;
  // With 3 entries, 3 out chooses onNoneInRange, 3 in chooses onAllInRange, and 1 or 2 in chooses
  // onOneInRange. An empty objs2 gives 0 out of 0 and so also chooses onNoneInRange, because that
  // test comes first.
  if (n == outRadiusAll->Value())
    chosen = onNoneInRange;
  else if (n == inRadiusAll->Value())
    chosen = onAllInRange;
  else if (inRadiusAll->Value() != 0)
    chosen = onOneInRange;
  if (!chosen || chosen->event->Value().empty()) return;
  chosen->Event();
  // The event's code may have removed the effect already.
  if (!IsDeleted()) Destroy();
}

void RegisterRegenClasses() {
  RegisterGameClass<TRegeneratorEffect>("TRegeneratorEffect");
  RegisterGameClass<TModificatorEffect>("TModificatorEffect");
  // This string must stay equal to the default child class that TGameObjsLinksList sets.
  RegisterGameClass<TGameObjectRangedLink>("TGameObjectRangedLink");
  RegisterGameClass<TGameObjsLinksList>("TGameObjsLinksList");
  RegisterGameClass<TGameRangeEffect>("TGameRangeEffect");
  RegisterGameClass<TGameUniversalRangeEffect>("TGameUniversalRangeEffect");
}
