// AI models: the decision part of a non-player ship, its child "ai". A model
// is a set of named events whose callbacks are its operations (scan, search
// the best enemy, check the distances to the attack target, the anchor and
// the patrol point, pick weapons, relay help requests). A decision ends by
// replacing the ship's task queue with one task that plays a stored task
// sequence of the scripts; those tasks fire the model's events again.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "game/ge_aimemory.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

class TBaseGameSceneObject;
class TBaseRenderUnit;
class TGameObjTaskManager;
class TGameTimeEffect;

// An event of a model: firing it first writes its chain name to the general log.
class TGameAiEvent : public TGameEvent {
  VL_GAME_CLASS(TGameAiEvent)
 public:
  using TGameEvent::TGameEvent;
  void Event() override;
};

class TGameObjectBaseAIModel : public TGameEventList {
  VL_GAME_CLASS(TGameObjectBaseAIModel)
 public:
  TGameObjectBaseAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectBaseAIModel(TBlank b);

  // Event callbacks (event object, event data).
  virtual void onInit(TEngineObject*, TEngineObject*) {}
  virtual void onShutdown(TEngineObject*, TEngineObject*) {}
  // Forgets the memory, then remembers every object of "obj".
  virtual void onScan(TEngineObject*, TEngineObject*);
  // A ship other than the owner with a render unit: its memory node ("obj", "range").
  virtual void remember(TBaseGameObject* object);
  virtual float getRangeToObj(TBaseGameObject* object);
  // The ship (the model's parent).
  virtual TBaseGameObject* getOwner() const { return Parent(); }

  // AI models are not written to script tables or save files.
  void PushMirror(lua_State* L) override;
  void ReadMirror(lua_State*, int) override {}

  TGameObjectFreeLink* defCurObj = nullptr;
  TGameObjectMemory* memory = nullptr;
  TGameAiEvent *onInitEvent = nullptr, *onShutdownEvent = nullptr, *onScanEvent = nullptr;

 protected:
  // A model event named like its operation; the operation is its callback.
  template <class M>
  TGameAiEvent* AiEvent(const char* name, M* self, void (M::*op)(TEngineObject*, TEngineObject*)) {
    auto* e = OwnEvent(new TGameAiEvent(name, this));
    e->SetCallback([self, op](TEngineObject* o, TEngineObject* d) { (self->*op)(o, d); });
    return e;
  }
  // A model event by name (a missing one is reported), fired.
  void Fire(const char* name);
  // The render unit of the ship or of an object, or null.
  static TBaseRenderUnit* UnitOf(TBaseGameObject* object);

 private:
  void MakeChildren();
};

// The model every game object gets with its creation; its operations are
// the defaults of every ship.
class TGameObjectEmptyShipAIModel : public TGameObjectBaseAIModel {
  VL_GAME_CLASS(TGameObjectEmptyShipAIModel)
 public:
  TGameObjectEmptyShipAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectEmptyShipAIModel(TBlank b);
  void Free() override;

  // The operations, in their order; all do nothing unless said otherwise.
  virtual void onOutFromCurAnchor(TEngineObject*, TEngineObject*) {}
  virtual void onInToCurAnchor(TEngineObject*, TEngineObject*) {}
  // Out beyond "maxAnchorRange", in again only within 0.6 of it.
  virtual void werifyAnchorDistance(TEngineObject*, TEngineObject*);
  virtual void searshBestEnemy(TEngineObject*, TEngineObject*) {}
  virtual void searshBestAlly(TEngineObject*, TEngineObject*) {}
  // A new manoeuvre point "ap_..." 900000 beyond the AI object, turned off the line.
  virtual void newRndPoint(TEngineObject*, TEngineObject*);
  virtual void werifyAttackDistance(TEngineObject*, TEngineObject*) {}
  virtual void onNormalAttackDistance(TEngineObject*, TEngineObject*) {}
  virtual void onSmallAttackDistance(TEngineObject*, TEngineObject*) {}
  virtual void onLargeAttackDistance(TEngineObject*, TEngineObject*) {}
  virtual void onLostTarget(TEngineObject*, TEngineObject*) {}
  virtual void searshNewPatrolPoint(TEngineObject*, TEngineObject*) {}
  virtual void werifyPatrolRange(TEngineObject*, TEngineObject*);
  virtual void onPatrolInProcess(TEngineObject*, TEngineObject*) {}
  virtual void onPatrolEnding(TEngineObject*, TEngineObject*) {}
  virtual void onAttack(TEngineObject*, TEngineObject*) {}
  virtual void onAttacked(TEngineObject*, TEngineObject*) {}
  virtual void activateBestWeapon(TEngineObject*, TEngineObject*) {}
  virtual void werifyDP(TEngineObject*, TEngineObject*) {}
  virtual void onSmallDP(TEngineObject*, TEngineObject*) {}
  virtual void compareParam(TEngineObject*, TEngineObject*) {}
  virtual void onImLooser(TEngineObject*, TEngineObject*) {}
  // The NPC controller's fluctuation move, ended again by a 5-second timer.
  virtual void enableFluctuationMove(TEngineObject*, TEngineObject*);
  virtual void disableFluctuationMove(TEngineObject*, TEngineObject*);
  virtual void onDamage(TEngineObject*, TEngineObject*) {}
  virtual void onDamaged(TEngineObject*, TEngineObject*) {}
  virtual void help(TEngineObject*, TEngineObject*) {}
  virtual void assist(TEngineObject*, TEngineObject*) {}
  virtual void onRocketLock(TEngineObject*, TEngineObject*) {}

  // The surface distance from the ship; 1e10 when either has no render unit.
  float getRangeToObj(TBaseGameObject* object) override;
  // The command handler: the event "command" of at most two friendly ships
  // within "messRadius" fires with the ship and its AI object.
  void sendMessage(const std::string& command);
  // Flushes the ship's queue and plays the sequence through one
  // TTaskuseSequence named prefix plus a unique suffix.
  void RunSequence(const std::string& sequence, const std::string& prefix);
  // The ship's task queue, or null.
  TGameObjTaskManager* Tasks() const;
  void Destroy() override;

  TGameAiEnemies* enemies = nullptr;
  TGameAiPatrols* patrols = nullptr;
  TGameObjectFreeLink* curPatrolPoint = nullptr;
  TGameObjectFreeLink *assistEnemy = nullptr, *helpEnemy = nullptr, *attackEnemy = nullptr;
  TCurEnemyLink* curEnemy = nullptr;
  TGameObjectFreeLink *curAlly = nullptr, *curAnchor = nullptr;
  TGameObjectSubParam *maxAnchorRange = nullptr, *inAnchorRange = nullptr;
  TGameObjectIntParam *minManeurAngle = nullptr, *maxManeurAngle = nullptr;
  TGameObjectFreeLink *curManeurPoint = nullptr, *curAttackTarget = nullptr;
  TGameObjectSubParam *maxAttackRange = nullptr, *minAttackRange = nullptr;
  TGameObjectIntParam* nearAttackedObj = nullptr;
  TGameObjectSubParam* messRadius = nullptr;
  TGameObjectFreeLink* curAttackRocket = nullptr;

 protected:
  // The running fluctuation timer, or null (it ends itself).
  TGameTimeEffect* FluctuationTimer() const;

 private:
  void MakeChildren();
  // The timer is held by a link outside the tree, so its end clears it.
  TGameObjectFreeLink* fluctuationTimer_ = nullptr;
};

// The model of the fighting ships; counted in "gameAiCounter".
class TGameObjectShipAIModel : public TGameObjectEmptyShipAIModel {
  VL_GAME_CLASS(TGameObjectShipAIModel)
 public:
  TGameObjectShipAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectShipAIModel(TBlank b);
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void Destroy() override;

  void onInit(TEngineObject*, TEngineObject*) override;
  void onShutdown(TEngineObject*, TEngineObject*) override;
  void onScan(TEngineObject*, TEngineObject*) override;
  void onOutFromCurAnchor(TEngineObject*, TEngineObject*) override;
  void onInToCurAnchor(TEngineObject*, TEngineObject*) override;
  // The player's ship first, then the requests of allies and the player's
  // attacks, then the best enemy around the anchor.
  void searshBestEnemy(TEngineObject*, TEngineObject*) override;
  void werifyAttackDistance(TEngineObject*, TEngineObject*) override;
  void onNormalAttackDistance(TEngineObject*, TEngineObject*) override;
  void onSmallAttackDistance(TEngineObject*, TEngineObject*) override;
  void onLargeAttackDistance(TEngineObject*, TEngineObject*) override;
  void onLostTarget(TEngineObject*, TEngineObject*) override;
  void searshNewPatrolPoint(TEngineObject*, TEngineObject*) override;
  void onPatrolInProcess(TEngineObject*, TEngineObject*) override;
  void onPatrolEnding(TEngineObject*, TEngineObject*) override;
  void onAttack(TEngineObject*, TEngineObject*) override;
  void onAttacked(TEngineObject*, TEngineObject*) override;
  // Range weapons by distance; guns by the enemy's shield: kinetic on an
  // unshielded enemy, energy on a shielded one.
  void activateBestWeapon(TEngineObject*, TEngineObject*) override;
  void werifyDP(TEngineObject*, TEngineObject*) override;
  void compareParam(TEngineObject*, TEngineObject*) override;
  void help(TEngineObject*, TEngineObject*) override;
  void assist(TEngineObject*, TEngineObject*) override;
  void onRocketLock(TEngineObject*, TEngineObject*) override;

 protected:
  // The enemy search after the player's ship: the requests of allies and
  // the player's attacks, then the best enemy around the anchor.
  void SearchRequestsThenBest();

 private:
  bool counted_ = false;
};

// The angle in degrees the manoeuvre point is turned by: min plus a whole
// number from 0 to max - min - 1 (min when the bounds leave no room).
int32_t ManeurAngle(int32_t minAngle, int32_t maxAngle, std::minstd_rand& random);
// The game's generator of manoeuvre angles (seeded with the game).
std::minstd_rand& ManeurRandom();

// Fires the event of that name of the object's AI model with the event data,
// and with the event object when one is given (else the event keeps its
// own). An object without a model, or a model without that event, is left
// alone.
void FireModelEvent(TBaseGameObject* object, const char* name, TEngineObject* eventObj, TEngineObject* eventData);

void RegisterAiClasses();
