// The game side of one gun projectile: it waits its spawn delay, builds its
// flying effect from the barrel towards the shot's target helper, plays the
// muzzle effect and arms its collision. A hit hands its damage to the struck
// ship, shows a hull mark or the shield's flash and returns it to its pool.
#pragma once
#include <string>

#include "game/ge_guns.h"
#include "game/ge_sceneobject.h"

class TGameObjectBullet : public TBaseGameSceneObject, public TGameProjectileOf<TGameObjectBullet> {
  VL_GAME_CLASS(TGameObjectBullet)
 public:
  TGameObjectBullet(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectBullet(TBlank b);

  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void onCreatedFunc(TEngineObject*, TEngineObject*) override { onTick->Activate(); }
  // Counts the spawn delay (event data: the ticked list).
  virtual void onTickFunc(TEngineObject* o, TEngineObject* ticked);
  // The flying effect, the muzzle effect, the collision armed.
  void spawnFx();
  void onCollisionFunc(TEngineObject* bullet, TEngineObject* struck) override;
  // Its own render unit gone (the effect died without a hit): destroyed.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Destroy() override;


  TGameObjectStringParam* mainFx = nullptr;
  TGameObjectIntParam *startFxLink = nullptr, *mainFxLink = nullptr, *shieldFxLink = nullptr, *defectFxLink = nullptr;
  TGameObjectFreeLink *gunId = nullptr, *curTarget = nullptr;
  TGameObjectStringParam* helperId = nullptr;
  TGameObjectSubParam* lifetime = nullptr;
  TonTick* onTick = nullptr;
  TGameObjectSubParam *spawnDelay = nullptr, *curDelay = nullptr;

 private:
  void MakeChildren();
  void ShowDefect(TBaseGameSceneObject* obj);
  void ShowShield(TBaseGameSceneObject* obj);
  TBaseRenderUnit* flying_ = nullptr;  // the spawned flying effect while it lives
};

// A hull mark of the template where the projectile's own unit struck obj's
// unit (its collision information), sized by obj's mesh type.
void SpawnHullMark(TBaseRenderUnit* own, TBaseGameSceneObject* obj, TBaseRenderUnit* templ);
// The effect template of a handle (checked), or null.
TBaseRenderUnit* FxTemplateOfHandle(int32_t handle);

void RegisterBulletClasses();
