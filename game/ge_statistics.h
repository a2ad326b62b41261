// The player's combat statistics: counters of shots, hits on enemies and
// friends and destroyed enemies, also by name. Ordinary tree nodes, so the
// scripts read them and the player's save keeps them. Also the load
// statistics: live counts of AI models, game objects, bullets, rockets and
// tasks, kept outside the tree for diagnostics.
#pragma once
#include <cstdint>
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

// ---- load statistics ----

// A node of the load statistics: it works out its final values on request.
class TLoggedObject : public TBaseGameObjectList {
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  virtual void ComputeFinal() = 0;
};

// The changes of a counter over periods of a fixed length.
class TStatisticsTimer : public TLoggedObject {
 public:
  TStatisticsTimer(const std::string& name, TBaseGameObject* parent, float periodMs);
  const char* ClassName() const override { return "TStatisticsTimer"; }
  void ComputeFinal() override {}

  void CountChange() { ++current_; }
  // Each full period stores its changes and adds them to the sum.
  void Tick(float dtMs) override;
  // The mean number of changes of the full periods; 0 before the first ends.
  float MeanChanges() const { return periods_ ? static_cast<float>(sumOfChanges_) / periods_ : 0.0f; }
  int32_t LastPeriodChanges() const { return lastPeriodChanges_; }
  int32_t Periods() const { return periods_; }

 private:
  int32_t lastPeriodChanges_ = 0;
  float elapsedMs_ = 0, periodMs_;
  int32_t current_ = 0;
  int64_t sumOfChanges_ = 0;
  int32_t periods_ = 0;
};

// A live count with the history its load is weighed from.
class TStatisticCounter : public TLoggedObject {
 public:
  TStatisticCounter(const std::string& name, TBaseGameObject* parent, float rateWeight, float meanWeight);
  const char* ClassName() const override { return "TStatisticCounter"; }
  // Works out the mean value and the load.
  void ComputeFinal() override;

  void Increment() {
    ++increments_;
    SetValue(value_ + 1);
  }
  void Decrement() {
    ++decrements_;
    SetValue(value_ - 1);
  }
  int32_t Value() const { return value_; }
  int32_t Highest() const { return highest_; }
  int32_t Changes() const { return changes_; }
  int32_t Mean() const { return mean_; }
  float Load() const { return load_; }
  TStatisticsTimer* changes1s = nullptr;
  TStatisticsTimer* changes10s = nullptr;

 private:
  void SetValue(int32_t v);

  int32_t value_ = 0;
  int32_t changes_ = 0, increments_ = 0, decrements_ = 0;
  int64_t sum_ = 0;
  int32_t highest_ = 0, mean_ = 0;
  float rateWeight_, meanWeight_;
  float load_ = 0;
};

// The one "statistics" object: its list "counters" holds the five counts.
class TStatictics : public TLoggedObject {
 public:
  TStatictics();
  const char* ClassName() const override { return "TStatictics"; }
  // Every counter's load, added up (run once at shutdown); nothing is written.
  void ComputeFinal() override;
  float TotalLoad() const { return total_; }

  TStatisticCounter* gameAiCounter = nullptr;
  TStatisticCounter* gameSpaceObjCounter = nullptr;
  TStatisticCounter* gameBulletCounter = nullptr;
  TStatisticCounter* gameRocketCounter = nullptr;
  TStatisticCounter* gameTaskCounter = nullptr;

 private:
  float total_ = 0;
};
// Made on first use and kept for the whole run.
TStatictics& Statistics();
