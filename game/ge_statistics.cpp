/*
 * Keeps two separate sets of counts. The combat counters are integer children of a tree list,
 * raised one at a time by the count methods, with a sublist holding one entry for each name of a
 * destroyed enemy. The load counters pass each change through SetValue, which feeds two timers and
 * the running sums. Ticks close the timers' periods, and ComputeFinal turns the sums into weighted
 * loads that the single statistics object adds up.
 */
#include "game/ge_statistics.h"

#include <cmath>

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
  // No pointers are kept to these six, as the count methods don't raise them; they are reached by
  // name.
  for (const char* n : kScriptCounters) Part(new TGameObjectIntParam(n, this));
  shotCounter = Part(new TGameObjectIntParam("shotCounter", this));
  damageEnemyCounter = Part(new TGameObjectIntParam("damageEnemyCounter", this));
  damageFriendCounter = Part(new TGameObjectIntParam("damageFriendCounter", this));
  destroyedEnemyCounter = Part(new TGameObjectIntParam("destroyedEnemyCounter", this));
  destroyedEnemyes = Part(new TBaseGameObjectList("destroyedEnemyes", this));
}

void TGameStatistics::countDestroyed(const std::string& name) {
  // The search has no break, so among entries of the same name the last one found is raised.
  TGameStastisticEnemyCounter* entry = nullptr;
  if (destroyedEnemyes->Children())
    for (TBaseGameObject* c : *destroyedEnemyes->Children())
      if (auto* e = dynamic_cast<TGameStastisticEnemyCounter*>(c); e && e->enemyName->Value() == name) entry = e;
  if (!entry) {
    entry = new TGameStastisticEnemyCounter("c_", destroyedEnemyes);
    // New entries all start as "c_" and need different node names. The enemy's name is kept in the
    // child enemyName, which is what the search compares.
    entry->MakeUniqueName();
    entry->enemyName->setValue(name);
  }
  // Runs for a new entry too, so the first kill is counted as well.
  Raise(entry->counter);
}

void RegisterStatisticsClasses() {
  RegisterGameClass<TGameStatistics>("TGameStatistics");
  RegisterGameClass<TGameStastisticEnemyCounter>("TGameStastisticEnemyCounter");
}

// ---- load statistics ----

TStatisticsTimer::TStatisticsTimer(const std::string& name, TBaseGameObject* parent, float periodMs)
    : TLoggedObject(name, parent), periodMs_(periodMs) {}

// With a period of 1000 ms and ticks of 400 ms the elapsed time goes 400, 800, 1200, and the third
// tick closes the period. Counting then begins again from 0, and one long tick closes just one
// period.
void TStatisticsTimer::Tick(float dtMs) {
  elapsedMs_ += dtMs;
  if (elapsedMs_ < periodMs_) return;
  lastPeriodChanges_ = current_;
  sumOfChanges_ += current_;
  ++periods_;
  current_ = 0;
  elapsedMs_ = 0;
}

TStatisticCounter::TStatisticCounter(const std::string& name, TBaseGameObject* parent, float rateWeight,
                                     float meanWeight)
    : TLoggedObject(name, parent), rateWeight_(rateWeight), meanWeight_(meanWeight) {
  auto* timers = Part(new TBaseGameObjectList("timers", this));
  changes1s = new TStatisticsTimer("changes1s", timers, 1000);
  changes10s = new TStatisticsTimer("changes10s", timers, 10000);
}

// The sum takes the value after each change, so the mean is taken over changes and not over time.
// Values 1, 2, 1 give a sum of 4 over 3 changes, a mean of 1 and a highest value of 2.
void TStatisticCounter::SetValue(int32_t v) {
  value_ = v;
  changes1s->CountChange();
  changes10s->CountChange();
  ++changes_;
  sum_ += v;
  if (v > highest_) highest_ = v;
}

void TStatisticCounter::ComputeFinal() {
  // A counter that never changed has a mean of 0; a timer without a full
  // period adds no rate.
  mean_ = changes_ ? static_cast<int32_t>(std::lround(static_cast<double>(sum_) / changes_)) : 0;
  // An object that comes and goes makes two changes, hence the half. With weights 150 and 700, 4
  // changes a period and a mean of 10 the load is 4 / 2 * 150 + 10 * 700 = 7300. The 10 s timer
  // has no part in it.
  load_ = changes1s->MeanChanges() / 2 * rateWeight_ + mean_ * meanWeight_;
}

TStatictics::TStatictics() : TLoggedObject("statistics", nullptr) {
  auto* counters = Part(new TBaseGameObjectList("counters", this));
  // The first weight is for the rate of change, the second for the mean count; a weight of 0
  // leaves that part out.
  gameAiCounter = new TStatisticCounter("gameAiCounter", counters, 150, 700);
  gameSpaceObjCounter = new TStatisticCounter("gameSpaceObjCounter", counters, 0, 100);
  gameBulletCounter = new TStatisticCounter("gameBulletCounter", counters, 100, 0);
  gameRocketCounter = new TStatisticCounter("gameRocketCounter", counters, 1000, 500);
  gameTaskCounter = new TStatisticCounter("gameTaskCounter", counters, 5, 0);
}

void TStatictics::ComputeFinal() {
  // Starts over, so a second call doesn't add the loads twice. A new counter has to be named in
  // the loop below to be part of the total.
  total_ = 0;
  for (TStatisticCounter* c :
       {gameAiCounter, gameSpaceObjCounter, gameBulletCounter, gameRocketCounter, gameTaskCounter}) {
    c->ComputeFinal();
    total_ += c->Load();
  }
}

TStatictics& Statistics() {
  // Held by pointer and never deleted, so no static destructor can end it at exit while other
  // objects still count.
  static TStatictics* s = new TStatictics();
  return *s;
}
