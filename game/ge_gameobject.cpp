#include "game/ge_gameobject.h"

#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_fractions.h"
#include "game/ge_items.h"
#include "physics/PE_BaseAIUnit.h"
#include "script/RE_WorldFuncs.h"

TGameObject::TGameObject(const std::string& name, TBaseGameObject* parent) : TBaseGameSceneObject(name, parent) {
  MakeChildren();
  SetBRUHex(nullptr);
}

TGameObject::TGameObject(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

void TGameObject::MakeChildren() {
  auto integer = [this](const char* n) { return Part(new TGameObjectIntParam(n, this)); };
  auto text = [this](const char* n) { return Part(new TGameObjectStringParam(n, this)); };
  auto number = [this](const char* n) { return Part(new TGameObjectSubParam(n, this)); };
  auto list = [this](const char* n) { return Part(new TBaseGameObjectList(n, this)); };
  auto link = [this](const char* n) { return Part(new TGameObjectFreeLink(n, this)); };
  coolingCount = integer("coolingCount");
  repairedCount = integer("repairedCount");
  isDestroyed = integer("isDestroyed");
  onDeleted = events->OwnEvent(new TGameEvent("onDeleted", events));
  onTick = events->OwnEvent(new TonTick("onTick", events));
  onDamage = events->OwnEvent(new TGameEvent("onDamage", events));
  onDamaged = events->OwnEvent(new TGameEvent("onDamaged", events));
  onShipBeginShot = events->OwnEvent(new TGameEvent("onShipBeginShot", events));
  onShipEndShot = events->OwnEvent(new TGameEvent("onShipEndShot", events));
  onShipDropAntirocket = events->OwnEvent(new TGameEvent("onShipDropAntirocket", events));
  onDeleted->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDeletedFunc(o, d); });
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  onDamage->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDamageFunc(o, d); });
  onDamaged->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDamagedFunc(o, d); });
  onShipBeginShot->SetCallback([this](TEngineObject* o, TEngineObject* d) { onShipBeginShotFunc(o, d); });
  onShipEndShot->SetCallback([this](TEngineObject* o, TEngineObject* d) { onShipEndShotFunc(o, d); });
  max_name = text("max_name");
  location_hex = text("location_hex");
  parent_ship_name = text("parent_ship_name");
  helper_name = text("helper_name");
  position = text("position");
  spacemodel = text("spacemodel");
  mainClass = text("mainClass");
  // The gauges are children of their set, which goes with the object like any child.
  param = new TGameObjectParams("param", this);
  indestructable = number("indestructable");
  dialog = text("dialog");
  displayName = text("name");
  mesh = Part(new TGameMeshLink("mesh", this));
  // Tasks and the AI come with their own kinds.
  list("tasks");
  fraction = Part(new TFractionLink("fraction", this));
  Part(new TGameObjectCargo("cargo", this));
  slots = Part(new TSlots("slots", this));
  list("ai");
  text("ai_model");
  link("rocketTarget");
  Part(new TSmartList("targeted", this));
  integer("targetedRocket");
  Part(new TSmartList("targetedRocketList", this));
  integer("targetedMines");
  integer("priority");
  list("damageFx");
  list("collisionFx");
  text("parent");
  text("icon");
  enginesAlwaysGlow = integer("enginesAlwaysGlow");
  finalBoom = Part(new TGameEvent("finalBoom", this));
  isTargeted = Part(new TGameTargetedObjectLink("isTargeted", this));
  isTargeted->eventObj->setValue(this);
  size = integer("size");
  invisible = Part(new TGameObjectInvisibilityParam("invisible", this));
  isDetector = integer("isDetector");
  isDetector->onChange = [this](int32_t v) { onIsDetectorChange(v); };
  detectRange = number("detectRange");
  detectorsLink = Part(new TGameDetectorLink("detectorsLink", this));
  detectorsLink->eventObj->setValue(this);
  list("halfStealthFx");
  list("fullStealthFx");
  weapon_speed_factor = number("weapon_speed_factor");
  weapon_speed_factor->setValue(100);
}

TBaseGameObject* TGameObject::GetMesh() const { return dynamic_cast<TBaseGameObject*>(mesh->getValue()); }

void TGameObject::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // 1. Its place in the world.
  if (!spacemodel->Value().empty()) mesh->stringUpdate(spacemodel->Value());
  if (SOClass->Value() == kEnvironmentObject) {
    AddEnvObjForGameObject(this);
  } else {
    engine_AddObjAdv(this);
    if (GetBRUHex()) onCollision->Activate();
    if (enginesAlwaysGlow->Value() == 1)
      if (auto* bpu = dynamic_cast<BaseAIUnitClass*>(ph->Value())) bpu->SetJetsForced(true);
  }
  // 2. Ships tick and their gauges run.
  if (SOClass->Value() == kShip) {
    isTargeted->Activate();
    onTick->Activate();
    param->InitParamTicks();
  }
}

void TGameObject::onDestroyedFunc(TEngineObject*, TEngineObject*) {
  if (isDestroyed->Value() == 1) return;
  TGameMesh::spawnDestroyFx(GetMesh(), this);
  isDestroyed->setValue(1);
  isTargeted->Deactivate();
  detectorsLink->Deactivate();
}

void TGameObject::onShipBeginShotFunc(TEngineObject*, TEngineObject* target) { slots->startUse(1, target); }

void TGameObject::onShipEndShotFunc(TEngineObject*, TEngineObject* target) { slots->endUse(1, target); }

void TGameObject::onIsDetectorChange(int32_t value) {
  if (value == 1)
    detectorsLink->Activate();
  else
    detectorsLink->Deactivate();
}

TGameObjectParam* TGameObject::Gauge(const char* name) const {
  return dynamic_cast<TGameObjectParam*>(param->Find(name));
}

void TGameObject::onDamagedFunc(TEngineObject*, TEngineObject* data) {
  auto* effect = dynamic_cast<TDamageEffect*>(data);
  if (!effect || isDestroyed->Value() != 0) return;
  effect->apply(this);
  TGameObjectParam* hull = Gauge("durability");
  if (indestructable->Value() == 1)
    for (TGameObjectParam* g : {hull, Gauge("armor")})
      if (g) g->cur->setValue(g->max->Value());
  if (hull && hull->cur->Value() <= 0 && indestructable->Value() <= 0) {
    onDestroyed->SetEventData(effect->initiatorLink->Value());
    onDestroyed->Event();
  }
}
