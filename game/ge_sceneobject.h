// The game object with a body in the 3D scene: it holds the render unit that
// draws it ("hex"), the physics unit that moves it ("ph"), its radius, its
// creation, destruction and collision events, its switches and effects, and
// the object that spawned it. Ships, space objects, items, bullets, rockets,
// triggers and effect objects derive from it.
#pragma once
#include <string>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

class BaseAIUnitClass;
class TBaseRenderUnit;

class TBaseGameSceneObject : public TBaseGameObjectList {
  VL_GAME_CLASS(TBaseGameSceneObject)
 public:
  // The creation event fires at the next tick of "created".
  TBaseGameSceneObject(const std::string& name, TBaseGameObject* parent);
  // For pools: the same children, the creation event not active.
  explicit TBaseGameSceneObject(TBlank b);

  // Event callbacks; empty here.
  virtual void onCreatedFunc(TEngineObject*, TEngineObject*) {}
  virtual void onDestroyedFunc(TEngineObject*, TEngineObject*) {}
  virtual void onCollisionFunc(TEngineObject*, TEngineObject*) {}
  // With a unit: subscribed mutually, "radius" := its radius; null clears only the link.
  virtual void SetBRUHex(TBaseRenderUnit* unit);
  // The render unit; null when there is none.
  TBaseRenderUnit* GetBRUHex() const;

  // Taken again from its pool: the creation event fires again.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  // Events off, render unit released; a pooled node keeps its children (its
  // values reset, only the switches and effects destroyed).
  void Destroy() override;
  // "onRayGroup" / "offRayGroup" group: the render unit's ray group on or off.
  int Execute(lua_State* L) override;

  TBaseGameObjectList* svitch = nullptr;
  TGameObjectFreeLink* hex = nullptr;
  TGameObjectIntParam* selectable = nullptr;
  TGameObjectIntParam* SOClass = nullptr;
  TGameObjectSubParam* radius = nullptr;
  TGameEventList* events = nullptr;
  TonCreated* onCreated = nullptr;
  TGameEvent* onDestroyed = nullptr;
  tOnCollision* onCollision = nullptr;
  // Effects acting on the object (a TGameObjectEffectList).
  TBaseGameObjectList* effects = nullptr;
  TGameObjectFreeLink* spawner = nullptr;
  TGameObjectFreeLink* ph = nullptr;
  TGameObjectStringParam* location = nullptr;

 private:
  void MakeChildren();
};

// The physics unit that a scene object's render unit carries; null when the
// object is no scene object or has no render unit or physics unit.
BaseAIUnitClass* PhysicUnitOfObject(TBaseGameObject* object);
