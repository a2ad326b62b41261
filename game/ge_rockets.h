// Rockets, mines and containers: projectiles that are whole scene objects
// with a mesh and a physics unit. A rocket is placed at its launcher, homes
// on its target and explodes on a hit or at the end of its life, its damage
// acting by splash around it. A mine waits at its post, arms, chases enemies
// in reach and returns when it loses them. A container stops where it was
// launched and enables its effects on itself.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/EngineCalls.h"
#include "game/ge_guns.h"
#include "game/ge_mesh.h"
#include "game/ge_sceneobject.h"

class TGameObjectRocket : public TBaseGameSceneObject, public TGameProjectileOf<TGameObjectRocket> {
  VL_GAME_CLASS(TGameObjectRocket)
 public:
  static constexpr int32_t kSOClass = 3;

  TGameObjectRocket(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectRocket(TBlank b);

  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
  // Event data: the ticked list (frame time).
  virtual void onTickFunc(TEngineObject* o, TEngineObject* ticked);
  void onCollisionFunc(TEngineObject* rocket, TEngineObject* struck) override;
  void onDestroyedFunc(TEngineObject* o, TEngineObject* d) override;
  virtual void onDeletedFunc(TEngineObject*, TEngineObject*) { Destroy(); }
  void Destroy() override;

  // The mesh the rocket flies with against its target.
  std::string MeshName() const;
  // Registers on (unregisters from) the target ship.
  void lockTarget();
  void unlockTarget();
  // The target game object, or null.
  TBaseGameSceneObject* Target() const;


  TGameObjectIntParam* isDestroyed = nullptr;
  TGameEvent* onDeleted = nullptr;
  TonTick* onTick = nullptr;
  TGameObjectIntParam* startFxLink = nullptr;
  TGameObjectStringParam *mainFx = nullptr, *endFx = nullptr, *shieldFx = nullptr;
  TGameObjectIntParam *mainFxLink = nullptr, *endFxLink = nullptr, *shieldFxLink = nullptr, *defectFxLink = nullptr;
  TGameObjectFreeLink *gunId = nullptr, *curTarget = nullptr;
  TGameObjectStringParam* helperId = nullptr;
  TGameObjectSubParam *lifetime = nullptr, *timeleft = nullptr;
  TGameObjectStringParam *spacemodel = nullptr, *spacemodel2player = nullptr;
  TGameMeshLink* mesh = nullptr;

 protected:
  // Steps 1-3 of creation without placing: false when the rocket is deleted.
  bool Prepare();
  // Places the rocket at its launcher (a hook for tests of the game rules).
  virtual void Place();
  // Enables every effect of the list with the object as data.
  void EnableEffectsOnSelf();
  // The start effect "sfx_" at the launcher's helper.
  void StartEffect();
  // The destroy effects of its mesh burst at the point where it struck obj.
  void SpawnHitEffects(TBaseGameSceneObject* obj);

 private:
  void MakeChildren();
  // In the statistics' count of live rockets.
  bool counted_ = false;
};

class TGameObjectMine : public TGameObjectRocket {
  VL_GAME_CLASS(TGameObjectMine)
 public:
  static constexpr int32_t kSOClass = 14;

  TGameObjectMine(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectMine(TBlank b);

  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
  virtual void onReadyFunc(TEngineObject* o, TEngineObject* d);
  void onTickFunc(TEngineObject* o, TEngineObject* ticked) override;
  void returnToPost();
  // The render unit of its post "sh" (made again for a loaded mine), or null.
  TBaseRenderUnit* PostUnit();
  void chase();
  // The first enemy ship of "obj" within reach, or null.
  TBaseGameSceneObject* Scan() const;

  TGameObjectSubParam *activateRadius = nullptr, *activateTime = nullptr;
  TGameEvent* onReady = nullptr;
  TGameObjectIntParam* enemyFound = nullptr;
  TGameObjectSubParam* timeLeft = nullptr;
  // The dynamic trigger "sh" under the mine that marks its post.
  TGameObjectFreeLink* standingHelper = nullptr;
  class TFractionLink* fraction = nullptr;

 private:
  void MakeChildren();
  void LoseTarget();
};

class TGameObjectContainer : public TGameObjectRocket {
  VL_GAME_CLASS(TGameObjectContainer)
 public:
  static constexpr int32_t kSOClass = 5;
  using TGameObjectRocket::TGameObjectRocket;
  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
};

// One argument of a script call: a text or a number.
struct TScriptValue {
  TScriptValue(const char* t) : text(t) {}
  TScriptValue(std::string t) : text(std::move(t)) {}
  TScriptValue(double n) : isNumber(true), number(n) {}
  bool isNumber = false;
  std::string text;
  double number = 0;
};
// Runs the function of the list (a script's or the engine's) with the
// arguments pushed as values (names and handles are never pasted into code).
void RunScriptFunction(TScriptFunction function, const std::vector<TScriptValue>& args);

void RegisterRocketClasses();
