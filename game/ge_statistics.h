// The player's combat statistics: counters of shots, hits on enemies and
// friends and destroyed enemies, also by name. Ordinary tree nodes, so the
// scripts read them and the player's save keeps them.
#pragma once
#include <string>

#include "game/ge_objects.h"
#include "game/ge_params.h"

// One entry of "destroyedEnemyes": a name and how many of it were destroyed.
class TGameStastisticEnemyCounter : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameStastisticEnemyCounter)
 public:
  TGameStastisticEnemyCounter(const std::string& name, TBaseGameObject* parent);
  explicit TGameStastisticEnemyCounter(TBlank b);
  TGameObjectStringParam* enemyName = nullptr;  // "name"
  TGameObjectIntParam* counter = nullptr;

 private:
  void MakeChildren();
};

class TGameStatistics : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameStatistics)
 public:
  TGameStatistics(const std::string& name, TBaseGameObject* parent);
  explicit TGameStatistics(TBlank b);

  // The engine's counters; the others belong to the scripts.
  // A shot of the player's guns: "shotCounter" and, by the weapon, the
  // primary or the secondary shot counter.
  void countShot(bool primary) {
    Raise(shotCounter);
    Raise(primary ? primaryShotCounter : secondaryShotCounter);
  }
  void countEnemyHit() { Raise(damageEnemyCounter); }
  void countFriendHit() { Raise(damageFriendCounter); }
  void countEnemyDestroyed() { Raise(destroyedEnemyCounter); }
  // Raises the last entry of the name, else makes one ("c_" + its handle).
  void countDestroyed(const std::string& name);

  TGameObjectIntParam* primaryShotCounter = nullptr;
  TGameObjectIntParam* secondaryShotCounter = nullptr;
  TGameObjectIntParam* shotCounter = nullptr;
  TGameObjectIntParam* damageEnemyCounter = nullptr;
  TGameObjectIntParam* damageFriendCounter = nullptr;
  TGameObjectIntParam* destroyedEnemyCounter = nullptr;
  TBaseGameObjectList* destroyedEnemyes = nullptr;

 private:
  static void Raise(TGameObjectIntParam* c) { c->setValue(c->Value() + 1); }
  void MakeChildren();
};

void RegisterStatisticsClasses();
