/*
 * Runs rockets, mines and containers through event callbacks: creation sets up the mesh, places
 * the object and hands homing to the engine by script command, ticks advance the life counter, and
 * a hit or an expired life raises onDestroyed. Removal then takes two steps, since onDestroyedFunc
 * only schedules onDeleted through a timer in the effects list, and that event's callback calls
 * Destroy. The class number in SOClass steers shared code, because locking and unlocking a target
 * choose the counter by it. Mines and containers run the rocket's creation first and then override
 * part of the state it left, so that order has to stay.
 */
#include "game/ge_rockets.h"

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "game/ge_ai.h"
#include "game/ge_bullet.h"
#include "game/ge_damage.h"
#include "game/ge_effects.h"
#include "game/ge_fractions.h"
#include "game/ge_fxlinks.h"
#include "game/ge_gameobject.h"
#include "game/ge_lookups.h"
#include "game/ge_pools.h"
#include "game/ge_lists.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_settings.h"
#include "game/ge_statistics.h"
#include "game/ge_triggers.h"
#include "game/ge_worldlists.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "fx/FX_Spawn.h"
#include "scene/RE_CollisionInformator.h"
#include "game/ge_services.h"

namespace {

// Milliseconds to seconds: a tick of 40 gives 0.04. Event data that is not a ticked list counts as
// no time, which leaves the life counter where it was.
float FrameSeconds(TEngineObject* data) {
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  return ticked ? ticked->LastTickTime() * 0.001f : 0.0f;
}

// Direct children only. For a target held anywhere else, neither onCreatedFunc nor chase sends the
// approach command.
bool InObjList(const TBaseGameObject* o) { return o && GameGlobals().obj && o->Parent() == GameGlobals().obj; }

// Null and objects without an "invisible" part count as visible.
bool IsInvisible(TBaseGameObject* o) {
  auto* stealth = o ? dynamic_cast<TGameObjectInvisibilityParam*>(o->Find("invisible")) : nullptr;
  return stealth && stealth->isInvisible() == 1;
}


// A null object or a missing counter is passed over silently, so a target need not carry the
// counters. The sum is not clamped at zero.
void AddInt(TBaseGameObject* o, const char* name, int32_t delta) {
  if (auto* c = o ? dynamic_cast<TGameObjectIntParam*>(o->Find(name)) : nullptr) c->setValue(c->Value() + delta);
}

}  // namespace

// Without a Lua machine the call is dropped. The count handed to Call must equal the number of
// values the lambda pushes, which holds because both come from args.
void RunScriptFunction(TScriptFunction function, const std::vector<TScriptValue>& args) {
  if (!LuaMachine()) return;
  LuaMachine()->Call(function, static_cast<int>(args.size()), [&](lua_State* L) {
    for (const TScriptValue& a : args)
      if (a.isNumber)
        lua_pushnumber(L, a.number);
      else
        lua_pushlstring(L, a.text.data(), a.text.size());
  });
}

// ---- rocket ----

TGameObjectRocket::TGameObjectRocket(const std::string& name, TBaseGameObject* parent)
    : TBaseGameSceneObject(name, parent) {
  // MakeChildren is not virtual: this builds the rocket's parts, and a mine's constructor
  // afterwards adds its own with a function of the same name.
  MakeChildren();
}

TGameObjectRocket::TGameObjectRocket(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

void TGameObjectRocket::MakeChildren() {
  auto text = [this](const char* n) { return Part(new TGameObjectStringParam(n, this)); };
  auto integer = [this](const char* n) { return Part(new TGameObjectIntParam(n, this)); };
  isDestroyed = integer("isDestroyed");
  onDeleted = events->OwnEvent(new TGameEvent("onDeleted", events));
  onDeleted->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDeletedFunc(o, d); });
  onTick = events->OwnEvent(new TonTick("onTick", events));
  // The lambda calls a virtual function, so a mine's tick reaches its own override although the
  // event is wired here.
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  startFxLink = integer("startFxLink");
  mainFx = text("mainFx");
  endFx = text("endFx");
  shieldFx = text("shieldFx");
  mainFxLink = integer("mainFxLink");
  endFxLink = integer("endFxLink");
  shieldFxLink = integer("shieldFxLink");
  defectFxLink = integer("defectFxLink");
  gunId = Part(new TGameObjectFreeLink("gunId", this));
  curTarget = Part(new TGameObjectFreeLink("curTarget", this));
  helperId = text("helperId");
  lifetime = Part(new TGameObjectSubParam("lifetime", this));
  timeleft = Part(new TGameObjectSubParam("timeleft", this));
  spacemodel = text("spacemodel");
  spacemodel2player = text("spacemodel2player");
  mesh = Part(new TGameMeshLink("mesh", this));
}

// Makes this rocket the object of its two events once the base has done its part. The callbacks
// wired in MakeChildren are not touched.
void TGameObjectRocket::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameSceneObject::InitFromPool(name, parent);
  onDeleted->eventObj->setValue(this);
  onTick->eventObj->setValue(this);
}

// The link may hold any game object; one that is not a scene object reads as no target.
TBaseGameSceneObject* TGameObjectRocket::Target() const {
  return dynamic_cast<TBaseGameSceneObject*>(curTarget->Value());
}

std::string TGameObjectRocket::MeshName() const {
  // Against the player's ship the rocket may look different.
  const bool atPlayer = Target() && Target() == PlayerShip();
  // The fallback looks only at the name chosen here: an empty spacemodel2player gives
  // "general_missile" even when spacemodel is filled.
  std::string name = atPlayer ? spacemodel2player->Value() : spacemodel->Value();
  return name.empty() ? "general_missile" : name;
}

// counted_ keeps a second creation from counting the rocket twice, and tells Destroy whether there
// is a count to take back.
bool TGameObjectRocket::Prepare() {
  if (IsDeleted()) return false;
  // Counted once it flies; it leaves the count when destroyed.
  if (!counted_) Statistics().gameRocketCounter->Increment();
  counted_ = true;
  // Mines and containers get the rocket's number here too and put in their own after this creation
  // has run.
  SOClass->setValue(kSOClass);
  // A pooled rocket may have been made before the world's mesh table.
  mesh->linkTable = GameGlobals().mesh;
  // curTarget must be set before this point, because MeshName chooses the model by it.
  mesh->stringUpdate(MeshName());
  return true;
}

void TGameObjectRocket::Place() { GameWorldServices().addRocketAdv(this); }

void TGameObjectRocket::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // 1-3. Its mesh and its place at the launcher.
  if (!Prepare()) return;
  Place();
  // 4. Homing on a target of the world; a ship counts the rocket.
  if (TBaseGameSceneObject* target = Target()) {
    // The physics command knows both sides by name. A ship outside "obj" gets no approach command
    // but is still locked.
    if (InObjList(target)) RunScriptFunction("engine_PhCommand", {Name(), "approachToObj", "", target->Name(), 0.0, 0.0, 1.0});
    if (target->SOClass->Value() == TGameObject::kShip) lockTarget();
  }
  // 5. The start effect at the launcher's helper.
  if (!PoorFx()) StartEffect();
  // 6. It ticks and hits from now on.
  onTick->Activate();
  // Without a render unit the rocket ticks and ages, but its collision event stays off.
  if (GetBRUHex()) onCollision->Activate();
}

void TGameObjectRocket::StartEffect() {
  // A rocket without a start effect shows none.
  TBaseRenderUnit* templ = FxTemplateOfHandle(startFxLink->Value());
  if (!templ) return;
  auto* fx = dynamic_cast<TGameObjectFx*>(NewGameObject("TGameObjectFx", "sfx_", this));
  if (!fx) return;
  fx->MakeUniqueName();
  fx->fxLink->setValue(templ);
  fx->hexId->setValue(gunId->Value());
  fx->helperId->setValue(helperId->Value());
  // Raised last, because the effect's template, carrier and helper have to be filled in before its
  // creation handler reads them.
  fx->onCreated->Event();
}

// Goes by the class number at the time of the call: 3 enters the target's rocket list and raises
// targetedRocket, 14 raises targetedMines alone, and another number such as 5 changes nothing.
void TGameObjectRocket::lockTarget() {
  TBaseGameSceneObject* target = Target();
  if (!target) return;
  if (SOClass->Value() == kSOClass) {
    if (auto* list = dynamic_cast<TSmartList*>(target->Find("targetedRocketList"))) list->AddLinkTo(this);
    AddInt(target, "targetedRocket", 1);
    // The target's pilot hears of it.
    auto* model = dynamic_cast<TGameObjectStringParam*>(target->Find("ai_model"));
    // Fired after the list and the counter are updated, so the handler finds this rocket already
    // included. A target with no model name hears nothing.
    if (model && !model->Value().empty()) FireModelEvent(target, "onRocketLock", nullptr, this);
  } else if (SOClass->Value() == TGameObjectMine::kSOClass) {
    AddInt(target, "targetedMines", 1);
  }
}

// Works on the target linked now, so it has to run before curTarget is cleared or replaced.
void TGameObjectRocket::unlockTarget() {
  TBaseGameSceneObject* target = Target();
  if (!target) return;
  if (SOClass->Value() == kSOClass) {
    if (auto* list = dynamic_cast<TSmartList*>(target->Find("targetedRocketList"))) list->RemoveLinkTo(this);
    AddInt(target, "targetedRocket", -1);
  } else if (SOClass->Value() == TGameObjectMine::kSOClass) {
    AddInt(target, "targetedMines", -1);
  }
}

void TGameObjectRocket::onTickFunc(TEngineObject*, TEngineObject* data) {
  // 1. A target gone invisible: the rocket goes without exploding.
  if (auto* target = dynamic_cast<TGameObject*>(Target()); target && IsInvisible(target)) {
    // Unlocking comes first: Destroy clears curTarget on a pooled rocket, and the target's counter
    // could then no longer be reached. The return keeps the rest of the tick off the destroyed
    // rocket.
    unlockTarget();
    Destroy();
    return;
  }
  // 2. At the end of its life it explodes where it is.
  timeleft->setValue(timeleft->Value() + FrameSeconds(data));
  if (timeleft->Value() >= lifetime->Value() && isDestroyed->Value() != 1) {
    // Its warhead goes off where it is: the splash still reaches ships around it.
    EnableEffectsOnSelf();
    onDestroyed->Event();
  }
}

void TGameObjectRocket::EnableEffectsOnSelf() {
  if (!effects->Children()) return;
  // The live effects are gathered first, since a handler may add to or remove from the list while
  // it is being walked.
  std::vector<TGameObjectEffect*> list;
  for (TBaseGameObject* c : *effects->Children())
    if (auto* e = dynamic_cast<TGameObjectEffect*>(c); e && !e->IsDeleted()) list.push_back(e);
  for (TGameObjectEffect* e : list) {
    e->onEnable->SetEventData(this);
    e->onEnable->Event();
  }
}

// Mines and containers use this handler unchanged. Striking the spawner, or something that is not
// a scene object, is ignored, so the rocket passes its own launcher without exploding. The hull
// mark needs a radius strictly above 100; exactly 100 leaves none.
void TGameObjectRocket::onCollisionFunc(TEngineObject*, TEngineObject* struck) {
  auto* obj = dynamic_cast<TBaseGameSceneObject*>(struck);
  // 1.
  if (!obj || obj == spawner->Value()) return;
  // 2. A hull mark on a large target.
  if (TBaseRenderUnit* templ = FxTemplateOfHandle(defectFxLink->Value());
      templ && obj->radius->Value() > 100 && obj->GetBRUHex())
    SpawnHullMark(GetBRUHex(), obj, templ);
  // 3. Its destroy effects burst where it struck.
  SpawnHitEffects(obj);
  // 4. Hits of the player's rockets on ships count.
  if (obj->SOClass->Value() == TGameObject::kShip) CountPlayerHit("secondary", spawner->Value(), obj);
  // 5-6. Its damage acts by splash around it; then it explodes.
  EnableEffectsOnSelf();
  // Comes after the effects, as at the end of life, because this event starts the removal of the
  // rocket that carries them.
  onDestroyed->Event();
}

// The effects belong to the mesh entry the rocket is linked to, not to the rocket itself. With no
// mesh linked, or no "destroyFx" list in it, nothing bursts.
void TGameObjectRocket::SpawnHitEffects(TBaseGameSceneObject* obj) {
  auto* type = dynamic_cast<TBaseGameObject*>(mesh->getValue());
  TBaseGameObject* list = type ? type->Find("destroyFx") : nullptr;
  if (!list || !list->Children()) return;
  // Walked as a copy, because the creation events raised below could change the list.
  const std::vector<TBaseGameObject*> entries(list->Children()->begin(), list->Children()->end());
  for (TBaseGameObject* entry : entries) {
    if (!entry) continue;
    auto* link = dynamic_cast<TDestroyFxLink*>(entry);
    if (!link) {
      ReportError(std::string("TGameObjectRocket.onCollisionFunc error: в таблице \"destroyFx\" ракеты ") + GetPath() +
                      " найден обьект класса " + entry->ClassName() +
                      " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                  "mhl");
      // An entry of a foreign class costs only itself; the remaining effects still play.
      continue;
    }
    TBaseRenderUnit* own = GetBRUHex();
    IBRUCollisionInfo* info = nullptr;
    if (!own || own->QueryInterface(IID_IBRUCollisionInfo, reinterpret_cast<void**>(&info)) != S_OK || !info) continue;
    // Raised before fxPointer is read, so that a handler filling the pointer has had its turn.
    link->onCreated->Event();
    auto* templ = dynamic_cast<TBaseRenderUnit*>(link->fxPointer->Value());
    TBaseRenderUnit* hit = obj->GetBRUHex();
    if (!templ || !hit) continue;
    FXConfigBurstBase* config = FXConfigurator().CreateBurstConfig();
    config->SetDataCollise(hit, info);
    templ->SpawnEffect2(config);
  }
}

// The first check lets a repeated event pass without effect, so the target's counter drops once
// and one removal timer is made. Only ships are unlocked, since creation and chase lock only
// ships.
void TGameObjectRocket::onDestroyedFunc(TEngineObject*, TEngineObject*) {
  if (isDestroyed->Value() == 1) return;
  if (TBaseGameSceneObject* target = Target(); target && target->SOClass->Value() == TGameObject::kShip)
    unlockTarget();
  onTick->Deactivate();
  onCollision->Deactivate();
  // Removed on the next tick.
  auto* later = new TGameTimeEffect("deffect", effects);
  later->funcLink->setValue(onDeleted);
  later->timeMax->setValue(0);
  isDestroyed->setValue(1);
}

// A repeated call ends at the first check, so the live count drops at most once for each counted
// flight.
void TGameObjectRocket::Destroy() {
  if (IsDeleted()) return;
  // A rocket destroyed before it was created never flew.
  if (counted_) Statistics().gameRocketCounter->Decrement();
  counted_ = false;
  // A pooled object will fly again, so the values of this flight must go. A timeleft of 5 left
  // behind would blow up the next rocket with a lifetime of 5 on its first tick.
  if (PoolSlot()) {
    onDeleted->Deactivate();
    onTick->Deactivate();
    onCollision->Deactivate();
    isDestroyed->setValue(0);
    for (TGameObjectSubParam* f : {lifetime, timeleft}) f->setValue(0);
    for (TGameObjectStringParam* t : {mainFx, endFx, shieldFx, helperId, spacemodel, spacemodel2player})
      t->setValue("");
    for (TGameObjectIntParam* i : {startFxLink, mainFxLink, endFxLink, shieldFxLink, defectFxLink}) i->setValue(0);
    for (TGameObjectFreeLink* l : {gunId, curTarget}) l->setValue(nullptr);
    mesh->setValue(nullptr);
  }
  TBaseGameSceneObject::Destroy();
}

// ---- mine ----

TGameObjectMine::TGameObjectMine(const std::string& name, TBaseGameObject* parent) : TGameObjectRocket(name, parent) {
  MakeChildren();
}

TGameObjectMine::TGameObjectMine(TBlank b) : TGameObjectRocket(b) { MakeChildren(); }

void TGameObjectMine::MakeChildren() {
  activateRadius = Part(new TGameObjectSubParam("activateRadius", this));
  activateTime = Part(new TGameObjectSubParam("activateTime", this));
  onReady = Part(new TGameEvent("onReady", this));
  onReady->eventObj->setValue(this);
  onReady->SetCallback([this](TEngineObject* o, TEngineObject* d) { onReadyFunc(o, d); });
  enemyFound = Part(new TGameObjectIntParam("enemyFound", this));
  // A separate part from the rocket's timeleft, differing in one capital letter; the end-of-life
  // check reads the other one.
  timeLeft = Part(new TGameObjectSubParam("timeLeft", this));
  standingHelper = Part(new TGameObjectFreeLink("standingHelper", this));
  fraction = Part(new TFractionLink("fraction", this));
}

void TGameObjectMine::onCreatedFunc(TEngineObject* o, TEngineObject* d) {
  // 1.
  TGameObjectRocket::onCreatedFunc(o, d);
  // The rocket's creation gives no result, so a deleted object has to be recognised here before
  // the mine's own steps.
  if (IsDeleted()) return;
  // 2. Inert until ready.
  SOClass->setValue(kSOClass);
  auto* ready = new TGameTimeEffect("reffect", effects);
  ready->funcLink->setValue(onReady);
  ready->timeMax->setValue(activateTime->Value());
  // The rocket's creation has just switched both on. While they are off the mine neither scans nor
  // hits, and its life counter stands still; onReadyFunc switches them on again.
  onCollision->Deactivate();
  onTick->Deactivate();
  // 3. Its side: the spawner's, else the player's.
  if (auto* ship = dynamic_cast<TGameObject*>(spawner->Value())) {
    fraction->setValue(ship->fraction->getValue());
  } else if (!spawner->Value() && !fraction->getValue()) {
    // Reached only with no spawner and no side set, so a side given beforehand is kept.
    TBaseGameObject* fractions = SystemNode("fractions");
    fraction->setValue(fractions ? fractions->Find("player") : nullptr);
  }
  // 4. The interface scripts show the mine.
  RunScriptFunction("iActiveHelpers.i_AddMineAHHers", {HandleToText(HandleRegistry().HandleOf(this))});
}

// A post that is already linked is kept, so raising onReady again does not move it.
void TGameObjectMine::onReadyFunc(TEngineObject*, TEngineObject*) {
  // The post: a dynamic trigger "sh" under the mine, at the point where it
  // stands now; it goes with the mine.
  if (!standingHelper->Value()) {
    if (auto* post = dynamic_cast<TGameDinamicTrigger*>(NewGameObject("TGameDinamicTrigger", "sh", this))) {
      post->parentShip->setValue(this);
      standingHelper->setValue(post);
      post->onCreated->Event();
    }
  }
  RunScriptFunction("engine_PhCommand", {Name(), "stop", "", 0.0});
  onTick->Activate();
  if (GetBRUHex()) onCollision->Activate();
}

TBaseRenderUnit* TGameObjectMine::PostUnit() {
  auto* post = dynamic_cast<TGameDinamicTrigger*>(standingHelper->Value());
  if (!post) {
    // A loaded mine: links are not saved, its trigger is.
    post = dynamic_cast<TGameDinamicTrigger*>(Find("sh"));
    if (!post || post->IsDeleted()) return nullptr;
    standingHelper->setValue(post);
  }
  if (!post->GetBRUHex()) {
    // Its point is not saved either: it marks where the mine stands now.
    post->parentShip->setValue(this);
    post->onCreated->Event();
  }
  // Can still be null when the creation event gave the post no unit; returnToPost then sends an
  // empty handle text.
  return post->GetBRUHex();
}

// Leaves curTarget in place, because the unlocking at the end needs it. Clearing the link is the
// caller's task.
void TGameObjectMine::returnToPost() {
  RunScriptFunction("engine_PhCommand", {Name(), "stop", "", 0.0});
  TBaseRenderUnit* post = PostUnit();
  RunScriptFunction("engine_PhCommand",
                    {Name(), "goToHelperHex", "", post ? HandleToText(HandleRegistry().HandleOf(post)) : std::string()});
  if (TBaseGameSceneObject* target = Target(); target && target->SOClass->Value() == TGameObject::kShip)
    unlockTarget();
}

// Repeats the homing step of the rocket's creation, but with class number 14 the lock now goes to
// targetedMines.
void TGameObjectMine::chase() {
  TBaseGameSceneObject* target = Target();
  if (!target) return;
  if (InObjList(target)) RunScriptFunction("engine_PhCommand", {Name(), "approachToObj", "", target->Name(), 0.0, 0.0, 1.0});
  if (target->SOClass->Value() == TGameObject::kShip) lockTarget();
}

// The link is cleared last, since returnToPost unlocks through it.
void TGameObjectMine::LoseTarget() {
  returnToPost();
  enemyFound->setValue(0);
  curTarget->setValue(nullptr);
}

// Returns the first match in list order, not the nearest. The edge counts as within reach: with a
// radius of 5, a range of 5 passes and 6 does not.
TBaseGameSceneObject* TGameObjectMine::Scan() const {
  TBaseGameObjectList* objects = GameGlobals().obj;
  TBaseRenderUnit* own = GetBRUHex();
  if (!objects || !objects->Children() || !own) return nullptr;
  TFraction* mine = fraction->Fraction();
  for (TBaseGameObject* c : *objects->Children()) {
    auto* o = dynamic_cast<TBaseGameSceneObject*>(c);
    if (!o || o->IsDeleted() || !o->GetBRUHex() || o->SOClass->Value() != TGameObject::kShip || IsInvisible(o))
      continue;
    if (static_cast<float>(GetHexRange(own, o->GetBRUHex())) > activateRadius->Value()) continue;
    // Strictly below neutral, so ships of a neutral side are left alone.
    if (FractionAttitude(mine, FractionOf(o)) < kNeutralAttitude) return o;
  }
  return nullptr;
}

// enemyFound switches between watching and chasing. An invisible target is dropped before the
// rocket's tick runs, which then finds no target and does not destroy the mine; it goes home
// instead.
void TGameObjectMine::onTickFunc(TEngineObject* o, TEngineObject* ticked) {
  if (enemyFound->Value() == 1) {
    TBaseGameSceneObject* target = Target();
    if (!target) {
      returnToPost();
      enemyFound->setValue(0);
    } else if (IsInvisible(target) || !target->GetBRUHex() || !GetBRUHex() ||
               static_cast<float>(GetHexRange(GetBRUHex(), target->GetBRUHex())) > activateRadius->Value()) {
      LoseTarget();
    }
  } else if (TBaseGameSceneObject* enemy = Scan()) {
    enemyFound->setValue(1);
    curTarget->setValue(enemy);
    chase();
  }
  // The life counter runs in both states, so an armed mine expires even if no enemy comes.
  TGameObjectRocket::onTickFunc(o, ticked);
}

// ---- container ----

void TGameObjectContainer::onCreatedFunc(TEngineObject* o, TEngineObject* d) {
  TGameObjectRocket::onCreatedFunc(o, d);
  if (IsDeleted()) return;
  SOClass->setValue(kSOClass);
  // Must follow the rocket's creation, which may have sent an approach command that would carry
  // the container away.
  RunScriptFunction("engine_PhCommand", {Name(), "stop", "", 0.0});
  EnableEffectsOnSelf();
}

void RegisterRocketClasses() {
  RegisterGameClass<TGameObjectRocket>("TGameObjectRocket");
  RegisterGameClass<TGameObjectMine>("TGameObjectMine");
  RegisterGameClass<TGameObjectContainer>("TGameObjectContainer");
}
