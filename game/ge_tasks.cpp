/*
 * Runs an object's tasks one after another. A queue is a tree list whose tasks are also chained by
 * next and prev pointers; being a child does not put a task in the chain, isFirst or isLast does.
 * StartNext makes the head the running task and calls its Start; Finish takes it out, destroys it
 * and starts the next. The timed tasks listen to ticks until their time is up, and their
 * subclasses add one action at Start, such as steering through a pilot, shooting or changing the
 * AI model. Some tasks queue further ones right behind themselves.
 */
#include "game/ge_tasks.h"

#include "core/Errors.h"
#include "core/Handles.h"
#include "game/ge_ai.h"
#include "game/ge_gameobject.h"
#include "game/ge_lists.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_rockets.h"
#include "game/ge_statistics.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysic.h"
#include "render/RE_BaseRenderUnit.h"

// ---- queue ----

TGameObjTaskManager::TGameObjTaskManager(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjTaskManager::TGameObjTaskManager(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameObjTaskManager::MakeChildren() {
  curTask = Part(new TGameObjectStringParam("curTask", this));
  flush = Part(new TGameObjectMethodParam("flush", this));
  newUid = Part(new TGameObjectIntParam("newUid", this));
  stopCurTask = Part(new TGameObjectMethodParam("StopCurTask", this));
  // These let scripts call the two methods through the tree, as children of the queue.
  flush->setValue([this] { Flush(); });
  stopCurTask->setValue([this] { StopCurTask(); });
}

// The task pointers left from the queue's earlier use must not survive into the new one, so they
// are cleared once the base has set up the name and parent.
void TGameObjTaskManager::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObjectList::InitFromPool(name, parent);
  Forget();
}

// Only drops the pointers and frees no task. Flush therefore takes the head of the chain before
// calling it, and Destroy leaves the tasks to go as children.
void TGameObjTaskManager::Forget() {
  running_ = first_ = last_ = nullptr;
  curTask->setValue("");
}

int TGameObjTaskManager::Execute(lua_State*) {
  StartNext();
  return 0;
}

// Does nothing while a task runs, so it may be called at any time. With no task queued it ends in
// Flush, which then has nothing to destroy and just clears the queue's state.
void TGameObjTaskManager::StartNext() {
  if (running_) return;
  if (!first_) {
    Flush();
    return;
  }
  // The running task stays at the head of the chain until it finishes. It is marked as running
  // before Start is called, because Start may queue tasks, and isFirst and isLast test for the
  // running one.
  running_ = first_;
  curTask->setValue(running_->Name());
  running_->Start();
}

void TGameObjTaskManager::Flush() {
  // The queued tasks of a queue that never started one go as well: nothing
  // else would ever run or free them.
  TGameObjTask* task = running_ ? running_ : first_;
  // Cleared before the tasks are destroyed, so that their Unlink finds no queue pointer aimed at
  // them. The head was read above, as this wipes it.
  Forget();
  while (task) {
    // Read before Destroy, which unlinks the task and sets its next_ to null.
    TGameObjTask* next = task->next_;
    task->Destroy();
    task = next;
  }
}

// Stopping moves on to the next task, because Finish calls StartNext; Flush instead empties the
// whole queue.
void TGameObjTaskManager::StopCurTask() {
  if (running_) running_->Finish();
}

void TGameObjTaskManager::Destroy() {
  // A second call on a queue already marked as deleted does nothing.
  if (IsDeleted()) return;
  // The tasks go with the queue as its children.
  Forget();
  TBaseGameObjectList::Destroy();
}

// ---- task ----

TGameObjTask::TGameObjTask(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
  if (TGameObjTaskManager* q = Queue()) q->RaiseUid();
}

TGameObjTask::TGameObjTask(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameObjTask::MakeChildren() {
  // The object the task acts for. Whoever makes a task has to set it, or Owner() is null and the
  // actions of the subclasses are skipped.
  selfObj = Part(new TGameObjectFreeLink("selfObj", this));
  isFirstMethod = Part(new TGameObjectMethodParam("isFirst", this));
  isLastMethod = Part(new TGameObjectMethodParam("isLast", this));
  isFirstMethod->setValue([this] { isFirst(); });
  isLastMethod->setValue([this] { isLast(); });
}

// The queue is simply the parent. A task under any other parent has none, so callers test for
// null.
TGameObjTaskManager* TGameObjTask::Queue() const { return dynamic_cast<TGameObjTaskManager*>(Parent()); }

TBaseGameObject* TGameObjTask::Owner() const { return dynamic_cast<TBaseGameObject*>(selfObj->Value()); }

// Looks up the child named "ai" anew on each call, so a model exchanged between two tasks is the
// one used.
TGameObjectBaseAIModel* TGameObjTask::OwnerModel() const {
  TBaseGameObject* owner = Owner();
  return owner ? dynamic_cast<TGameObjectBaseAIModel*>(owner->Find("ai")) : nullptr;
}

// The model's current target, read when asked for. A task that changes defCurObj thereby sets the
// target of the tasks started after it.
TBaseGameObject* TGameObjTask::AiObject() const {
  TGameObjectBaseAIModel* model = OwnerModel();
  return model ? dynamic_cast<TBaseGameObject*>(model->defCurObj->Value()) : nullptr;
}

// Closes the gap in the chain: in A, B, C, taking out B makes A and C neighbours, and taking out a
// lone task leaves first_ and last_ null. For a task that is not linked it changes nothing in the
// queue. The next task is not started here; that is left to Finish.
void TGameObjTask::Unlink() {
  TGameObjTaskManager* q = Queue();
  if (prev_) {
    prev_->next_ = next_;
  } else if (q && q->first_ == this) {
    q->first_ = next_;
  }
  if (next_) {
    next_->prev_ = prev_;
  } else if (q && q->last_ == this) {
    q->last_ = prev_;
  }
  if (q && q->running_ == this) {
    q->running_ = nullptr;
    q->curTask->setValue("");
  }
  next_ = prev_ = nullptr;
}

// Puts the task right behind the head of the chain, which is the running task while one runs. With
// A running and B waiting, a new X gives A, X, B. A second call for Y gives A, Y, X, B, so callers
// that want an order queue the last task first.
void TGameObjTask::isFirst() {
  TGameObjTaskManager* q = Queue();
  if (!q) {
    ReportError("TGameObjTask.isFirst error: " + GetChainName() + " is not in a task queue", "mhl");
    return;
  }
  // A task linked twice would close the list into a ring.
  if (q->running_ != this) Unlink();
  TGameObjTask* f = q->first_;
  if (!f) {
    q->first_ = q->last_ = this;
    return;
  }
  // The running task itself is at the head and keeps its place.
  if (f == this) return;
  // The new task gets both its links before the head's next_ is overwritten, since that pointer is
  // the only way to the rest of the chain.
  prev_ = f;
  next_ = f->next_;
  if (next_) {
    next_->prev_ = this;
  } else {
    q->last_ = this;
  }
  f->next_ = this;
}

// Moves a task that is already queued as well as adding a new one: with A running, B of A, B, C
// ends up as A, C, B.
void TGameObjTask::isLast() {
  TGameObjTaskManager* q = Queue();
  if (!q) {
    ReportError("TGameObjTask.isLast error: " + GetChainName() + " is not in a task queue", "mhl");
    return;
  }
  // The running task has to stay at the head, and the last one is already in place.
  if (q->running_ == this || q->last_ == this) return;
  Unlink();
  if (TGameObjTask* l = q->last_) {
    l->next_ = this;
    prev_ = l;
  } else {
    q->first_ = this;
  }
  q->last_ = this;
}

void TGameObjTask::Finish() {
  // Read before Destroy, because a pooled task loses its parent there and could no longer find its
  // queue.
  TGameObjTaskManager* q = Queue();
  if (q && q->running_ == this) {
    q->running_ = nullptr;
    q->curTask->setValue("");
    // The finished task was the head, so its follower takes over and has nothing before it. A lone
    // task leaves both ends of the queue null.
    q->first_ = next_;
    if (next_) next_->prev_ = nullptr;
    next_ = nullptr;
    if (q->last_ == this) q->last_ = nullptr;
  }
  Destroy();
  // Comes after Destroy, so the next task starts with the finished one out of the chain. If
  // another task is still running, this does nothing.
  if (q) q->StartNext();
}

// Takes the task out of the chain first, so the queue never points at a deleted one. A task
// without a pool slot then goes the ordinary way of a tree object; a pooled one is detached and
// handed back.
void TGameObjTask::Destroy() {
  if (IsDeleted()) return;
  Unlink();
  if (!PoolSlot()) {
    TBaseGameObjectList::Destroy();
    return;
  }
  // Deferred with its children: they come back with it from the pool.
  Statistics().gameTaskCounter->Decrement();
  // The chain name includes the parents, so it has to be read before SetParent(nullptr) cuts them
  // off.
  SetName("_" + GetChainName());
  SetParent(nullptr);
  NotifyAllSubscribers(EM_SENDER_IS_DELETED, 0);
  // With a list of deleted objects the task is only parked there, which lets a task be destroyed
  // from within its own method. Without the list it is released at once.
  if (TBaseGameObjectList* del = GameGlobals().deleted) {
    del->Children()->push_back(this);
  } else {
    Release();
  }
  deleted_ = 1;
}

void TGameObjTask::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObjectList::InitFromPool(name, parent);
  // Paired with the decrement in Destroy, which also runs for pooled tasks only; tasks without a
  // pool slot don't show in the count.
  Statistics().gameTaskCounter->Increment();
  // A reused task must not bring along neighbours from an earlier queue. It is not linked here
  // either: isFirst or isLast has to follow.
  next_ = prev_ = nullptr;
  if (TGameObjTaskManager* q = Queue()) q->RaiseUid();
}

// ---- wait ----

TTaskwait::TTaskwait(const std::string& name, TBaseGameObject* parent) : TGameObjTask(name, parent) {
  MakeChildren();
  TGameObjTaskManager* q = Queue();
  // The ticks come from the object that owns the queue, not from selfObj.
  onTick->eventObj->setValue(q ? q->Owner() : nullptr);
}

TTaskwait::TTaskwait(TBlank b) : TGameObjTask(b) { MakeChildren(); }

void TTaskwait::MakeChildren() {
  onTick = Part(new TonTick("onTick", this));
  // Set once for the life of the object. A task that comes back from the pool keeps the callback
  // and needs just its event object bound again.
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  time = Part(new TGameObjectSubParam("time", this));
  timeLeft = Part(new TGameObjectSubParam("timeLeft", this));
  // The class's own default: a virtual call is not yet the subclass's here.
  time->setValue(0.3f);
}

// The subclasses call this before their own action. The wait therefore runs even when the action
// finds no target, pilot or model, and the queue still moves on when the time is up.
void TTaskwait::Start() { onTick->Activate(); }

// Despite its name timeLeft counts upwards, in seconds. With time at 0.3 and ticks of 125 ms it
// goes 0.125, 0.25, 0.375, and the third tick ends the task. Event data of another type adds
// nothing.
void TTaskwait::onTickFunc(TEngineObject*, TEngineObject* eventData) {
  auto* ticked = dynamic_cast<tTickedObjects*>(eventData);
  const float dtMs = ticked ? ticked->LastTickTime() : 0.0f;
  timeLeft->setValue(timeLeft->Value() + dtMs * 0.001f);
  if (timeLeft->Value() >= time->Value()) Done();
}

void TTaskwait::Destroy() {
  if (IsDeleted()) return;
  // Stops the ticks first: a pooled task lives on after Destroy and would otherwise still be
  // called.
  onTick->Deactivate();
  TGameObjTask::Destroy();
}

void TTaskwait::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjTask::InitFromPool(name, parent);
  TGameObjTaskManager* q = Queue();
  // Has to follow the base call, which sets the parent that Queue() reads.
  onTick->eventObj->setValue(q ? q->Owner() : nullptr);
}

// The owner in selfObj is not among the copied values, so whoever copies a task sets it
// afterwards.
void TTaskwait::CopyTo(TBaseGameObject* dest, bool) { CopyOwn(dest, {"timeLeft", "time"}); }

// Pairs the children by name, and a name missing on either side is skipped, so source and
// destination need not be of the same class.
void TTaskwait::CopyOwn(TBaseGameObject* dest, std::initializer_list<const char*> names) {
  if (!dest) return;
  for (const char* n : names) {
    TBaseGameObject* from = Find(n);
    TBaseGameObject* to = dest->Find(n);
    if (!from || !to) continue;
    auto* fromLink = dynamic_cast<TGameObjectFreeLink*>(from);
    auto* toLink = dynamic_cast<TGameObjectFreeLink*>(to);
    // For a link only its target is passed on: both links then point at the same object.
    if (fromLink && toLink) {
      toLink->setValue(fromLink->Value());
    } else {
      from->CopyTo(to);
    }
  }
}

// ---- pilots ----

namespace {

// The NPC controller of a physics unit, seen as a pilot.
class TNPCPilot final : public IShipPilot {
 public:
  explicit TNPCPilot(TNPCPhysicComponent* npc) : npc_(npc) {}
  void MoveToObject(TBaseRenderUnit* unit) override { npc_->MoveToObject(unit, nullptr); }
  void GoToPoint(const D3DXVECTOR3& point) override { npc_->GoToPoint(point, nullptr, nullptr); }
  void FollowObject(TBaseRenderUnit* unit, bool followUnderDown, int32_t kind, float distance) override {
    npc_->DoFollowToObject(unit, followUnderDown, nullptr, kind, distance);
  }
  void Stop() override { npc_->Stop(); }
  void StartFluctuationMove(float periodS, float minAngleDeg, float maxAngleDeg, float minDistance) override {
    npc_->StartFluctuationMove(periodS, minAngleDeg, maxAngleDeg, minDistance);
  }
  void StopFluctuationMove() override { npc_->StopFluctuationMove(); }
  TNPCPhysicComponent* npc_;
};

// Null for an object without a physics unit or whose unit has no NPC controller; the tasks test
// for this before giving an order.
IShipPilot* NPCPilotOf(TBaseGameObject* object) {
  BaseAIUnitClass* unit = PhysicUnitOfObject(object);
  TNPCPhysicComponent* npc = unit ? unit->NPCComponent() : nullptr;
  if (!npc) return nullptr;
  // Each call hands out the one pilot, aimed at this controller; callers use it at once.
  static TNPCPilot pilot(nullptr);
  pilot.npc_ = npc;
  return &pilot;
}

// Returns a reference to the stored function pointer, so the same function serves to read the
// source and to replace it. As a local static it is set to NPCPilotOf before its first use.
IShipPilot* (*&PilotSource())(TBaseGameObject*) {
  static IShipPilot* (*source)(TBaseGameObject*) = NPCPilotOf;
  return source;
}

// Null for a null object and for one that is not a scene object.
TBaseRenderUnit* UnitOf(TBaseGameObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  return so ? so->GetBRUHex() : nullptr;
}

TGameObject* GameObjectOf(TBaseGameObject* object) { return dynamic_cast<TGameObject*>(object); }

// The owner shoots at the target: "rocketTarget" and "onShipBeginShot".
void BeginShot(TBaseGameObject* owner, TBaseGameObject* target) {
  TGameObject* ship = GameObjectOf(owner);
  if (!ship || !target) return;
  if (auto* link = dynamic_cast<TGameObjectFreeLink*>(ship->Find("rocketTarget"))) link->setValue(target);
  // Both event fields are filled before the event is raised, since its handlers run with what they
  // hold.
  ship->onShipBeginShot->eventObj->setValue(ship);
  ship->onShipBeginShot->eventData->setValue(target);
  ship->onShipBeginShot->Event();
}

// A task of the class made by its constructor under the queue, for the owner.
template <class T>
T* NewTask(const char* prefix, TGameObjTaskManager* queue, TBaseGameObject* owner) {
  auto* task = new T(prefix, queue);
  task->MakeUniqueName();
  task->selfObj->setValue(owner);
  return task;
}

}  // namespace

IShipPilot* ShipPilot(TBaseGameObject* object) { return object ? PilotSource()(object) : nullptr; }

// Null puts the NPC controllers back as the source.
void SetShipPilotSource(IShipPilot* (*source)(TBaseGameObject*)) { PilotSource() = source ? source : NPCPilotOf; }

// ---- task classes without parameters ----

void TTaskendShooting::Start() {
  TTaskwait::Start();
  if (TGameObject* ship = GameObjectOf(Owner())) ship->onShipEndShot->Event();
}

void TTaskstop::Start() {
  TTaskwait::Start();
  if (IShipPilot* pilot = ShipPilot(Owner())) pilot->Stop();
}

// Gives the move order once, at the start; the rest of the task is waiting.
void TTaskoneStepToDefAiObj::Start() {
  TTaskwait::Start();
  if (TBaseGameObject* target = AiObject())
    if (IShipPilot* pilot = ShipPilot(Owner())) pilot->MoveToObject(UnitOf(target));
}

// Gives the pilot the same order as TTaskoneStepToDefAiObj; no shot is started here.
void TTaskoneStepAttackToDefAiObj::Start() {
  TTaskwait::Start();
  if (TBaseGameObject* target = AiObject())
    if (IShipPilot* pilot = ShipPilot(Owner())) pilot->MoveToObject(UnitOf(target));
}

void TTaskoneStepFollowToDefAiObj::Start() {
  TTaskwait::Start();
  if (TBaseGameObject* target = AiObject())
    if (IShipPilot* pilot = ShipPilot(Owner())) pilot->FollowObject(UnitOf(target), true, kFormationPlace, 0.0f);
}

void TTaskoneShotToDefAiObj::Start() {
  TTaskwait::Start();
  TBaseGameObject* target = AiObject();
  TGameObjTaskManager* queue = Queue();
  if (!target || !queue) return;
  // Each goes right behind this task: end shooting first, then start
  // shooting in front of it.
  NewTask<TTaskendShooting>("es_", queue, Owner())->isFirst();
  auto* start = NewTask<TTaskstartShooting>("ss_", queue, Owner());
  start->objId->setValue(target);
  start->isFirst();
}

// Takes the model's current target, where TTaskstartShooting uses the one stored in its objId.
void TTaskstartShotToDefAiObj::Start() {
  TTaskwait::Start();
  BeginShot(Owner(), AiObject());
}

void TTaskSetPShipPhType::Start() {
  TTaskwait::Start();
  if (BaseAIUnitClass* unit = PhysicUnitOfObject(Owner())) unit->SetPlayerPhType();
}

void TTaskSetNPCPhType::Start() {
  TTaskwait::Start();
  if (BaseAIUnitClass* unit = PhysicUnitOfObject(Owner())) unit->SetNPCPhType();
}

void TTaskSetSpeed::Start() {
  TTaskwait::Start();
  TGameObject* ship = GameObjectOf(Owner());
  // Fills the gauge "p_engine" to its maximum; an owner that is no game object or has no such
  // gauge is left alone.
  if (TGameObjectParam* engine = ship ? ship->Gauge("p_engine") : nullptr) engine->cur->setValue(engine->max->Value());
}

// ---- task classes with parameters ----

TTaskstepToGameObj::TTaskstepToGameObj(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  objId = Part(new TGameObjectFreeLink("objId", this));
}
TTaskstepToGameObj::TTaskstepToGameObj(TBlank b) : TTaskwait(b) { objId = Part(new TGameObjectFreeLink("objId", this)); }

void TTaskstepToGameObj::Start() {
  TTaskwait::Start();
  if (auto* target = dynamic_cast<TBaseGameObject*>(objId->Value()))
    if (IShipPilot* pilot = ShipPilot(Owner())) pilot->MoveToObject(UnitOf(target));
}

TTaskstepToPoint::TTaskstepToPoint(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  x = Part(new TGameObjectSubParam("x", this));
  y = Part(new TGameObjectSubParam("y", this));
  z = Part(new TGameObjectSubParam("z", this));
  // Replaces the 0.3 s set by the base constructor. By now the object is a TTaskstepToPoint, so a
  // virtual call reaches this class's version.
  time->setValue(DefaultTime());
}
TTaskstepToPoint::TTaskstepToPoint(TBlank b) : TTaskwait(b) {
  x = Part(new TGameObjectSubParam("x", this));
  y = Part(new TGameObjectSubParam("y", this));
  z = Part(new TGameObjectSubParam("z", this));
  time->setValue(DefaultTime());
}

void TTaskstepToPoint::Start() {
  TTaskwait::Start();
  if (IShipPilot* pilot = ShipPilot(Owner())) pilot->GoToPoint(D3DXVECTOR3(x->Value(), y->Value(), z->Value()));
}

TTaskaiEvent::TTaskaiEvent(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  eventId = Part(new TGameObjectStringParam("eventId", this));
}
TTaskaiEvent::TTaskaiEvent(TBlank b) : TTaskwait(b) { eventId = Part(new TGameObjectStringParam("eventId", this)); }

// The event is looked up by name in the owner's AI model when the task starts.
void TTaskaiEvent::Start() {
  TTaskwait::Start();
  TGameObjectBaseAIModel* model = OwnerModel();
  if (!model) return;
  // A missing event is reported by the lookup.
  if (auto* event = dynamic_cast<TGameEvent*>(model->Get(eventId->Value()))) event->Event();
}

TTaskstartShooting::TTaskstartShooting(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  objId = Part(new TGameObjectFreeLink("objId", this));
}
TTaskstartShooting::TTaskstartShooting(TBlank b) : TTaskwait(b) { objId = Part(new TGameObjectFreeLink("objId", this)); }

void TTaskstartShooting::Start() {
  TTaskwait::Start();
  BeginShot(Owner(), dynamic_cast<TBaseGameObject*>(objId->Value()));
}

TTaskrelinkDefaultAiObject::TTaskrelinkDefaultAiObject(const std::string& name, TBaseGameObject* parent)
    : TTaskwait(name, parent) {
  aiObjString = Part(new TGameObjectStringParam("aiObjString", this));
}
TTaskrelinkDefaultAiObject::TTaskrelinkDefaultAiObject(TBlank b) : TTaskwait(b) {
  aiObjString = Part(new TGameObjectStringParam("aiObjString", this));
}

// Copies the target that the named link of the model has at this moment into defCurObj, so later
// tasks that use the model's target act on it. A later change of the named link is not followed,
// and a child that is no link leaves defCurObj as it was.
void TTaskrelinkDefaultAiObject::Start() {
  TTaskwait::Start();
  TGameObjectBaseAIModel* model = OwnerModel();
  if (!model) return;
  if (auto* link = dynamic_cast<TGameObjectFreeLink*>(model->Get(aiObjString->Value())))
    model->defCurObj->setValue(link->Value());
}

TTaskuseSequence::TTaskuseSequence(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  sequenceId = Part(new TGameObjectStringParam("sequenceId", this));
}
TTaskuseSequence::TTaskuseSequence(TBlank b) : TTaskwait(b) {
  sequenceId = Part(new TGameObjectStringParam("sequenceId", this));
}

// Uses a stored queue as a pattern: its own tasks stay untouched, and copies of them are placed in
// this task's queue. For A, B, C the loop queues C, then B, then A, each right behind this task,
// which gives A, B, C.
void TTaskuseSequence::Start() {
  TTaskwait::Start();
  TBaseGameObjectList* sequences = GameGlobals().sequences;
  TGameObjTaskManager* queue = Queue();
  if (!sequences || !queue) return;
  auto* sequence = dynamic_cast<TGameObjTaskManager*>(sequences->Get(sequenceId->Value()));
  if (!sequence) return;
  // Backwards: each copy goes right behind this task, so the copies keep the
  // sequence's order.
  int guard = 0;
  // The guard ends the walk after kMaxTreeDepth tasks even if the chain should be a ring.
  for (TGameObjTask* t = sequence->Last(); t && guard < kMaxTreeDepth; t = t->Prev(), ++guard) {
    const TGameClass* cls = FindGameClass(t->ClassName());
    // Copies are drawn from the pool of the task's class, so the class has to be registered and
    // the original must be pooled itself. A task that fails this is reported and left out, and the
    // others are still copied.
    if (!t->PoolSlot() || !cls || !ObjManagers()) {
      ReportError("seq_" + Name() + "_" + t->ClassName() + "_" + t->Name() + "_" + sequenceId->Value() + "_", "mhl");
      continue;
    }
    auto* copy = dynamic_cast<TGameObjTask*>(ObjManagers()->getObject(*cls));
    if (!copy) continue;
    // The queue is given as the parent here, because isFirst below finds the queue through it.
    copy->InitFromPool("seq_", queue);
    copy->MakeUniqueName();
    t->CopyTo(copy);
    // The owner is the one of this task, not whatever the stored task holds.
    copy->selfObj->setValue(Owner());
    copy->isFirst();
  }
}

TTasksendMessage::TTasksendMessage(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  messageId = Part(new TGameObjectStringParam("messageId", this));
  objId = Part(new TGameObjectFreeLink("objId", this));
}
TTasksendMessage::TTasksendMessage(TBlank b) : TTaskwait(b) {
  messageId = Part(new TGameObjectStringParam("messageId", this));
  objId = Part(new TGameObjectFreeLink("objId", this));
}

void TTasksendMessage::Start() {
  TTaskwait::Start();
  // Only a model of this class or one derived from it can receive messages; for other models the
  // task just waits.
  if (auto* model = dynamic_cast<TGameObjectEmptyShipAIModel*>(OwnerModel())) model->sendMessage(messageId->Value());
}

TTasksetAiParam::TTasksetAiParam(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {
  paramId = Part(new TGameObjectStringParam("paramId", this));
  value = Part(new TGameObjectStringParam("value", this));
}
TTasksetAiParam::TTasksetAiParam(TBlank b) : TTaskwait(b) {
  paramId = Part(new TGameObjectStringParam("paramId", this));
  value = Part(new TGameObjectStringParam("value", this));
}

void TTasksetAiParam::Start() {
  TTaskwait::Start();
  TGameObjectBaseAIModel* model = OwnerModel();
  // The value is handed over as text, and the parameter takes it in its own way.
  if (TBaseGameObject* param = model ? model->Get(paramId->Value()) : nullptr) param->stringUpdate(value->Value());
}

TTaskteleportToHelper::TTaskteleportToHelper(const std::string& name, TBaseGameObject* parent)
    : TTaskwait(name, parent) {
  helperId = Part(new TGameObjectStringParam("helperId", this));
  locationId = Part(new TGameObjectStringParam("locationId", this));
}
TTaskteleportToHelper::TTaskteleportToHelper(TBlank b) : TTaskwait(b) {
  helperId = Part(new TGameObjectStringParam("helperId", this));
  locationId = Part(new TGameObjectStringParam("locationId", this));
}

// Finds the location under the player's present subsystem, then the named helper on the location's
// render unit, and passes the helper's handle to the physics command. A subsystem "s1" and a
// locationId "l2" give the path "scene.s1.locations.l2".
void TTaskteleportToHelper::Start() {
  TTaskwait::Start();
  TBaseGameObject* owner = Owner();
  if (!owner) return;
  const std::string fault = "TTaskteleportToHelper.Start error: " + GetChainName() + " ";
  TBaseGameObject* subsystem = GameGlobals().player ? GameGlobals().player->Find("subsystem") : nullptr;
  const std::string path =
      "scene." + (subsystem ? subsystem->stringValue() : std::string()) + ".locations." + locationId->Value();
  TBaseGameObject* location = FindObjectByPath(path);
  TBaseGameObject* hex = location ? location->Find("hex") : nullptr;
  // The location stores its render unit as a handle in text form. No location, no "hex" child and
  // a handle without a render unit all end in the same report.
  auto* unit = hex ? ObjectFromHandleText<TBaseRenderUnit>(hex->stringValue()) : nullptr;
  if (!unit) {
    ReportError(fault + "no location " + path, "l");
    return;
  }
  // A missing helper sends the handle 0, which the physics command refuses.
  TBaseRenderUnit* helper = nullptr;
  const uint32_t handle = unit->GetHelper(helperId->Value(), helper) && helper ? HandleRegistry().HandleOf(helper) : 0;
  // Goes through the script function, whose arguments are texts: the owner is passed by name and
  // the helper's handle as a decimal number.
  RunScriptFunction("engine_PhCommand", {owner->Name(), "teleport", "", std::to_string(handle)});
}

// TTaskuseSequence finds the class of each stored task by its name, so a task class without a line
// here can't be copied from a sequence.
void RegisterTaskClasses() {
  RegisterGameClass<TGameObjTaskManager>("TGameObjTaskManager");
  RegisterGameClass<TGameObjTask>("TGameObjTask");
  RegisterGameClass<TTaskwait>("TTaskwait");
  RegisterGameClass<TTaskstepToGameObj>("TTaskstepToGameObj");
  RegisterGameClass<TTaskstepToPoint>("TTaskstepToPoint");
  RegisterGameClass<TTaskendShooting>("TTaskendShooting");
  RegisterGameClass<TTaskstop>("TTaskstop");
  RegisterGameClass<TTaskoneStepToDefAiObj>("TTaskoneStepToDefAiObj");
  RegisterGameClass<TTaskoneStepAttackToDefAiObj>("TTaskoneStepAttackToDefAiObj");
  RegisterGameClass<TTaskoneStepFollowToDefAiObj>("TTaskoneStepFollowToDefAiObj");
  RegisterGameClass<TTaskoneShotToDefAiObj>("TTaskoneShotToDefAiObj");
  RegisterGameClass<TTaskstartShotToDefAiObj>("TTaskstartShotToDefAiObj");
  RegisterGameClass<TTaskaiEvent>("TTaskaiEvent");
  RegisterGameClass<TTaskstartShooting>("TTaskstartShooting");
  RegisterGameClass<TTaskrelinkDefaultAiObject>("TTaskrelinkDefaultAiObject");
  RegisterGameClass<TTaskuseSequence>("TTaskuseSequence");
  RegisterGameClass<TTasksendMessage>("TTasksendMessage");
  RegisterGameClass<TTasksetAiParam>("TTasksetAiParam");
  RegisterGameClass<TTaskteleportToHelper>("TTaskteleportToHelper");
  RegisterGameClass<TTaskSetPShipPhType>("TTaskSetPShipPhType");
  RegisterGameClass<TTaskSetNPCPhType>("TTaskSetNPCPhType");
  RegisterGameClass<TTaskSetSpeed>("TTaskSetSpeed");
}
