#include "game/ge_statistics.h"

TGameStastisticEnemyCounter::TGameStastisticEnemyCounter(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameStastisticEnemyCounter::TGameStastisticEnemyCounter(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameStastisticEnemyCounter::MakeChildren() {
  enemyName = Part(new TGameObjectStringParam("name", this));
  counter = Part(new TGameObjectIntParam("counter", this));
}

TGameStatistics::TGameStatistics(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameStatistics::TGameStatistics(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameStatistics::MakeChildren() {
  primaryShotCounter = Part(new TGameObjectIntParam("primaryShotCounter", this));
  secondaryShotCounter = Part(new TGameObjectIntParam("secondaryShotCounter", this));
  static const char* const kScriptCounters[] = {
      "primaryDamageCounter",        "secondaryDamageCounter",      "primaryDamageEnemyCounter",
      "primaryDamageFriendCounter", "secondaryDamageEnemyCounter", "secondaryDamageFriendCounter"};
  for (const char* n : kScriptCounters) Part(new TGameObjectIntParam(n, this));
  shotCounter = Part(new TGameObjectIntParam("shotCounter", this));
  damageEnemyCounter = Part(new TGameObjectIntParam("damageEnemyCounter", this));
  damageFriendCounter = Part(new TGameObjectIntParam("damageFriendCounter", this));
  destroyedEnemyCounter = Part(new TGameObjectIntParam("destroyedEnemyCounter", this));
  destroyedEnemyes = Part(new TBaseGameObjectList("destroyedEnemyes", this));
}

void TGameStatistics::countDestroyed(const std::string& name) {
  TGameStastisticEnemyCounter* entry = nullptr;
  if (destroyedEnemyes->Children())
    for (TBaseGameObject* c : *destroyedEnemyes->Children())
      if (auto* e = dynamic_cast<TGameStastisticEnemyCounter*>(c); e && e->enemyName->Value() == name) entry = e;
  if (!entry) {
    entry = new TGameStastisticEnemyCounter("c_", destroyedEnemyes);
    entry->MakeUniqueName();
    entry->enemyName->setValue(name);
  }
  Raise(entry->counter);
}

void RegisterStatisticsClasses() {
  RegisterGameClass<TGameStatistics>("TGameStatistics");
  RegisterGameClass<TGameStastisticEnemyCounter>("TGameStastisticEnemyCounter");
}
