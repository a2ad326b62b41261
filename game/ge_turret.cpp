/*
 * Lets a turret pick an enemy and fire by itself. On a tick the AI model keeps or replaces its
 * target and passes the target's unit to the scene turret together with a callback. When the
 * callback comes, the model raises the gun's tick once, between the item's start and end of use.
 * The gun starts the model and supplies the range, which it copies from its item on creation. The
 * model finds its gun, item and ship by climbing its parents, so it depends on that nesting.
 */
#include "game/ge_turret.h"

#include "core/Errors.h"
#include "core/Handles.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_lookups.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Turret.h"

namespace {

// Takes null as well: the cast then gives null, so an unset link or a missing ship simply has no
// unit.
TBaseRenderUnit* UnitOfObject(TEngineObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  return so ? so->GetBRUHex() : nullptr;
}


// The object must not be null. One without the parameter counts as visible.
bool Invisible(TBaseGameObject* object) {
  auto* p = dynamic_cast<TGameObjectInvisibilityParam*>(object->Find("invisible"));
  return p && p->isInvisible() != 0;
}

bool TurretsEnabled() {
  tGameIniTable* ini = GameGlobals().ini;
  // Only the exact text "1" switches turrets on; a missing table means off.
  return ini && ini->GetParam("turretsEnabled") == "1";
}

}  // namespace

// ---- AI model ----

TGameObjectTurretAIModel::TGameObjectTurretAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameObjectBaseAIModel(name, parent) {
  MakeChildren();
}

TGameObjectTurretAIModel::TGameObjectTurretAIModel(TBlank b) : TGameObjectBaseAIModel(b) { MakeChildren(); }

void TGameObjectTurretAIModel::MakeChildren() {
  prevBestEnemy = Part(new TGameObjectFreeLink("prevBestEnemy", this));
  bestEnemy = Part(new TGameObjectFreeLink("bestEnemy", this));
  onTick = Part(new TonTick("onTick", this));
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
}

void TGameObjectTurretAIModel::Destroy() {
  onTick->Deactivate();
  // The turret is resolved from the handle saved at the last aim, since it may be gone before the
  // model; then there is nothing to reset.
  if (auto* turret = dynamic_cast<TurretClass*>(HandleRegistry().Resolve(aimingTurret_))) turret->ResetAim();
  aimingTurret_ = 0;
  TGameObjectBaseAIModel::Destroy();
}

// Ticking begins here and not in the constructor, so a model that was never initialised picks no
// targets.
void TGameObjectTurretAIModel::onInit(TEngineObject*, TEngineObject*) { onTick->Activate(); }

void TGameObjectTurretAIModel::onShutdown(TEngineObject*, TEngineObject*) { onTick->Deactivate(); }

TGameItem* TGameObjectTurretAIModel::Item() const {
  // The model sits in the turret gun, the gun in the item's "effects".
  TBaseGameObject* gun = Parent();
  TBaseGameObject* list = gun ? gun->Parent() : nullptr;
  return list ? dynamic_cast<TGameItem*>(list->Parent()) : nullptr;
}

TGameObjectTurretEffect* TGameObjectTurretAIModel::Gun() const {
  return dynamic_cast<TGameObjectTurretEffect*>(Parent());
}

TurretClass* TGameObjectTurretAIModel::Turret() const {
  TGameItem* item = Item();
  return item ? dynamic_cast<TurretClass*>(item->GetBRUHex()) : nullptr;
}

TBaseGameObject* TGameObjectTurretAIModel::getOwnerShip() const {
  TGameItem* item = Item();
  return item ? dynamic_cast<TBaseGameObject*>(item->parentShip->Value()) : nullptr;
}

// Measured from the item's own unit, whereas chooseTarget measures from the owner ship. Without
// that unit the result is kNoRange and the error is reported.
float TGameObjectTurretAIModel::getRangeToObj(TBaseGameObject* object) {
  TGameItem* item = Item();
  if (!item || !item->GetBRUHex()) {
    ReportError("TGameObjectTurretAIModel.getRangeToObj error: " + GetPath() + " _main.hex=nil", "mhl");
    return static_cast<float>(kNoRange);
  }
  return static_cast<float>(GetHexRange(item->GetBRUHex(), UnitOfObject(object)));
}

// The order matters: the null checks come first because the later tests read through the object.
// The attitude must be strictly below neutral, so neutral ships are spared, and the turret itself
// has the last word.
bool TGameObjectTurretAIModel::FairTarget(TBaseGameObject* ship, TurretClass* turret, TBaseGameObject* object) const {
  if (!object || object->IsDeleted() || object == ship) return false;
  TBaseRenderUnit* unit = UnitOfObject(object);
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  if (!unit || !so || so->SOClass->Value() != TGameObject::kShip || Invisible(object)) return false;
  if (FractionAttitude(FractionOf(ship), FractionOf(object)) >= kNeutralAttitude) return false;
  return turret && TurretClass::IsTurretTurget(turret, unit);
}

void TGameObjectTurretAIModel::chooseTarget() {
  TBaseGameObject* ship = getOwnerShip();
  TBaseRenderUnit* shipUnit = UnitOfObject(ship);
  TurretClass* turret = Turret();
  TGameObjectTurretEffect* gun = Gun();
  // Starts as the gun's reach and shrinks to the nearest distance found in the search below.
  // Without a gun it is 0.
  float range = gun ? gun->maxRange->Value() : 0.0f;
  // 1. The current enemy while it stays a fair target within range.
  auto* current = dynamic_cast<TBaseGameObject*>(bestEnemy->Value());
  // A valid target is kept even if a nearer one appears: with range 500 and the current enemy at
  // 450, a new one at 100 is ignored. This stops the turret from swinging between ships.
  if (current && shipUnit && FairTarget(ship, turret, current) &&
      GetHexRange(shipUnit, UnitOfObject(current)) <= range)
    return;
  // Cleared before the early return below, so a target that failed the test never survives a
  // search that cannot run.
  bestEnemy->setValue(nullptr);
  // 2. The nearest of the targetable objects; the later of equal distances.
  TBaseGameObjectList* entries = GameGlobals().targetedObjects;
  if (!entries || !shipUnit) return;
  int it;
  TBaseGameObject* entry;
  entries->EnumFirst(it);
  while (entries->EnumNext(it, entry)) {
    // The list holds event registrations, and the candidate is the object behind each. Entries of
    // another type give null, which FairTarget rejects.
    auto* registration = dynamic_cast<TGameEvent*>(entry);
    auto* object = registration ? dynamic_cast<TBaseGameObject*>(registration->GetEventObject()) : nullptr;
    if (!FairTarget(ship, turret, object)) continue;
    const float d = static_cast<float>(GetHexRange(shipUnit, UnitOfObject(object)));
    // With range 500 and distances 400, 450, 400, the first is taken and lowers the limit to 400,
    // the second fails, and the third replaces the first.
    if (d <= range) {
      range = d;
      bestEnemy->setValue(object);
    }
  }
}

void TGameObjectTurretAIModel::onTickFunc(TEngineObject*, TEngineObject*) {
  TGameItem* item = Item();
  if (!item || !item->GetBRUHex() || item->status->Value() != 1) return;
  if (TurretsEnabled()) chooseTarget();
  prevBestEnemy->setValue(bestEnemy->Value());
  TBaseRenderUnit* target = UnitOfObject(bestEnemy->Value());
  TurretClass* turret = Turret();
  if (!target || !turret) return;
  // The turret holds the model's handle, never its address: a model gone
  // before the turret points simply misses its call.
  const uint32_t self = HandleRegistry().HandleOf(this);
  // Remembered so that Destroy can reset this turret's aim even when the parents no longer lead to
  // it.
  aimingTurret_ = HandleRegistry().HandleOf(turret);
  turret->AimAtTarget(target, [self] {
    if (auto* model = dynamic_cast<TGameObjectTurretAIModel*>(HandleRegistry().Resolve(self))) model->onAimedFunc();
  });
}

// Runs from the turret's callback, so ship, item and gun are looked up again instead of being
// carried over from the tick.
void TGameObjectTurretAIModel::onAimedFunc() {
  if (!getOwnerShip()) return;
  TGameItem* item = Item();
  TGameObjectTurretEffect* gun = Gun();
  if (!item || !gun) return;
  item->onStartUse->Event();
  // Target and enabled flag are set just for the one tick raised here and taken back before
  // onEndUse, so the gun is not left enabled between shots.
  gun->curTarget->setValue(bestEnemy->Value());
  gun->enabled = 1;
  gun->onTick->Event();
  gun->curTarget->setValue(nullptr);
  gun->enabled = 0;
  item->onEndUse->Event();
}

// ---- turret gun ----

TGameObjectTurretEffect::TGameObjectTurretEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectGunEffect(name, parent) {
  MakeChildren();
}

TGameObjectTurretEffect::TGameObjectTurretEffect(TBlank b) : TGameObjectGunEffect(b) { MakeChildren(); }

void TGameObjectTurretEffect::MakeChildren() {
  // The model must be a direct child of the gun, because Gun() and Item() climb from its parent.
  ai = Part(new TGameObjectTurretAIModel("ai", this));
  maxRange = Part(new TGameObjectSubParam("maxRange", this));
}

void TGameObjectTurretEffect::onCreatedFunc(TEngineObject*, TEngineObject*) {
  ai->onInitEvent->Event();
  TGameItem* item = Item();
  auto* range = item ? dynamic_cast<TGameObjectSubParam*>(item->Find("range")) : nullptr;
  // Copied once, so a later change of the item's "range" does not reach the gun through this code.
  // An item without it gives 0, and chooseTarget then accepts only a distance of 0.
  maxRange->setValue(range ? range->Value() : 0.0f);
}

void RegisterTurretClasses() {
  RegisterGameClass<TGameObjectTurretEffect>("TGameObjectTurretEffect");
  RegisterGameClass<TGameObjectTurretAIModel>("TGameObjectTurretAIModel");
}
