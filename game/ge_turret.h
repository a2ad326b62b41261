// Turrets: an item whose gun is a turret gun. Its own small AI model picks
// the nearest hostile, visible ship the turret can aim at within the item's
// range, turns the turret unit towards it and, each time the turret reports
// that it points at the target, fires one round through the ordinary gun.
#pragma once
#include <cstdint>
#include <string>

#include "game/ge_ai.h"
#include "game/ge_guns.h"

class TGameItem;
class TurretClass;

class TGameObjectTurretAIModel : public TGameObjectBaseAIModel {
  VL_GAME_CLASS(TGameObjectTurretAIModel)
 public:
  TGameObjectTurretAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectTurretAIModel(TBlank b);
  // The turret lets go of a callback into a model that is gone.
  void Destroy() override;

  // "onTick" runs from "onInit" to "onShutdown".
  void onInit(TEngineObject*, TEngineObject*) override;
  void onShutdown(TEngineObject*, TEngineObject*) override;
  // The surface distance from the item's unit; an item without a unit is reported.
  float getRangeToObj(TBaseGameObject* object) override;
  // The ship carrying the item, or null.
  TBaseGameObject* getOwnerShip() const;
  // Every frame: with the item enabled, choose (when turrets are enabled)
  // and aim at the best enemy.
  void onTickFunc(TEngineObject*, TEngineObject*);
  // Keeps the current enemy while it stays a fair target, else takes the
  // nearest one of "targetedObjects" (the later of equal distances).
  void chooseTarget();
  // The turret points at the enemy: one round through the turret gun.
  void onAimedFunc();

  // The item holding the turret gun, the gun, and the item's turret unit.
  TGameItem* Item() const;
  class TGameObjectTurretEffect* Gun() const;
  TurretClass* Turret() const;

  TGameObjectFreeLink *prevBestEnemy = nullptr, *bestEnemy = nullptr;
  TonTick* onTick = nullptr;

 private:
  void MakeChildren();
  // Whether the object may be aimed at: a live, visible, hostile ship with a
  // unit the turret can turn to.
  bool FairTarget(TBaseGameObject* ship, TurretClass* turret, TBaseGameObject* object) const;
  // The handle of the turret unit last asked to aim (0: none).
  uint32_t aimingTurret_ = 0;
};

class TGameObjectTurretEffect : public TGameObjectGunEffect {
  VL_GAME_CLASS(TGameObjectTurretEffect)
 public:
  TGameObjectTurretEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectTurretEffect(TBlank b);

  // The AI model starts; "maxRange" takes the item's "range".
  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
  // Only the enabled mark: the AI model decides when to fire.
  void onEnableFunc(TEngineObject*, TEngineObject*) override { enabled = 1; }
  void onDisableFunc(TEngineObject*, TEngineObject*) override { enabled = 0; }

  TGameObjectTurretAIModel* ai = nullptr;
  TGameObjectSubParam* maxRange = nullptr;

 private:
  void MakeChildren();
};

void RegisterTurretClasses();
