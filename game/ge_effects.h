// Object effects: nodes that act on a game object over time (damage,
// regeneration, gun behaviour, timers). Each has an enabled state, creation,
// enable, disable and tick events, and the cause that made it. The timed
// effect counts seconds of unpaused ticks and then fires a linked event.
#pragma once
#include <string>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

class TGameObjectEffect : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectEffect)
 public:
  // "onCreated" is active in both constructors: a pool's effect gets its
  // creation callback once, when the pool makes it.
  TGameObjectEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectEffect(TBlank b);

  // Event callbacks (event object, event data).
  virtual void onCreatedFunc(TEngineObject*, TEngineObject*) {}
  virtual void onEnableFunc(TEngineObject*, TEngineObject*) { enabled = 1; }
  virtual void onDisableFunc(TEngineObject*, TEngineObject*) { enabled = 0; }
  virtual void onTickFunc(TEngineObject*, TEngineObject*) {}

  // Always runs the disable callback; a pooled effect keeps its children.
  void Destroy() override;
  // Handed out again: disabled, no initiator; "onCreated" stays as it is.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  uint8_t enabled = 0;
  TGameEventList* events = nullptr;
  TGameEvent* onEnable = nullptr;
  TGameEvent* onDisable = nullptr;
  TonTick* onTick = nullptr;
  TGameObjectStringParam* initiator = nullptr;
  TGameObjectFreeLink* initiatorLink = nullptr;
  TonCreated* onCreated = nullptr;

 private:
  void MakeChildren();
};

// The class of "effects" lists.
class TGameObjectEffectList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectEffectList)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  // The tick events of the effects in the list off / on again, in list order.
  void PauseTicks();
  void ResumeTicks();
};

// Counts seconds of ticks; at "timeMax" fires the event in "funcLink" and
// destroys itself.
class TGameTimeEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameTimeEffect)
 public:
  TGameTimeEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameTimeEffect(TBlank b);

  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  // Event data: the ticked list, whose last tick time (ms) is added.
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  virtual void onEndTimeFunc(TEngineObject* o, TEngineObject* d);

  TGameEvent* onEndTime = nullptr;
  TGameObjectFreeLink* funcLink = nullptr;
  TGameObjectSubParam* timeMax = nullptr;
  TGameObjectSubParam* timeCur = nullptr;

 private:
  void MakeChildren();
};

// Registers the effect classes scripts create by name.
void RegisterEffectClasses();
