/*
 * Carries a shot from its firing delay to its impact. Ticks add up the delay, then spawnFx creates
 * the flying effect, makes it the bullet's unit and arms the collision event. A collision hands
 * the bullet's damage effects to the struck ship, shows a hull mark or shield flash and destroys
 * the bullet. The bullet also ends when its flying unit disappears, which Message detects through
 * flying_. InitFromPool and Destroy are a pair: they keep the bullet counter balanced, and Destroy
 * blanks a pooled bullet for its next use.
 */
#include "game/ge_bullet.h"

#include "core/Errors.h"
#include "core/Handles.h"
#include "fx/FX_Base.h"
#include "fx/FX_Spawn.h"
#include "game/ge_damage.h"
#include "game/ge_gameobject.h"
#include "game/ge_lists.h"
#include "game/ge_lookups.h"
#include "game/ge_settings.h"
#include "game/ge_statistics.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_GameOps.h"

namespace {


// The ship of a unit kind: its own game-ops component answers for it.
bool IsShipUnit(TBaseRenderUnit* unit) { return unit && unit->_Is(BRU_SHIP); }

}  // namespace

// Handle 0, a handle that resolves to nothing and one of an object that is no effect template all
// give null, so callers need one test.
TBaseRenderUnit* FxTemplateOfHandle(int32_t handle) {
  if (handle == 0) return nullptr;
  TEngineObject* o = HandleRegistry().Resolve(static_cast<uint32_t>(handle));
  return IsFXTemplate(o) ? dynamic_cast<TBaseRenderUnit*>(o) : nullptr;
}

TGameObjectBullet::TGameObjectBullet(const std::string& name, TBaseGameObject* parent)
    : TBaseGameSceneObject(name, parent) {
  MakeChildren();
}

TGameObjectBullet::TGameObjectBullet(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

void TGameObjectBullet::MakeChildren() {
  mainFx = Part(new TGameObjectStringParam("mainFx", this));
  startFxLink = Part(new TGameObjectIntParam("startFxLink", this));
  mainFxLink = Part(new TGameObjectIntParam("mainFxLink", this));
  shieldFxLink = Part(new TGameObjectIntParam("shieldFxLink", this));
  defectFxLink = Part(new TGameObjectIntParam("defectFxLink", this));
  gunId = Part(new TGameObjectFreeLink("gunId", this));
  curTarget = Part(new TGameObjectFreeLink("curTarget", this));
  helperId = Part(new TGameObjectStringParam("helperId", this));
  lifetime = Part(new TGameObjectSubParam("lifetime", this));
  onTick = events->OwnEvent(new TonTick("onTick", events));
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  spawnDelay = Part(new TGameObjectSubParam("spawnDelay", this));
  curDelay = Part(new TGameObjectSubParam("curDelay", this));
}

void TGameObjectBullet::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameSceneObject::InitFromPool(name, parent);
  // The tick event is pointed at the bullet at every start from the pool, not just once at
  // construction.
  onTick->eventObj->setValue(this);
  Statistics().gameBulletCounter->Increment();
}

void TGameObjectBullet::onTickFunc(TEngineObject*, TEngineObject* data) {
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  // Tick time is scaled by 0.001 before it is added. With ticks of 50 and a spawnDelay of 0.12 the
  // sums are 0.05, 0.10 and 0.15, so the third tick fires. A delay of 0 fires on the first tick.
  curDelay->setValue(curDelay->Value() + (ticked ? ticked->LastTickTime() : 0.0f) * 0.001f);
  if (curDelay->Value() >= spawnDelay->Value()) spawnFx();
}

void TGameObjectBullet::spawnFx() {
  // 1-3. Not twice; a template is needed; a shooter that is gone leaves no shot.
  if (IsDeleted()) return;
  if (mainFxLink->Value() == 0) {
    ReportError("TGameObjectBullet.onCreatedFunc error:" + GetPath() + " mainFxLink.value=0", "mhl");
    return;
  }
  // A target that went while the bullet waited (a loaded game replaced the
  // world under the fire) leaves no shot either: a bullet effect needs one.
  TBaseRenderUnit* target = UnitOrSelf(curTarget->Value());
  if (!spawner->Value() || !target) {
    Destroy();
    return;
  }
  // 4. The flying effect from the barrel's helper towards the target.
  TBaseRenderUnit* gun = dynamic_cast<TBaseRenderUnit*>(gunId->Value());
  TBaseRenderUnit* templ = FxTemplateOfHandle(mainFxLink->Value());
  if (templ && gun) {
    FXConfigBulletClass* config = FXConfigurator().CreateBulletConfig();
    config->SetData(gun, helperId->Value(), target);
    if (TBaseRenderUnit* unit = templ->SpawnEffect2(config)) {
      // The effect becomes the bullet's own unit, and flying_ remembers it separately so that
      // Message can recognise its end.
      SetBRUHex(unit);
      flying_ = unit;
    }
  }
  // 5. The muzzle effect.
  if (IniParamInt("poorfx") == 0 && gun)
    if (TBaseRenderUnit* start = FxTemplateOfHandle(startFxLink->Value())) {
      auto* fx = dynamic_cast<FXBaseClass*>(start);
      // A burst takes its place from the gun and helper through a config of its own; other kinds
      // go through FXSpawn, which takes its objects as handles in text form.
      if (fx && fx->SpawnKind() == FXSpawnKind::Burst) {
        FXConfigBurstBase* config = FXConfigurator().CreateBurstDynamicPosConfig();
        config->SetDataDynamicPos(gun, helperId->Value());
        start->SpawnEffect2(config);
      } else {
        FXSpawn({"", HandleToText(HandleRegistry().HandleOf(start)), HandleToText(HandleRegistry().HandleOf(gun)),
                 helperId->Value(), target ? HandleToText(HandleRegistry().HandleOf(target)) : std::string()});
      }
    }
  // 6. Its hits count from now on; the wait is over.
  if (GetBRUHex()) onCollision->Activate();
  // curDelay stays at or above spawnDelay from here on, so a tick left active would spawn the shot
  // again.
  onTick->Deactivate();
}

void TGameObjectBullet::onCollisionFunc(TEngineObject*, TEngineObject* struck) {
  auto* obj = dynamic_cast<TBaseGameSceneObject*>(struck);
  // 1. Ships do not hit themselves.
  if (!obj || obj == spawner->Value()) return;
  // 2-3. A ship takes the damage; its shield decides which effect shows.
  bool showDefect = true, showShield = true;
  if (obj->SOClass->Value() == TGameObject::kShip) {
    if (auto* ship = dynamic_cast<TGameObject*>(obj)) {
      // At or below 5 percent the shield no longer hides the hull: with max 1000, a shield at 40
      // shows the hull mark and one at 60 the flash. A ship without the gauge takes the flash
      // branch. For other objects both flags stay true, and the two Show methods do the filtering.
      TGameObjectParam* shield = ship->Gauge("shield");
      if (shield && shield->cur->Value() <= 0.05f * shield->max->Value())
        showShield = false;
      else
        showDefect = false;
    }
    // Hits of the player's guns count.
    CountPlayerHit("primary", spawner->Value(), obj);
    // The effects there now, by index: each one moved out leaves a hole in
    // the bullet's list, and the list stays where it is.
    const size_t count = effects->Children() ? effects->Children()->size() : 0;
    // The size is read again on each turn because the events fired below may change the list; the
    // first bound keeps out effects added meanwhile.
    for (size_t i = 0; i < count && i < effects->Children()->size(); ++i) {
      auto* d = dynamic_cast<TDamageEffect*>((*effects->Children())[i]);
      if (!d || d->IsDeleted()) continue;
      // The effect moves to the ship before it starts, so it does not go down with the bullet,
      // which is destroyed at the end of this method.
      d->SetParent(obj->effects);
      d->onEnable->SetEventData(obj);
      d->onEnable->Event();
    }
  }
  // 4-5. The hull mark or the shield's flash.
  if (showDefect) ShowDefect(obj);
  if (showShield) ShowShield(obj);
  // 6.
  Destroy();
}

void TGameObjectBullet::ShowDefect(TBaseGameSceneObject* obj) {
  TBaseRenderUnit* templ = FxTemplateOfHandle(defectFxLink->Value());
  TBaseRenderUnit* hit = obj->GetBRUHex();
  // Objects with a radius of 100 or less get no mark.
  if (templ && hit && hit->GetRadius() > 100) SpawnHullMark(GetBRUHex(), obj, templ);
}

void SpawnHullMark(TBaseRenderUnit* own, TBaseGameSceneObject* obj, TBaseRenderUnit* templ) {
  IBRUCollisionInfo* info = nullptr;
  // The details of the hit come from the bullet's unit, not from the struck object, so the mark
  // has to be made while that unit is still there. If the unit does not offer the interface, the
  // error is reported and no mark appears.
  if (!own || own->QueryInterface(IID_IBRUCollisionInfo, reinterpret_cast<void**>(&info)) != S_OK || !info) {
    ReportError("QueryInterface(IID_IBRUCollisionInfo, fCi): " + (own ? own->Describe() : std::string("nil")), "mhl");
    return;
  }
  // The size stays 1 unless the object is a ship whose mesh type carries "defectSizeMultiplier".
  float size = 1;
  if (auto* ship = dynamic_cast<TGameObject*>(obj))
    if (TBaseGameObject* meshType = ship->GetMesh())
      if (TBaseGameObject* m = meshType->Find("defectSizeMultiplier")) size = m->singleValue();
  FXConfigDefectClass* config = FXConfigurator().CreateDefectConfig();
  config->SetData(obj->GetBRUHex(), info, size);
  templ->SpawnEffect2(config);
}

// The flash uses the template held by the struck ship's own shield. A unit that is no ship, or a
// ship without a shield or template, shows nothing. The bullet's unit is passed as the spawner, so
// this too must come before Destroy.
void TGameObjectBullet::ShowShield(TBaseGameSceneObject* obj) {
  TBaseRenderUnit* hit = obj->GetBRUHex();
  if (!IsShipUnit(hit)) return;
  GameOpsClass* ops = GameOpsOf(hit);
  EllipsoidShieldClass* shield = ops ? ops->GetShield() : nullptr;
  TBaseRenderUnit* templ = nullptr;
  if (!shield || !shield->GetShieldTemplate(templ)) return;
  FXDescrStruct d;
  d.shield.ship = hit;
  d.shield.spawner = GetBRUHex();
  hit->SpawnEffect(templ, &d);
}

void TGameObjectBullet::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Decided before the base class handles the message, and flying_ is dropped first so that
  // nothing later uses the vanished unit. Destroy waits until the base class has finished, and is
  // skipped if the bullet was deleted by then.
  const bool ownUnitGone =
      code == EM_SENDER_IS_NO_LONGER_EXISTS && flying_ && sender == static_cast<IEngineObject*>(flying_);
  if (ownUnitGone) flying_ = nullptr;
  TBaseGameSceneObject::Message(sender, code, param);
  if (ownUnitGone && !IsDeleted()) Destroy();
}

void TGameObjectBullet::Destroy() {
  // A collision and the loss of the unit can both lead here; the test keeps the counter from being
  // lowered twice for one bullet.
  if (IsDeleted()) return;
  Statistics().gameBulletCounter->Decrement();
  onCollision->Deactivate();
  flying_ = nullptr;
  // A pooled bullet is used again, so its fields go back to blank. A curDelay left over from the
  // last shot, for instance, would let the next one fire before its delay had passed.
  if (PoolSlot()) {
    onTick->Deactivate();
    for (TGameObjectStringParam* s : {mainFx, helperId}) s->setValue("");
    for (TGameObjectIntParam* i : {startFxLink, mainFxLink, shieldFxLink, defectFxLink}) i->setValue(0);
    for (TGameObjectFreeLink* l : {gunId, curTarget}) l->setValue(nullptr);
    for (TGameObjectSubParam* f : {lifetime, spawnDelay, curDelay}) f->setValue(0);
  }
  TBaseGameSceneObject::Destroy();
}

void RegisterBulletClasses() { RegisterGameClass<TGameObjectBullet>("TGameObjectBullet"); }
