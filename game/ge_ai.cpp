/*
 * Runs the behaviour of computer-controlled ships through named events. A checking event measures
 * something, such as the range to the anchor or the target, and fires a follow-up event; that one
 * records the result and usually starts a task sequence through RunSequence, which replaces the
 * ship's current tasks. The base model remembers the ships around, the empty ship model creates
 * the shared state (links, ranges, flags) and the measuring tools, and the ship model makes the
 * decisions. Target choices are kept in curAttackTarget and curEnemy, which the distance, weapon
 * and scan events read.
 */
#include "game/ge_ai.h"

#include <cmath>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/logFile.h"
#include "game/ge_aimemory.h"
#include "game/ge_aivariants.h"
#include "game/ge_effects.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_lookups.h"
#include "game/ge_pools.h"
#include "game/ge_ranges.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"
#include "game/ge_triggers.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"

namespace {

// How far beyond the AI object the manoeuvre point lies.
constexpr float kManeurPointDistance = 900000.0f;
// The share of the guard radius within which a ship counts as inside again.
constexpr float kAnchorReentryShare = 0.6f;
// Ships that get one command at most.
constexpr int32_t kMaxCommandRecipients = 2;
// The fluctuation move: period (s), angles (degrees), distance, and how long it lasts (s).
constexpr float kFluctuationPeriodS = 1.2f, kFluctuationMinAngle = 30, kFluctuationMaxAngle = 40,
                kFluctuationMinDistance = 200, kFluctuationTimeS = 5;
// The range of an object without a render unit.
constexpr float kNoUnitRange = 1e10f;





// Null both for an empty link and for a value that is no game object, so callers need one test;
// the link itself must exist.
TBaseGameObject* ObjectOf(TGameObjectFreeLink* link) { return dynamic_cast<TBaseGameObject*>(link->Value()); }

// The current value of a gauge of the object's "param" (0 when there is none).
float GaugeCur(TBaseGameObject* object, const char* gauge) {
  // A null object, a missing "param" set and a missing gauge all end in 0, so callers can sum or
  // compare gauges without checking first.
  TBaseGameObject* set = object ? object->Find("param") : nullptr;
  auto* g = dynamic_cast<TGameObjectParam*>(set ? set->Find(gauge) : nullptr);
  return g ? g->cur->Value() : 0.0f;
}

float GaugeMax(TBaseGameObject* object, const char* gauge) {
  TBaseGameObject* set = object ? object->Find("param") : nullptr;
  auto* g = dynamic_cast<TGameObjectParam*>(set ? set->Find(gauge) : nullptr);
  return g ? g->max->Value() : 0.0f;
}

// Example: durability 300, armor 100 and no shield gauge give 400.
float Strength(TBaseGameObject* object) {
  return GaugeCur(object, "durability") + GaugeCur(object, "armor") + GaugeCur(object, "shield");
}

// The model of another object, or null.
TGameObjectBaseAIModel* ModelOf(TBaseGameObject* object) {
  return object ? dynamic_cast<TGameObjectBaseAIModel*>(object->Find("ai")) : nullptr;
}

}  // namespace

// ---- events ----

void TGameAiEvent::Event() {
  // Every hit fires two of them: the name is made only for a log that is on.
  if (LogEnabled) WriteLog(GetChainName());
  TGameEvent::Event();
}

// ---- base model ----

TGameObjectBaseAIModel::TGameObjectBaseAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameEventList(name, parent) {
  // Each class in the chain calls its own MakeChildren from its constructor, so the base children
  // exist before a derived class adds more.
  MakeChildren();
}

TGameObjectBaseAIModel::TGameObjectBaseAIModel(TBlank b) : TGameEventList(b) { MakeChildren(); }

void TGameObjectBaseAIModel::PushMirror(lua_State* L) { lua_pushnil(L); }

void TGameObjectBaseAIModel::MakeChildren() {
  defCurObj = Part(new TGameObjectFreeLink("defCurObj", this));
  memory = Part(new TGameObjectMemory("memory", this));
  onInitEvent = AiEvent("onInit", this, &TGameObjectBaseAIModel::onInit);
  onShutdownEvent = AiEvent("onShutdown", this, &TGameObjectBaseAIModel::onShutdown);
  onScanEvent = AiEvent("onScan", this, &TGameObjectBaseAIModel::onScan);
}

// Accepts null and objects outside the scene, returning null for both; callers use it as a single
// test for "exists and has a render unit".
TBaseRenderUnit* TGameObjectBaseAIModel::UnitOf(TBaseGameObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  return so ? so->GetBRUHex() : nullptr;
}

// The event is looked up by its text, which must match the name given in MakeChildren letter for
// letter, odd spellings included. An unknown name does nothing and reports nothing.
void TGameObjectBaseAIModel::Fire(const char* name) {
  if (auto* event = dynamic_cast<TGameEvent*>(Get(name))) event->Event();
}

void TGameObjectBaseAIModel::onScan(TEngineObject*, TEngineObject*) {
  // The memory is emptied and rebuilt on each scan, so ships that have gone leave no node behind.
  memory->DestroyChildren();
  memory->RemoveHoles();
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!objects) return;
  int it;
  TBaseGameObject* object;
  objects->EnumFirst(it);
  while (objects->EnumNext(it, object)) remember(object);
}

void TGameObjectBaseAIModel::remember(TBaseGameObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  // Only other ships with a render unit are remembered; the model's own ship is left out.
  if (!so || so->SOClass->Value() != TGameObject::kShip || !so->GetBRUHex() || object == getOwner()) return;
  // Nodes are found by object name, so objects sharing a name share one node and the last one
  // enumerated is kept in it.
  auto* node = dynamic_cast<TGameObjectMemoryNode*>(memory->Find(object->Name()));
  if (!node) node = new TGameObjectMemoryNode(object->Name(), memory);
  node->obj->setValue(object);
  node->range->setValue(getRangeToObj(object));
}

// This base version has no measurement: it returns 0 for every object and reports one without a
// render unit. The empty ship model overrides it with the real distance.
float TGameObjectBaseAIModel::getRangeToObj(TBaseGameObject* object) {
  if (!UnitOf(object))
    ReportError("TGameObjectTurretAIModel.getRangeToObj [" + GetChainName() + "] error : " +
                    (object ? object->GetChainName() : std::string("nil")) + " - _obj.hex=nil",
                "mhl");
  return 0.0f;
}

// ---- empty ship model ----

TGameObjectEmptyShipAIModel::TGameObjectEmptyShipAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameObjectBaseAIModel(name, parent) {
  MakeChildren();
}

TGameObjectEmptyShipAIModel::TGameObjectEmptyShipAIModel(TBlank b) : TGameObjectBaseAIModel(b) { MakeChildren(); }

// The names given here are the keys that Fire, Get and Find use, so renaming one means changing
// each text that refers to it. The numbers are starting values; for instance the attack band runs
// from 1000 to 2500.
void TGameObjectEmptyShipAIModel::MakeChildren() {
  using M = TGameObjectEmptyShipAIModel;
  auto link = [this](const char* n) { return Part(new TGameObjectFreeLink(n, this)); };
  auto number = [this](const char* n, float v) {
    auto* p = Part(new TGameObjectSubParam(n, this));
    p->setValue(v);
    return p;
  };
  auto integer = [this](const char* n, int32_t v) {
    auto* p = Part(new TGameObjectIntParam(n, this));
    p->setValue(v);
    return p;
  };
  auto event = [this](const char* n, void (M::*op)(TEngineObject*, TEngineObject*)) { AiEvent(n, this, op); };
  // The enemy search and the patrol anchors around the anchor.
  enemies = Part(new TGameAiEnemies("enemies", this));
  patrols = Part(new TGameAiPatrols("patrols", this));
  curPatrolPoint = link("curPatrolPoint");
  event("searshNewPatrolPoint", &M::searshNewPatrolPoint);
  event("werifyPatrolRange", &M::werifyPatrolRange);
  event("onPatrolInProcess", &M::onPatrolInProcess);
  event("onPatrolEnding", &M::onPatrolEnding);
  assistEnemy = link("assistEnemy");
  helpEnemy = link("helpEnemy");
  attackEnemy = link("attackEnemy");
  curEnemy = Part(new TCurEnemyLink("curEnemy", this));
  curAlly = link("curAlly");
  curAnchor = link("curAnchor");
  maxAnchorRange = number("maxAnchorRange", 0);
  inAnchorRange = number("inAnchorRange", 0);
  minManeurAngle = integer("minManeurAngle", 20);
  maxManeurAngle = integer("maxManeurAngle", 60);
  event("newRndPoint", &M::newRndPoint);
  curManeurPoint = link("curManeurPoint");
  curAttackTarget = link("curAttackTarget");
  maxAttackRange = number("maxAttackRange", 2500);
  minAttackRange = number("minAttackRange", 1000);
  event("werifyAttackDistance", &M::werifyAttackDistance);
  event("onNormalAttackDistance", &M::onNormalAttackDistance);
  event("onSmallAttackDistance", &M::onSmallAttackDistance);
  event("onLargeAttackDistance", &M::onLargeAttackDistance);
  event("onLostTarget", &M::onLostTarget);
  nearAttackedObj = integer("nearAttackedObj", 0);
  event("searshBestEnemy", &M::searshBestEnemy);
  event("searshBestAlly", &M::searshBestAlly);
  event("onOutFromCurAnchor", &M::onOutFromCurAnchor);
  event("onInToCurAnchor", &M::onInToCurAnchor);
  event("werifyAnchorDistance", &M::werifyAnchorDistance);
  event("onAttack", &M::onAttack);
  event("onAttacked", &M::onAttacked);
  event("activateBestWeapon", &M::activateBestWeapon);
  messRadius = number("messRadius", 2000);
  event("help", &M::help);
  event("assist", &M::assist);
  event("werifyDP", &M::werifyDP);
  event("onSmallDP", &M::onSmallDP);
  event("compareParam", &M::compareParam);
  event("onImLooser", &M::onImLooser);
  event("onRocketLock", &M::onRocketLock);
  curAttackRocket = link("curAttackRocket");
  event("enableFluctuationMove", &M::enableFluctuationMove);
  event("disableFluctuationMove", &M::disableFluctuationMove);
  event("onDamage", &M::onDamage);
  event("onDamaged", &M::onDamaged);
  // This link has no parent, so it is not destroyed with the children; Destroy empties it and Free
  // disposes of it.
  fluctuationTimer_ = new TGameObjectFreeLink("fluctuationTimer", nullptr);
}

void TGameObjectEmptyShipAIModel::Free() {
  // A model that holds a pool slot keeps the link for its next use; otherwise it is freed once and
  // the pointer cleared.
  if (fluctuationTimer_ && !PoolSlot()) {
    fluctuationTimer_->Free();
    fluctuationTimer_ = nullptr;
  }
  TGameObjectBaseAIModel::Free();
}

void TGameObjectEmptyShipAIModel::Destroy() {
  // A second call must stop here, before the links are touched again.
  if (IsDeleted()) return;
  fluctuationTimer_->setValue(nullptr);
  // The ship leaves its enemy's attackers with its model.
  curEnemy->setValue(nullptr);
  TGameObjectBaseAIModel::Destroy();
}

TGameTimeEffect* TGameObjectEmptyShipAIModel::FluctuationTimer() const {
  return dynamic_cast<TGameTimeEffect*>(fluctuationTimer_->Value());
}

TGameObjTaskManager* TGameObjectEmptyShipAIModel::Tasks() const {
  TBaseGameObject* ship = getOwner();
  return ship ? dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks")) : nullptr;
}

// A missing render unit on either side gives 1e10, so the object reads as far out of reach and
// "within range" tests fail on their own.
float TGameObjectEmptyShipAIModel::getRangeToObj(TBaseGameObject* object) {
  TBaseRenderUnit* own = UnitOf(getOwner());
  TBaseRenderUnit* other = UnitOf(object);
  if (!own || !other) return kNoUnitRange;
  return static_cast<float>(GetHexRange(own, other));
}

void TGameObjectEmptyShipAIModel::werifyAnchorDistance(TEngineObject*, TEngineObject*) {
  TBaseGameObject* anchor = ObjectOf(curAnchor);
  if (!UnitOf(anchor)) return;
  // Two limits keep the ship from switching back and forth at the border. With a maximum of 1000:
  // at 1100 it is out; at 500 it is in, unless already marked so; between 600 and 1000 the last
  // state holds, so a returning ship goes on returning until it is within 600.
  const float d = getRangeToObj(anchor);
  const float m = maxAnchorRange->Value();
  if (d > m) {
    Fire("onOutFromCurAnchor");
  } else if (d > kAnchorReentryShare * m) {
    if (inAnchorRange->Value() == 0) Fire("onOutFromCurAnchor");
  } else if (inAnchorRange->Value() != 1) {
    Fire("onInToCurAnchor");
  }
}

void TGameObjectEmptyShipAIModel::werifyPatrolRange(TEngineObject*, TEngineObject*) {
  // The point counts as reached within twice the ship's radius: with radius 50, a range of 101
  // goes on and 100 ends the leg. Without a point or a scene ship the leg ends too, which lets the
  // ship model pick a new point.
  TBaseGameObject* point = ObjectOf(curPatrolPoint);
  auto* ship = dynamic_cast<TBaseGameSceneObject*>(getOwner());
  if (point && ship && 2 * ship->radius->Value() < getRangeToObj(point))
    Fire("onPatrolInProcess");
  else
    Fire("onPatrolEnding");
}

void TGameObjectEmptyShipAIModel::newRndPoint(TEngineObject*, TEngineObject*) {
  // 1. The old point goes.
  if (TBaseGameObject* old = ObjectOf(curManeurPoint)) old->Destroy();
  // Cleared at once, so that the early returns below leave no link to the destroyed point.
  curManeurPoint->setValue(nullptr);
  // 2. A new one beyond the AI object.
  TBaseGameObject* target = ObjectOf(defCurObj);
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!target || !objects) return;
  auto* point = dynamic_cast<TGameDinamicTrigger*>(NewGameObject("TGameDinamicTrigger", "ap_", objects));
  if (!point) return;
  point->MakeUniqueName();
  curManeurPoint->setValue(point);
  const int32_t angle = ManeurAngle(minManeurAngle->Value(), maxManeurAngle->Value(), ManeurRandom());
  // The helper is made from the two render units and an angle drawn between the manoeuvre limits.
  // If none comes back, the point stays linked but has no render unit.
  if (TBaseRenderUnit* helper = MakeAsmHelper(EngineRoot(), UnitOf(getOwner()), UnitOf(target),
                                              kManeurPointDistance, static_cast<float>(angle)))
    point->SetBRUHex(helper);
}

void TGameObjectEmptyShipAIModel::enableFluctuationMove(TEngineObject*, TEngineObject*) {
  IShipPilot* pilot = ShipPilot(getOwner());
  if (!pilot) {
    ReportError("TGameObjectEmptyShipAIModel.enableFluctuationMoveFunc error: TNPCPhysicComponent=nil", "mhl");
    return;
  }
  pilot->StartFluctuationMove(kFluctuationPeriodS, kFluctuationMinAngle, kFluctuationMaxAngle,
                              kFluctuationMinDistance);
  // A repeated call starts the move anew but leaves the running timer alone, so the end still
  // comes five seconds after the timer was made.
  if (FluctuationTimer()) return;
  auto* timer = new TGameTimeEffect("fluctuationCounter", this);
  timer->timeMax->setValue(kFluctuationTimeS);
  // The timer calls the event rather than the method, so the move ends through the same path as an
  // outside request to stop it.
  timer->funcLink->setValue(Find("disableFluctuationMove"));
  fluctuationTimer_->setValue(timer);
}

void TGameObjectEmptyShipAIModel::disableFluctuationMove(TEngineObject*, TEngineObject*) {
  if (IShipPilot* pilot = ShipPilot(getOwner())) pilot->StopFluctuationMove();
  // The timer ends itself.
  fluctuationTimer_->setValue(nullptr);
}

// Fires the named event on the models of friendly ships within messRadius. Recipients are taken in
// list order, not by nearness, and the search ends after two. Ships that lack an AI model or this
// event use up no place.
void TGameObjectEmptyShipAIModel::sendMessage(const std::string& command) {
  TBaseGameObject* ship = getOwner();
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!ship || !objects) return;
  const float radius = messRadius->Value();
  TFraction* own = FractionOf(ship);
  int32_t sent = 0;
  int it;
  TBaseGameObject* object;
  objects->EnumFirst(it);
  while (sent < kMaxCommandRecipients && objects->EnumNext(it, object)) {
    auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
    if (!so || object == ship || !so->GetBRUHex() || so->SOClass->Value() != TGameObject::kShip) continue;
    if (getRangeToObj(object) > radius) continue;
    // The attitude is rounded before the comparison, so one only slightly above neutral counts as
    // neutral and gets no command.
    if (std::nearbyint(FractionAttitude(own, FractionOf(object))) <= kNeutralAttitude) continue;
    if (TextOf(object, "ai_model").empty()) continue;
    TGameObjectBaseAIModel* model = ModelOf(object);
    auto* event = model ? dynamic_cast<TGameEvent*>(model->Get(command)) : nullptr;
    if (!event) continue;
    // Sender and subject must be in place before Event runs, because the receiver's handler is
    // given them; help and assist keep the subject as the enemy to go for.
    event->eventObj->setValue(ship);
    event->eventData->setValue(defCurObj->Value());
    event->Event();
    ++sent;
  }
}

void TGameObjectEmptyShipAIModel::RunSequence(const std::string& sequence, const std::string& prefix) {
  TGameObjTaskManager* tasks = Tasks();
  if (!tasks) return;
  // The queue is emptied first, so a new sequence replaces what the ship was doing instead of
  // waiting behind it.
  tasks->Flush();
  auto* task = new TTaskuseSequence(prefix, tasks);
  task->MakeUniqueName();
  // The sequence and its ship are set before StartNext, which starts the task.
  task->sequenceId->setValue(sequence);
  task->selfObj->setValue(getOwner());
  task->isFirst();
  tasks->StartNext();
}

// ---- ship model ----

TGameObjectShipAIModel::TGameObjectShipAIModel(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEmptyShipAIModel(name, parent), counted_(true) {
  Statistics().gameAiCounter->Increment();
}

TGameObjectShipAIModel::TGameObjectShipAIModel(TBlank b) : TGameObjectEmptyShipAIModel(b) {}

// counted_ pairs each increment with one decrement. The named constructor counts at once, the
// blank one leaves it to this method, and Destroy takes the model off again, so a reused model is
// counted once per life.
void TGameObjectShipAIModel::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectEmptyShipAIModel::InitFromPool(name, parent);
  if (!counted_) Statistics().gameAiCounter->Increment();
  counted_ = true;
}

void TGameObjectShipAIModel::Destroy() {
  if (IsDeleted()) return;
  if (counted_) Statistics().gameAiCounter->Decrement();
  counted_ = false;
  TGameObjectEmptyShipAIModel::Destroy();
}

// Forgets targets and route only; the anchor, the ranges and waiting requests for help stay.
void TGameObjectShipAIModel::onInit(TEngineObject*, TEngineObject*) {
  curManeurPoint->setValue(nullptr);
  curAttackTarget->setValue(nullptr);
  curPatrolPoint->setValue(nullptr);
  curEnemy->setValue(nullptr);
}

void TGameObjectShipAIModel::onShutdown(TEngineObject*, TEngineObject*) { RunSequence("onShutdown", "onShutdown_"); }

void TGameObjectShipAIModel::onScan(TEngineObject*, TEngineObject*) {
  // Both searches get the present anchor and range before they are asked, since either may have
  // changed since the last scan.
  patrols->setAnchor(curAnchor->Value(), maxAnchorRange->Value());
  enemies->setAnchor(curAnchor->Value(), maxAnchorRange->Value());
  Fire("searshBestEnemy");
  // An enemy comes before patrolling. Without one the ship goes on to its patrol point; lacking
  // that it asks for one, and if none is found it runs "nothing".
  if (curEnemy->Value()) {
    RunSequence("newAttackManeur", "nt_");
  } else if (curPatrolPoint->Value()) {
    RunSequence("patrolProcess", "nt_");
  } else {
    Fire("searshNewPatrolPoint");
    RunSequence(curPatrolPoint->Value() ? "patrolProcess" : "nothing", "nt_");
  }
}

void TGameObjectShipAIModel::onOutFromCurAnchor(TEngineObject*, TEngineObject*) {
  // The flag is what werifyAnchorDistance reads in its middle zone, so it is set before the return
  // trip starts.
  inAnchorRange->setValue(0);
  RunSequence("goToCurAnchor", "goToCurAnchor_");
}

void TGameObjectShipAIModel::onInToCurAnchor(TEngineObject*, TEngineObject*) {
  inAnchorRange->setValue(1);
  RunSequence("onInToCurAnchor", "onInToCurAnchor_");
}

// Looks for a target in order of priority: the player, then waiting requests, then the best enemy
// near the anchor. It sets the links only; onScan turns the outcome into a task sequence.
void TGameObjectShipAIModel::searshBestEnemy(TEngineObject*, TEngineObject*) {
  TBaseGameObject* ship = getOwner();
  // 1. The player's ship, while it has room for one more attacker near the anchor.
  auto* player = dynamic_cast<TGameObject*>(PlayerShip());
  if (player && ship && player->invisible->isInvisible() == 0) {
    auto* targeted = dynamic_cast<TSmartList*>(player->Find("targeted"));
    int32_t attackers = 0;
    bool already = false;
    int it;
    TBaseGameObject* child;
    if (targeted) {
      // Links whose attacker is gone hold no place: only live links count.
      targeted->EnumFirst(it);
      while (targeted->EnumNext(it, child)) {
        auto* link = dynamic_cast<TGameObjectFreeLink*>(child);
        if (!link || !link->Value()) continue;
        ++attackers;
        // Entries in the player's list carry the attacking ship's name. A ship that finds itself
        // there keeps its present target, as the method then returns without changing anything.
        if (child->Name() == ship->Name()) already = true;
      }
    }
    if (already) return;
    TBaseGameObject* bal = GameGlobals().bal;
    TBaseGameObject* maxAttackers = bal ? bal->Find("playerShipMaxAttackers") : nullptr;
    // Without the balance value one attacker is allowed at a time.
    const int32_t limit = maxAttackers ? static_cast<int32_t>(maxAttackers->singleValue()) : 1;
    TBaseGameObject* anchor = ObjectOf(curAnchor);
    if (anchor && !UnitOf(anchor)) return;
    // All conditions must hold: a free place (with a limit of 2, one live attacker leaves room),
    // the player within the anchor's range and an attitude below neutral. The distance is measured
    // from the anchor, not from this ship.
    if (attackers < limit && anchor && UnitOf(player) &&
        GetCenterRange(UnitOf(player), UnitOf(anchor)) <= maxAnchorRange->Value() &&
        FractionAttitude(FractionOf(ship), FractionOf(player)) < kNeutralAttitude) {
      curAttackTarget->setValue(player);
      curEnemy->setValue(player);
      return;
    }
  }
  SearchRequestsThenBest();
}

// Takes the first waiting request in the order help, assist, attack and clears only that one; the
// others wait for a later search.
void TGameObjectShipAIModel::SearchRequestsThenBest() {
  // 2. The requests of allies and the player's attacks.
  for (TGameObjectFreeLink* request : {helpEnemy, assistEnemy, attackEnemy})
    if (TEngineObject* enemy = request->Value()) {
      curAttackTarget->setValue(enemy);
      curEnemy->setValue(enemy);
      request->setValue(nullptr);
      return;
    }
  // 3. The best enemy around the anchor.
  curAttackTarget->setValue(enemies->BestEnemy());
  curEnemy->setValue(curAttackTarget->Value());
}

void TGameObjectShipAIModel::werifyAttackDistance(TEngineObject*, TEngineObject*) {
  TBaseGameObject* target = ObjectOf(curAttackTarget);
  if (!target) {
    Fire("onLostTarget");
    return;
  }
  // nearAttackedObj makes the ship finish its retreat. With the limits 1000 and 2500: at 900 the
  // flag is set and the ship leaves; at 1800 it is still leaving; beyond 2500 the flag is cleared
  // and a new attack begins, so on the way in 1800 counts as normal distance.
  const float d = getRangeToObj(target);
  if (d > maxAttackRange->Value()) {
    nearAttackedObj->setValue(0);
    Fire("onLargeAttackDistance");
  } else if (d <= minAttackRange->Value() || nearAttackedObj->Value() == 1) {
    nearAttackedObj->setValue(1);
    Fire("onSmallAttackDistance");
  } else {
    Fire("onNormalAttackDistance");
  }
}

void TGameObjectShipAIModel::onNormalAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("continueAttackManeur", "continueAttackManeur_");
}

void TGameObjectShipAIModel::onSmallAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("leaveFromObj", "leaveFromObj_");
}

void TGameObjectShipAIModel::onLargeAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("newAttackManeur", "newAttackManeur_");
}

void TGameObjectShipAIModel::onLostTarget(TEngineObject*, TEngineObject*) {
  // Tasks aimed at the lost target are dropped before the scan chooses what to do next.
  if (TGameObjTaskManager* tasks = Tasks()) tasks->Flush();
  Fire("onScan");
}

void TGameObjectShipAIModel::searshNewPatrolPoint(TEngineObject*, TEngineObject*) {
  // The present point is passed in so that the choice can go on from it; the result may be null,
  // which onScan handles.
  curPatrolPoint->setValue(patrols->getNextAnchor(ObjectOf(curPatrolPoint)));
}

void TGameObjectShipAIModel::onPatrolInProcess(TEngineObject*, TEngineObject*) { Fire("onScan"); }

void TGameObjectShipAIModel::onPatrolEnding(TEngineObject*, TEngineObject*) {
  // The new point must be chosen before the scan, or onScan would send the ship back to the one it
  // has just reached.
  Fire("searshNewPatrolPoint");
  Fire("onScan");
}

// Passes the attack on to the enemy's model: this event's object becomes the data of the enemy's
// onAttacked. An enemy without an "ai_model" text or without a model is not told.
void TGameObjectShipAIModel::onAttack(TEngineObject* eventObj, TEngineObject*) {
  TBaseGameObject* enemy = ObjectOf(curEnemy);
  if (!enemy || TextOf(enemy, "ai_model").empty()) return;
  TGameObjectBaseAIModel* model = ModelOf(enemy);
  if (auto* event = model ? dynamic_cast<TGameEvent*>(model->Get("onAttacked")) : nullptr) {
    event->eventData->setValue(eventObj);
    event->Event();
  }
}

void TGameObjectShipAIModel::onAttacked(TEngineObject*, TEngineObject* eventData) {
  TBaseGameObject* player = PlayerShip();
  // Only an attack by the player is noted. It changes no target by itself; the next search takes
  // it from attackEnemy.
  if (player && eventData == static_cast<TEngineObject*>(player)) attackEnemy->setValue(player);
}

void TGameObjectShipAIModel::activateBestWeapon(TEngineObject*, TEngineObject*) {
  TBaseGameObject* enemy = ObjectOf(curEnemy);
  TBaseGameObject* ship = getOwner();
  TBaseGameObject* slots = ship ? ship->Find("slots") : nullptr;
  if (!UnitOf(enemy) || !slots) return;
  const float d = getRangeToObj(enemy);
  // The guns: weapons of class 1 that are no rocket launchers (weapon type 3).
  auto isGun = [](TGameItem* item) { return item->weaponType->Value() != 3 && item->itemClass->Value() == 1; };
  std::vector<TGameItem*> items;
  int it;
  TBaseGameObject* child;
  slots->EnumFirst(it);
  while (slots->EnumNext(it, child))
    if (auto* slot = dynamic_cast<TGameSlot*>(child))
      if (TGameItem* item = slot->item->Item()) items.push_back(item);
  // 1. The kinetic and the energy guns.
  int32_t kinetic = 0, energy = 0;
  // Counted before any switching, because the next loop turns one kind off only if the other is
  // there to take over.
  for (TGameItem* item : items) {
    if (!isGun(item)) continue;
    const std::string group = TextOf(item, "group");
    kinetic += group == "kinetic";
    energy += group == "energy";
  }
  // 2. On or off.
  const bool shielded = GaugeCur(enemy, "shield") > 0;
  for (TGameItem* item : items) {
    // These items go by distance alone and skip the gun rules: with a minimum of 500 and a range
    // of 3000 one is on at 800 and off at 300. Both limits are inclusive.
    if (IntOf(item, "bulletType") == 1) {
      const bool inRange = item->minRange->Value() <= d && d <= FloatOf(item, "range");
      (inRange ? item->onEnable : item->onDisable)->Event();
      continue;
    }
    if (!isGun(item)) continue;
    const std::string group = TextOf(item, "group");
    // Kinetic guns are for bare targets, energy guns for shielded ones. A ship with only kinetic
    // guns facing a shield sends them no event, so they stay as they were and it is not left
    // unarmed by this rule.
    if (group == "kinetic") {
      if (!shielded)
        item->onEnable->Event();
      else if (energy > 0)
        item->onDisable->Event();
    } else if (group == "energy") {
      if (shielded)
        item->onEnable->Event();
      else if (kinetic > 0)
        item->onDisable->Event();
    }
  }
}

void TGameObjectShipAIModel::werifyDP(TEngineObject*, TEngineObject*) {
  TBaseGameObject* ship = getOwner();
  // Fires at a quarter or less: with a maximum of 400, at 100 but not at 101. A ship without the
  // gauge compares 0 with 0 and fires as well.
  if (GaugeCur(ship, "durability") <= 0.25f * GaugeMax(ship, "durability")) Fire("onSmallDP");
}

void TGameObjectShipAIModel::compareParam(TEngineObject*, TEngineObject*) {
  TBaseGameObject* other = ObjectOf(defCurObj);
  // The other must be more than twice as strong: against an own strength of 100, 201 fires and 200
  // does not.
  if (other && 2 * Strength(getOwner()) < Strength(other)) Fire("onImLooser");
}

// The request is only stored; it takes effect at the next enemy search, and a newer one overwrites
// it.
void TGameObjectShipAIModel::help(TEngineObject*, TEngineObject* eventData) { helpEnemy->setValue(eventData); }

void TGameObjectShipAIModel::assist(TEngineObject*, TEngineObject* eventData) { assistEnemy->setValue(eventData); }

void TGameObjectShipAIModel::onRocketLock(TEngineObject*, TEngineObject*) { curAttackRocket->setValue(nullptr); }

void FireModelEvent(TBaseGameObject* object, const char* name, TEngineObject* eventObj, TEngineObject* eventData) {
  TGameObjectBaseAIModel* model = ModelOf(object);
  auto* event = model ? dynamic_cast<TGameEvent*>(model->Find(name)) : nullptr;
  if (!event) return;
  // A null eventObj leaves the event's earlier object in place, while the data is handed over in
  // any case, null included.
  if (eventObj) event->eventObj->setValue(eventObj);
  event->SetEventData(eventData);
  event->Event();
}

// ---- manoeuvre angle ----

int32_t ManeurAngle(int32_t minAngle, int32_t maxAngle, std::minstd_rand& random) {
  // The upper limit itself is not drawn: 20 and 60 give 20 plus 0 to 39, so 20 to 59. Limits that
  // are equal, reversed or one apart give the lower one, which also keeps the distribution's range
  // valid.
  if (maxAngle - minAngle - 1 <= 0) return minAngle;
  return minAngle + std::uniform_int_distribution<int32_t>(0, maxAngle - minAngle - 1)(random);
}

std::minstd_rand& ManeurRandom() {
  // One generator serves all ships, so each draw moves the sequence on for the others.
  static GameGenerator<std::minstd_rand> generator(7152);
  return generator();
}

// Also registers the memory and variant classes, so one call covers the whole AI.
void RegisterAiClasses() {
  RegisterGameClass<TGameAiEvent>("TGameAiEvent");
  RegisterGameClass<TGameObjectBaseAIModel>("TGameObjectBaseAIModel");
  RegisterGameClass<TGameObjectEmptyShipAIModel>("TGameObjectEmptyShipAIModel");
  RegisterGameClass<TGameObjectShipAIModel>("TGameObjectShipAIModel");
  RegisterAiMemoryClasses();
  RegisterAiVariantClasses();
}
