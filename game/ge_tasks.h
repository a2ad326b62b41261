// The task queue of a game object and its tasks. Every game object owns a
// queue ("tasks"); scripts and AI models put tasks into it, and the queue
// runs them one after another: a task does its action when it starts, waits
// its "time" and then finishes, and the next one starts. Tasks are tree
// nodes (children of their queue), and the frequent classes come from pools.
#pragma once
#include <cstdint>
#include <string>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;
class TGameObjTask;
class TGameObjectBaseAIModel;

// The queue: a doubly linked list threaded through its tasks. While a task
// runs it is the first task. Pointers to tasks are borrowed: a task that is
// destroyed takes itself out of the list first.
class TGameObjTaskManager : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjTaskManager)
 public:
  TGameObjTaskManager(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjTaskManager(TBlank b);

  // Script action: starts the next task when the queue is idle.
  int Execute(lua_State* L) override;
  // Starts the first task when none runs; an empty queue is flushed.
  void StartNext();
  // Forgets every task and destroys the running one and those behind it; a
  // queue that never started one destroys its queued tasks.
  void Flush();
  // Finishes the running task (nothing when idle).
  void StopCurTask();
  void Destroy() override;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  TGameObjTask* Running() const { return running_; }
  TGameObjTask* First() const { return first_; }
  TGameObjTask* Last() const { return last_; }
  // The game object that owns the queue, or null.
  TBaseGameObject* Owner() const { return Parent(); }
  void RaiseUid() { newUid->setValue(newUid->Value() + 1); }

  TGameObjectStringParam* curTask = nullptr;
  TGameObjectMethodParam* flush = nullptr;
  TGameObjectIntParam* newUid = nullptr;
  TGameObjectMethodParam* stopCurTask = nullptr;

 private:
  friend class TGameObjTask;
  void MakeChildren();
  void Forget();
  TGameObjTask* running_ = nullptr;
  TGameObjTask* first_ = nullptr;
  TGameObjTask* last_ = nullptr;
};

// The base of the task classes. Its parent is the queue that runs it.
class TGameObjTask : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjTask)
 public:
  TGameObjTask(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjTask(TBlank b);

  // Inserts the task directly behind the first task of its queue.
  virtual void isFirst();
  // Appends the task at the end of its queue.
  virtual void isLast();
  // Begins the task's work.
  virtual void Start() {}
  // Declares the task finished.
  virtual void Done() { Finish(); }
  // Takes the task out of the queue, destroys it and starts the next one.
  virtual void Finish();
  // A pooled task goes back to its pool through "deleted" with its children.
  void Destroy() override;
  // Taken again from its pool: counted, unlinked, its queue's "newUid" raised.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  // The queue that holds the task, or null.
  TGameObjTaskManager* Queue() const;
  // The game object the task acts on ("selfObj"), or null.
  TBaseGameObject* Owner() const;
  TGameObjTask* Next() const { return next_; }
  TGameObjTask* Prev() const { return prev_; }

  TGameObjectFreeLink* selfObj = nullptr;
  TGameObjectMethodParam* isFirstMethod = nullptr;
  TGameObjectMethodParam* isLastMethod = nullptr;

 protected:
  // The owner's AI model and its current object ("defCurObj"), or null.
  TGameObjectBaseAIModel* OwnerModel() const;
  TBaseGameObject* AiObject() const;

 private:
  friend class TGameObjTaskManager;
  void MakeChildren();
  // Leaves the list of its queue (a task that is in none changes nothing).
  void Unlink();
  TGameObjTask* next_ = nullptr;
  TGameObjTask* prev_ = nullptr;
};

// Waits "time" seconds after its start, then finishes. The base of all task
// classes, whose action happens once at their start.
class TTaskwait : public TGameObjTask {
  VL_GAME_CLASS(TTaskwait)
 public:
  TTaskwait(const std::string& name, TBaseGameObject* parent);
  explicit TTaskwait(TBlank b);
  // Starts the wait ("onTick" active).
  void Start() override;
  // Event data: the ticked list, whose last tick time (ms) is added.
  virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
  void Destroy() override;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  // Copies "timeLeft" and "time" into a task.
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  // "time" of a new task.
  virtual float DefaultTime() const { return 0.3f; }

  TonTick* onTick = nullptr;
  TGameObjectSubParam* time = nullptr;
  TGameObjectSubParam* timeLeft = nullptr;

 protected:
  // For the classes with parameters of their own: copies only those.
  void CopyOwn(TBaseGameObject* dest, std::initializer_list<const char*> names);

 private:
  void MakeChildren();
};

// The movement commands the tasks and the AI models give a ship's NPC controller.
class IShipPilot {
 public:
  virtual void MoveToObject(TBaseRenderUnit* unit) = 0;
  virtual void GoToPoint(const D3DXVECTOR3& point) = 0;
  virtual void FollowObject(TBaseRenderUnit* unit, bool followUnderDown, int32_t formationKind, float distance) = 0;
  virtual void Stop() = 0;
  virtual void StartFluctuationMove(float periodS, float minAngleDeg, float maxAngleDeg, float minDistance) = 0;
  virtual void StopFluctuationMove() = 0;

 protected:
  ~IShipPilot() = default;
};
// The pilot of the object's NPC controller, or null when its physics unit has none.
IShipPilot* ShipPilot(TBaseGameObject* object);
// Replaces how pilots are found (tests record the commands); null restores the NPC controllers.
void SetShipPilotSource(IShipPilot* (*source)(TBaseGameObject* object));

// The task classes; what each does at its start is said at its Start.
#define VL_TASK_CLASS(cls)                                          \
  class cls : public TTaskwait {                                    \
    VL_GAME_CLASS(cls)                                              \
   public:                                                          \
    cls(const std::string& name, TBaseGameObject* parent) : TTaskwait(name, parent) {} \
    explicit cls(TBlank b) : TTaskwait(b) {}                        \
    void Start() override;                                          \
  };
// "onShipEndShot" of the owner fires.
VL_TASK_CLASS(TTaskendShooting)
// The owner's NPC controller stops.
VL_TASK_CLASS(TTaskstop)
// The owner flies to the AI object.
VL_TASK_CLASS(TTaskoneStepToDefAiObj)
VL_TASK_CLASS(TTaskoneStepAttackToDefAiObj)
// The owner follows the AI object, under and down, in formation place 2.
VL_TASK_CLASS(TTaskoneStepFollowToDefAiObj)
// Queues start shooting at the AI object and end shooting behind itself.
VL_TASK_CLASS(TTaskoneShotToDefAiObj)
// The owner starts shooting at the AI object.
VL_TASK_CLASS(TTaskstartShotToDefAiObj)
// The owner's physics unit goes to player control, or to NPC control.
VL_TASK_CLASS(TTaskSetPShipPhType)
VL_TASK_CLASS(TTaskSetNPCPhType)
// The owner's engine power goes to its maximum.
VL_TASK_CLASS(TTaskSetSpeed)
#undef VL_TASK_CLASS

// The owner flies to "objId".
class TTaskstepToGameObj : public TTaskwait {
  VL_GAME_CLASS(TTaskstepToGameObj)
 public:
  TTaskstepToGameObj(const std::string& name, TBaseGameObject* parent);
  explicit TTaskstepToGameObj(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"objId"}); }
  TGameObjectFreeLink* objId = nullptr;
};

// The owner flies to the point ("x", "y", "z"); lasts 0.2 s by default.
class TTaskstepToPoint : public TTaskwait {
  VL_GAME_CLASS(TTaskstepToPoint)
 public:
  TTaskstepToPoint(const std::string& name, TBaseGameObject* parent);
  explicit TTaskstepToPoint(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"x", "y", "z", "time"}); }
  float DefaultTime() const override { return 0.2f; }
  TGameObjectSubParam *x = nullptr, *y = nullptr, *z = nullptr;
};

// The event "eventId" of the owner's AI model fires.
class TTaskaiEvent : public TTaskwait {
  VL_GAME_CLASS(TTaskaiEvent)
 public:
  TTaskaiEvent(const std::string& name, TBaseGameObject* parent);
  explicit TTaskaiEvent(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"eventId"}); }
  TGameObjectStringParam* eventId = nullptr;
};

// The owner starts shooting at "objId".
class TTaskstartShooting : public TTaskwait {
  VL_GAME_CLASS(TTaskstartShooting)
 public:
  TTaskstartShooting(const std::string& name, TBaseGameObject* parent);
  explicit TTaskstartShooting(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"objId"}); }
  TGameObjectFreeLink* objId = nullptr;
};

// The AI object of the owner's model becomes the value of the model's link "aiObjString".
class TTaskrelinkDefaultAiObject : public TTaskwait {
  VL_GAME_CLASS(TTaskrelinkDefaultAiObject)
 public:
  TTaskrelinkDefaultAiObject(const std::string& name, TBaseGameObject* parent);
  explicit TTaskrelinkDefaultAiObject(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"aiObjString"}); }
  TGameObjectStringParam* aiObjString = nullptr;
};

// Copies the stored sequence "sequenceId" (a queue under "_G.sequences")
// behind itself, in the sequence's order.
class TTaskuseSequence : public TTaskwait {
  VL_GAME_CLASS(TTaskuseSequence)
 public:
  TTaskuseSequence(const std::string& name, TBaseGameObject* parent);
  explicit TTaskuseSequence(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"sequenceId"}); }
  TGameObjectStringParam* sequenceId = nullptr;
};

// Passes "messageId" to the command handler of the owner's AI model.
class TTasksendMessage : public TTaskwait {
  VL_GAME_CLASS(TTasksendMessage)
 public:
  TTasksendMessage(const std::string& name, TBaseGameObject* parent);
  explicit TTasksendMessage(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"messageId", "objId"}); }
  TGameObjectStringParam* messageId = nullptr;
  TGameObjectFreeLink* objId = nullptr;
};

// The child "paramId" of the owner's AI model takes the text "value".
class TTasksetAiParam : public TTaskwait {
  VL_GAME_CLASS(TTasksetAiParam)
 public:
  TTasksetAiParam(const std::string& name, TBaseGameObject* parent);
  explicit TTasksetAiParam(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"paramId", "value"}); }
  TGameObjectStringParam *paramId = nullptr, *value = nullptr;
};

// Teleports the owner to the helper "helperId" of the location "locationId"
// of the player's subsystem.
class TTaskteleportToHelper : public TTaskwait {
  VL_GAME_CLASS(TTaskteleportToHelper)
 public:
  TTaskteleportToHelper(const std::string& name, TBaseGameObject* parent);
  explicit TTaskteleportToHelper(TBlank b);
  void Start() override;
  void CopyTo(TBaseGameObject* dest, bool = false) override { CopyOwn(dest, {"helperId", "locationId"}); }
  TGameObjectStringParam *helperId = nullptr, *locationId = nullptr;
};

// Registers the queue and the task classes.
void RegisterTaskClasses();
