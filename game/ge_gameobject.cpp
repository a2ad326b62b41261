/*
 * Runs the life of a game object, from its creation in the world through damage and collisions to
 * its destruction and delayed deletion. Nearly all state sits in named child objects built once
 * per object, and handlers bound to the object's events read and change them. A hit passes through
 * the damage handler, which adjusts and applies the effect and fires the destroyed event when
 * durability runs out; that handler starts a timer which later fires the deleted event. A tick
 * handler keeps stealth and damage visuals in step with the gauges. The player's ship gets special
 * treatment throughout: statistics, camera shake, scaled damage and crash damage.
 */
#include "game/ge_gameobject.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "game/ge_ai.h"
#include "game/ge_aimemory.h"
#include "game/ge_events.h"
#include "game/ge_lookups.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_regimes.h"
#include "game/ge_ranges.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"
#include "game/ge_worldlists.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "game/ge_services.h"

namespace {

// A value of "bal" by name: Get reports a missing one.
float Balance(const char* name) {
  // With no "bal" list or no such value the result is 0, so a product built on it becomes 0 as
  // well.
  TBaseGameObject* bal = GameGlobals().bal;
  TBaseGameObject* v = bal ? bal->Get(name) : nullptr;
  return v ? v->singleValue() : 0.0f;
}

// Null when there is no player yet, so the helpers built on it need no check of their own for
// that.
TBaseGameObject* PlayerChild(const char* name) {
  return GameGlobals().player ? GameGlobals().player->Find(name) : nullptr;
}

// Null without a player, without the child, or when the child has another class; callers test it
// before counting.
TGameStatistics* PlayerStatistics() { return dynamic_cast<TGameStatistics*>(PlayerChild("statistics")); }


void Quake(float duration, float amplitude, float frequency) {
  if (GameCamera()) GameCamera()->StartQuake(1, duration, amplitude, frequency);
}

TGameObjectSubParam* FloatChild(TBaseGameObject* node, const char* name) {
  return node ? dynamic_cast<TGameObjectSubParam*>(node->Find(name)) : nullptr;
}

// A gauge of the set by name; a missing one is reported by Get.
TGameObjectParam* GaugeOf(TGameObjectParams* set, const std::string& name) {
  return dynamic_cast<TGameObjectParam*>(set->Get(name));
}

}  // namespace

// Null without a player, without a "ship" link, or while the link is empty. Code that compares a
// killer or shooter with the result must therefore rule out null on both sides first.
TBaseGameObject* PlayerShip() {
  auto* link = dynamic_cast<TGameObjectLinkParam*>(PlayerChild("ship"));
  return link ? dynamic_cast<TBaseGameObject*>(link->getValue()) : nullptr;
}

bool PlayerSelfShipControl() {
  TBaseGameObject* control = PlayerChild("selfShipControl");
  return control && control->singleValue() == 1;
}

// Rounds to the nearest whole number, with halves going to the even one in the default rounding
// mode: 50.4 and 50.5 both give 50, while 50.6 gives 51. Callers that test for above or below 50
// thus treat a small band around 50 as neutral.
int32_t PlayerAttitudeTo(TBaseGameObject* object) {
  const float a = FractionAttitude(FractionOf(PlayerShip()), FractionOf(object));
  return static_cast<int32_t>(std::nearbyint(a));
}

// Does nothing unless the shooter is the player's current ship. The null test comes first because
// a missing shooter would otherwise equal a missing ship.
void CountPlayerHit(const char* kind, TEngineObject* shooter, TBaseGameObject* ship) {
  if (!shooter || shooter != static_cast<TEngineObject*>(PlayerShip())) return;
  TBaseGameObject* stats = GameGlobals().player ? GameGlobals().player->Find("statistics") : nullptr;
  if (!stats) return;
  const std::string k = kind;
  // Two counters go up by one: the total for the kind and either its friend or its enemy counter.
  // An attitude of exactly 50 goes to the enemy counter here. A counter absent from the statistics
  // is skipped.
  for (const std::string& name :
       {k + "DamageCounter", k + (PlayerAttitudeTo(ship) > 50 ? "DamageFriendCounter" : "DamageEnemyCounter")})
    if (auto* c = dynamic_cast<TGameObjectIntParam*>(stats->Find(name))) c->setValue(c->Value() + 1);
}

// The children must exist before anything else touches the object. The counter raised here is
// lowered again in Destroy, so the two have to stay paired.
TGameObject::TGameObject(const std::string& name, TBaseGameObject* parent) : TBaseGameSceneObject(name, parent) {
  MakeChildren();
  SetBRUHex(nullptr);
  Statistics().gameSpaceObjCounter->Increment();
  if (LuaMachine()) madeAt_ = LuaMachine()->ScriptLineId();
}

void TGameObject::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameSceneObject::InitFromPool(name, parent);
  // Counted while it lives, as one its constructor makes.
  Statistics().gameSpaceObjCounter->Increment();
  // Cleared to 0 without a script machine, so a reused object does not keep the script line of its
  // previous life.
  madeAt_ = LuaMachine() ? LuaMachine()->ScriptLineId() : 0;
}

const std::string& TGameObject::MadeAt() const { return TLuaMachine::ScriptLineText(madeAt_); }

// The early return keeps a second call from lowering the object counter twice.
void TGameObject::Destroy() {
  if (IsDeleted()) return;
  Statistics().gameSpaceObjCounter->Decrement();
  TBaseGameSceneObject::Destroy();
}

// A blank object gets its children but is not counted; InitFromPool counts it when it is handed
// out.
TGameObject::TGameObject(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

// Shared by both constructors, so a blank object has the same children as a named one. Lookups
// elsewhere go by the string given here, which can differ from the field: displayName is the child
// "name".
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
  onShipDropAntirocket->SetCallback([this](TEngineObject* o, TEngineObject* d) { onShipDropAntirocketFunc(o, d); });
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
  // The task queue, and the AI model every object starts with.
  Part(new TGameObjTaskManager("tasks", this));
  fraction = Part(new TFractionLink("fraction", this));
  Part(new TGameObjectCargo("cargo", this));
  slots = Part(new TSlots("slots", this));
  // The model is replaced through "ai_model", so it is no part of the object.
  new TGameObjectEmptyShipAIModel("ai", this);
  Part(new TGameObjectAiModelLink("ai_model", this));
  link("rocketTarget");
  Part(new TSmartList("targeted", this));
  integer("targetedRocket");
  Part(new TSmartList("targetedRocketList", this));
  integer("targetedMines");
  integer("priority");
  damageFx = list("damageFx");
  collisionFx = list("collisionFx");
  text("parent");
  text("icon");
  enginesAlwaysGlow = integer("enginesAlwaysGlow");
  finalBoom = Part(new TGameEvent("finalBoom", this));
  finalBoom->SetCallback([this](TEngineObject* o, TEngineObject* d) { finalBoomFunc(o, d); });
  isTargeted = Part(new TGameTargetedObjectLink("isTargeted", this));
  isTargeted->eventObj->setValue(this);
  size = integer("size");
  invisible = Part(new TGameObjectInvisibilityParam("invisible", this));
  isDetector = integer("isDetector");
  // The handler uses detectorsLink, which is made further down, so isDetector must not change
  // before that link exists.
  isDetector->onChange = [this](int32_t v) { onIsDetectorChange(v); };
  detectRange = number("detectRange");
  detectorsLink = Part(new TGameDetectorLink("detectorsLink", this));
  detectorsLink->eventObj->setValue(this);
  halfStealthFx = Part(new TGameObjectFxLinkList("halfStealthFx", this));
  fullStealthFx = Part(new TGameObjectFxLinkList("fullStealthFx", this));
  weapon_speed_factor = number("weapon_speed_factor");
  weapon_speed_factor->setValue(100);
}

// The casts matter: with several base classes an interface pointer can differ from the object's
// own address. Other ids, and a null "out", are left to the base class.
HRESULT TGameObject::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IGameMeshedObject) {
    *out = static_cast<IGameMeshedObject*>(this);
    return S_OK;
  }
  if (out && iid == IID_IGameObject) {
    *out = static_cast<IGameObject*>(this);
    return S_OK;
  }
  return TBaseGameSceneObject::QueryInterface(iid, out);
}

// Looked up through the link on each call, so a changed mesh is seen at once. Null when the link
// is empty or holds something else.
TBaseGameObject* TGameObject::GetMesh() const { return dynamic_cast<TBaseGameObject*>(mesh->getValue()); }

void TGameObject::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // 1. Its place in the world.
  if (!spacemodel->Value().empty()) mesh->stringUpdate(spacemodel->Value());
  // Environment objects are registered separately and skip the collision event and the forced jets
  // below.
  if (SOClass->Value() == kEnvironmentObject) {
    GameWorldServices().addEnvObj(this);
  } else {
    // Must come before the next steps: they read the render unit and the physics unit, which are
    // in place only after this call.
    GameWorldServices().addObjAdv(this);
    // Its collision event rides on the render unit it was given.
    if (GetBRUHex()) onCollision->Activate();
    if (enginesAlwaysGlow->Value() == 1)
      if (auto* bpu = dynamic_cast<BaseAIUnitClass*>(ph->Value())) bpu->SetJetsForced(true);
  }
  // 2. Ships can be targeted, have their model's preview, tick, and their gauges run.
  if (SOClass->Value() == kShip) {
    isTargeted->Activate();
    if (!spacemodel->Value().empty()) GameWorldServices().preloadShipModel(spacemodel->Value());
    onTick->Activate();
    // Gauges of objects that are not ships are not started here, nor is their tick.
    param->InitParamTicks();
  }
  // 3. The loading bar shows the progress.
  GameWorldServices().updateLoadingBar();
}

void TGameObject::onTickFunc(TEngineObject*, TEngineObject*) {
  // 1. Stealth.
  if (invisible->UpdateStealth()) UpdateStealthFx();
  // 2-3. Damage effects switch when their gauge crosses the entry's share.
  if (PoorFx() || !damageFx->Children()) return;
  for (size_t i = 0; i < damageFx->Children()->size(); ++i) {
    TBaseGameObject* entry = (*damageFx->Children())[i];
    if (!entry) continue;
    auto* link = dynamic_cast<TGameObjectDamageFxLink*>(entry);
    if (!link) {
      ReportError("TGameObject.onTickFunc error: в таблице \"damageFx\" корабля " + GetChainName() +
                      " найден обьект типа " + entry->ClassName() +
                      " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                  "mhl");
      continue;
    }
    // Looked up anew each tick, so an entry follows whatever gauge its "param" names at the
    // moment. An entry naming an absent gauge is skipped.
    TGameObjectParam* gauge = GaugeOf(param, link->param->Value());
    if (!gauge) continue;
    // A gauge without a range counts as empty.
    const float max = gauge->max->Value();
    // With cur 50 and max 200 this is 25, so an entry with "procent" 30 shows; at cur 61 it is
    // 30.5 and the entry stops. A max of 0 gives 0, which shows any entry whose "procent" is 0 or
    // more.
    const float p = max == 0 ? 0.0f : gauge->cur->Value() / max * 100.0f;
    const bool show = p <= link->procent->Value();
    // Acting only on a change keeps one effect per entry, and keeps runningDamageFx_ in step with
    // the links.
    if (show == link->IsRunning()) continue;
    // The owner is set before either call, because the link starts or stops its effect for the
    // object named here.
    link->objId->setValue(this);
    if (show) {
      link->startFx();
      ++runningDamageFx_;
    } else {
      link->stopFx();
      --runningDamageFx_;
    }
  }
}

void TGameObject::onDamageFunc(TEngineObject*, TEngineObject* effect) {
  FireModelEvent(this, "onDamage", this, effect);
}

// The order of steps matters. The model is told before the damage is scaled, so it sees the
// original amounts, and hits by the player are counted even if the target is already destroyed.
// Scaling and the regime come before the effect is applied, and the durability check comes last.
void TGameObject::onDamagedFunc(TEngineObject*, TEngineObject* data) {
  auto* effect = dynamic_cast<TBaseGameObject*>(data);
  if (!effect) return;
  // 1. The pilot hears of it.
  FireModelEvent(this, "onDamaged", this, effect);
  // 2. Hits by the player count in the statistics.
  auto* asEffect = dynamic_cast<TGameObjectEffect*>(effect);
  // Null for data that is not a TGameObjectEffect; such a hit is then credited to nobody.
  TEngineObject* initiator = asEffect ? asEffect->initiatorLink->Value() : nullptr;
  TBaseGameObject* pship = PlayerShip();
  const bool byPlayer = initiator && pship && initiator == pship;
  int32_t a = 0;
  if (byPlayer) {
    a = PlayerAttitudeTo(this);
    if (TGameStatistics* stats = PlayerStatistics()) {
      if (a > 50) stats->countFriendHit();
      if (a < 50) stats->countEnemyHit();
    }
  }
  // 3. The player's ship takes its share of each damage.
  const bool isPlayer = pship == this;
  TGameObjectSubParam* damage = FloatChild(effect, "damage");
  if (isPlayer) {
    // A balance value of 40 gives a share of 0.4, so a damage of 50 becomes 20. The effect itself
    // is rewritten, so the shake and the apply step below work with the reduced amounts.
    const float share = Balance("playerShipDamagedProcent") * 0.01f;
    for (const char* n : {"damage", "shieldDamage", "armorDamage"})
      if (TGameObjectSubParam* v = FloatChild(effect, n)) v->setValue(v->Value() * share);
  }
  // 4.
  if (isDestroyed->Value() != 0) return;
  if (isPlayer) {
    const float d = damage ? damage->Value() : 0.0f;
    // The duration comes from the scaled damage: up to 50 gives 1, 80 gives 2, and 110 or more
    // gives 3.
    Quake(std::clamp((d - 20.0f) / 30.0f, 1.0f, 3.0f), 1, 60);
    // The ship's main regime may change what it takes.
    if (IPlayerShipRegime* regime = GameGlobals().player ? GameGlobals().player->getPShipRegime() : nullptr)
      regime->applyToDamage(effect);
  }
  // Last in the chain that alters the effect, so the gauges take what the share and the regime
  // left of it.
  if (auto* applier = dynamic_cast<IGameDamageApply*>(effect)) applier->apply(this);
  TGameObjectParam* durability = GaugeOf(param, "durability");
  const bool friendlyByPlayer = byPlayer && a > 50;
  // An indestructible object does take the damage, then has durability and armor refilled to their
  // max. The exception is a friendly one hit by the player, which keeps the damage and can be
  // destroyed.
  if (durability && indestructable->Value() == 1 && !friendlyByPlayer) {
    durability->cur->setValue(durability->max->Value());
    if (TGameObjectParam* armor = GaugeOf(param, "armor")) armor->cur->setValue(armor->max->Value());
  }
  if (durability && durability->cur->Value() <= 0 && (indestructable->Value() <= 0 || friendlyByPlayer)) {
    // The initiator must be stored before the event fires: onDestroyedFunc receives it as the
    // killer. It is null when the damage has no known source.
    onDestroyed->SetEventData(initiator);
    onDestroyed->Event();
  }
}

// The object is not removed here. It stays in the world, marked destroyed, until the timer set
// below fires "onDeleted"; the mark also makes onDamagedFunc stop before applying further damage.
void TGameObject::onDestroyedFunc(TEngineObject*, TEngineObject* killer) {
  // 1. Once.
  if (isDestroyed->Value() == 1) return;
  // 2. The player's target.
  if (TPlayer* player = GameGlobals().player; player && player->Selected() == this) GameWorldServices().showKillMessage();
  // 3. Kills by the player.
  TBaseGameObject* pship = PlayerShip();
  // An attitude below 50 scores the kill and above 50 fails the mission; exactly 50 does neither.
  // The attitude is taken now, while the object still has its fraction.
  if (killer && pship && killer == pship) {
    const int32_t a = PlayerAttitudeTo(this);
    if (a < 50) {
      if (TGameStatistics* stats = PlayerStatistics()) {
        stats->countEnemyDestroyed();
        stats->countDestroyed(displayName->Value());
      }
    } else if (a > 50) {
      CallScriptFunction("ingame.MissionFailed", 1);
    }
  }
  // 4-5. Destroy effects; "onDeleted" after the longest of them.
  const float longest = TGameMesh::spawnDestroyFx(GetMesh(), this);
  // The timer lives among the object's own effects and fires onDeleted once the seconds returned
  // by spawnDestroyFx have passed, so the object outlasts its delayed effects.
  auto* deffect = new TGameTimeEffect("deffect", effects);
  deffect->funcLink->setValue(onDeleted);
  deffect->timeMax->setValue(longest);
  // 6.
  isDestroyed->setValue(1);
  // From here on the object is neither a target nor a detector, although it still exists. The
  // isDetector value itself is left as it was.
  isTargeted->Deactivate();
  detectorsLink->Deactivate();
}

void TGameObject::onCollisionFunc(TEngineObject*, TEngineObject* data) {
  // Collisions count for the player's ship only.
  if (PlayerShip() != this) return;
  // Null when the other party is not a scene object; the loop below then damages the player's ship
  // alone.
  auto* other = dynamic_cast<TBaseGameSceneObject*>(data);
  // 1-2. Both take the damage of the crash.
  TGameObjectParam* engine = GaugeOf(param, "p_engine");
  // Damage grows with the engine gauge: at 80 and a coefficient of 50 it is 0.8 * 50 = 40. A
  // missing gauge gives 0. Both sides get the same amount.
  const float d = (engine ? engine->cur->Value() : 0.0f) / 100.0f * Balance("collisionDamageCoefficient");
  for (TBaseGameSceneObject* target : {static_cast<TBaseGameSceneObject*>(this), other}) {
    if (!target) continue;
    // Each target gets an effect of its own, made inside its own effects list, so the two hits do
    // not share values.
    auto* hit = dynamic_cast<TGameObjectEffect*>(NewGameObject("TDamageEffect", "dmgCollision_", target->effects));
    if (!hit) continue;
    hit->MakeUniqueName();
    for (const char* n : {"damage", "shieldDamage", "armorDamage"})
      if (TGameObjectSubParam* v = FloatChild(hit, n)) v->setValue(d);
    if (TGameObjectSubParam* v = FloatChild(hit, "splash")) v->setValue(0);
    // The target goes in as event data before the event fires, and after the amounts are filled
    // in, so that enabling finds a complete effect.
    hit->onEnable->SetEventData(target);
    hit->onEnable->Event();
  }
  // 3-4. The camera shakes and the hull heats.
  Quake(0.5f, Balance("collisionQuakeAmplitude"), 120);
  if (TGameObjectParam* t = GaugeOf(param, "temperature")) t->cur->setValue(t->cur->Value() + Balance("t_damage_crash"));
  // 5. The collision effects at the ship's place.
  TBaseGameObject* type = GetMesh();
  TBaseGameObject* list = type ? type->Find("collisionFx") : nullptr;
  auto* bpu = dynamic_cast<BaseAIUnitClass*>(ph->Value());
  // A missing engine root also ends the method here, since the helper below is made under it.
  if (PoorFx() || !list || !list->Children() || !EngineRoot()) return;
  // A temporary object that carries a helper at the crash point. The effects use the helper in
  // place of a ship's render unit, and the object is destroyed at the end of the method.
  auto* place = new TBaseGameSceneObject("coll_", GameGlobals().obj);
  place->MakeUniqueName();
  // The physics position is preferred, then that of the render unit; with neither, the effects
  // appear at the origin.
  D3DXVECTOR3 at(0, 0, 0);
  if (bpu)
    at = bpu->GetPosition();
  else if (TBaseRenderUnit* unit = GetBRUHex())
    unit->GetPosition(at);
  place->SetBRUHex(EngineRoot()->AddHelper("collhelper", at));
  for (size_t i = 0; i < list->Children()->size(); ++i) {
    TBaseGameObject* entry = (*list->Children())[i];
    // Null entries are passed over silently, and entries of another class are reported and
    // skipped, so one bad entry does not stop the rest.
    auto* link = dynamic_cast<TDestroyFxLink*>(entry);
    if (!link) {
      if (entry)
        ReportError("TGameObject.onCollisionFunc error: в таблице \"collisionFx\" корабля " + type->GetChainName() +
                        " найден обьект типа " + entry->ClassName() +
                        " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                    "mhl");
      continue;
    }
    // A plain effect object is made, not the delayed kind, so the entry's "time" plays no part in
    // a collision.
    auto* fx = dynamic_cast<TGameObjectFx*>(NewGameObject("TGameObjectFx", "collisionFx_", GameGlobals().obj));
    if (!fx) continue;
    fx->MakeUniqueName();
    fx->fxLink->setValue(link->fxPointer->Value());
    fx->fxId->setValue(link->fx->Value());
    fx->helperId->setValue(link->helperId->Value());
    fx->hexId->setValue(place->GetBRUHex());
    // Firing onCreated makes the effect spawn, so the template, helper name and render unit must
    // all be set by now. It is fired by hand because the helper's owner is destroyed right after
    // the loop.
    fx->onCreated->Event();
  }
  place->Destroy();
}

// Each slot is tried, with no stop at the first match, so a ship with two fitting items uses both
// on one event. Use starts and ends back to back.
void TGameObject::onShipDropAntirocketFunc(TEngineObject*, TEngineObject*) {
  if (!slots->Children()) return;
  for (size_t i = 0; i < slots->Children()->size(); ++i) {
    auto* slot = dynamic_cast<TGameSlot*>((*slots->Children())[i]);
    TGameItem* item = slot ? slot->item->Item() : nullptr;
    if (!item || item->functionalType->Value() != 4 || item->status->Value() != 1) continue;
    item->onStartUse->Event();
    item->onEndUse->Event();
  }
}

void TGameObject::finalBoomFunc(TEngineObject*, TEngineObject*) {
  TGameObjectParam* durability = GaugeOf(param, "durability");
  // A tenth of the max durability, capped at 300: 2000 gives 200, 5000 gives 300. Without the
  // gauge it is 0 and no shake follows.
  const float s = std::min(durability ? durability->max->Value() / 10.0f : 0.0f, 300.0f);
  BoomQuake(s, radius->Value() * Balance("lastBoomRangeKoeff"));
}

// Shakes the camera only while the player controls the ship personally and both objects have
// render units to measure between.
void TGameObject::BoomQuake(float s, float r) {
  auto* pship = dynamic_cast<TBaseGameSceneObject*>(PlayerShip());
  if (!pship || !PlayerSelfShipControl()) return;
  TBaseRenderUnit *mine = GetBRUHex(), *theirs = pship->GetBRUHex();
  if (!mine || !theirs) return;
  const float g = static_cast<float>(std::max(GetHexRange(mine, theirs), 0));
  // The distance is never below 0, so a range of 0 or less leaves here and the division below does
  // not meet a zero.
  if (g >= r) return;
  const float q = g / (r / 100.0f);
  const float duration = std::min(s / 100.0f * q, 3.0f), amplitude = std::min(s / 400.0f * q, 2.0f);
  if (duration > 0 && amplitude > 0) Quake(duration, amplitude, 60);
}

// At most one list is on. A cloaked object that is detected, or whose attitude is 50 or more,
// shows the half effect; undetected at 30 it shows the full one. Without active stealth both are
// off. The attitude is not rounded here, so 49.6 still counts as below 50.
void TGameObject::UpdateStealthFx() {
  bool half = false, full = false;
  if (invisible->active->Value() != 0) {
    if (invisible->detected->Value() == 1 || FractionAttitude(FractionOf(PlayerShip()), FractionOf(this)) >= 50)
      half = true;
    else
      full = true;
  }
  // Both lists are set on each call, so the list left behind by a change of state is switched off
  // too.
  for (auto [list, on] : {std::pair{halfStealthFx, half}, std::pair{fullStealthFx, full}}) {
    if (on)
      TGameObjectFxLinkList::enableAllFx(list);
    else
      TGameObjectFxLinkList::DisableAllFx(list);
  }
}

TGameObjectParam* TGameObject::Gauge(const char* name) const { return GaugeOf(param, name); }

// Any value other than 1 switches detection off.
void TGameObject::onIsDetectorChange(int32_t value) {
  if (value == 1)
    detectorsLink->Activate();
  else
    detectorsLink->Deactivate();
}

// The base class stores the unit first, so the object keeps it even if clearing the event
// interface throws. A null unit just detaches, and a unit without physics needs nothing more.
void TGameObject::SetBRUHex(TBaseRenderUnit* unit) {
  TBaseGameSceneObject::SetBRUHex(unit);
  if (!unit) return;
  try {
    if (auto* bpu = PhysicUnitOf(unit)) bpu->SetEventInterface(nullptr);
  } catch (const std::exception&) {
    ReportError("TGameObject.SetBRUHex error: bpu.SetEventInterface(nil) AV", "mhl");
  }
}

// Stops what is running without touching the gauges. If a gauge is still low, the next onTickFunc
// finds the link not running and starts it again. Entries of other classes are skipped quietly, as
// the tick already reports them.
void TGameObject::StopDamageFx() {
  if (!damageFx->Children()) return;
  for (TBaseGameObject* entry : *damageFx->Children()) {
    auto* link = dynamic_cast<TGameObjectDamageFxLink*>(entry);
    if (!link || !link->IsRunning()) continue;
    link->objId->setValue(this);
    link->stopFx();
    --runningDamageFx_;
  }
}

void TGameObject::PushMirror(lua_State* L) {
  // Done first so that the mirror is built with no damage effect running.
  StopDamageFx();
  TBaseGameSceneObject::PushMirror(L);
}
