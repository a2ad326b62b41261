// The player's combat statistics: counters in order, counted by the engine,
// destroyed enemies counted by name.
#include "GameTestSupport.h"
#include "core/Handles.h"
#include "game/ge_gameobject.h"
#include "game/ge_statistics.h"

namespace {

using gametest::GameTree;

// The children are compared as one ordered list, so a counter that is added, renamed or moved
// breaks the test even when every count is still right.
TEST_F(GameTree, StatisticsHoldTheTwelveCountersInOrderThenTheListOfNames) {
  Lua("engine_AddVar('obj', 'statistics', 'TGameStatistics')");
  // The script made the object, so it is fetched from the tree. Find gives the base type, and the
  // cast yields null if the script made another class, which the assert catches before s is used.
  auto* s = dynamic_cast<TGameStatistics*>(obj->Find("statistics"));
  ASSERT_NE(s, nullptr);
  std::vector<std::string> names;
  for (TBaseGameObject* c : *s->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "primaryShotCounter", "secondaryShotCounter", "primaryDamageCounter",
                       "secondaryDamageCounter", "primaryDamageEnemyCounter", "primaryDamageFriendCounter",
                       "secondaryDamageEnemyCounter", "secondaryDamageFriendCounter", "shotCounter",
                       "damageEnemyCounter", "damageFriendCounter", "destroyedEnemyCounter", "destroyedEnemyes"}));
  // The flag picks the side: true raises primaryShotCounter and false secondaryShotCounter, while
  // both raise shotCounter. The two calls therefore leave 1, 1 and a total of 2.
  s->countShot(true);
  s->countShot(false);
  s->countEnemyHit();
  s->countFriendHit();
  s->countEnemyDestroyed();
  // Reading through the script path also checks that the engine's counts are visible to scripts
  // under these names, as text.
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.shotCounter')"), "2");
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.damageEnemyCounter')"), "1");
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.damageFriendCounter')"), "1");
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.destroyedEnemyCounter')"), "1");
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.primaryShotCounter')"), "1");
  EXPECT_EQ(Eval("engine_GetVar('obj.statistics.secondaryShotCounter')"), "1");
}

TEST_F(GameTree, DestroyedEnemiesOfOneNameShareOneEntry) {
  auto* s = new TGameStatistics("statistics", obj);
  s->countDestroyed("pirate");
  ASSERT_EQ(s->destroyedEnemyes->ChildCount(), 1);
  auto* entry = dynamic_cast<TGameStastisticEnemyCounter*>((*s->destroyedEnemyes->Children())[0]);
  // An entry is named after its own handle and not after the enemy, so the enemy's name has to be
  // looked for in enemyName.
  EXPECT_EQ(entry->Name(), "c_" + HandleToText(HandleRegistry().HandleOf(entry)));
  EXPECT_EQ(entry->enemyName->Value(), "pirate");
  EXPECT_EQ(entry->counter->Value(), 1);
  // The second pirate raises the entry that is already there from 1 to 2, and the trader gets an
  // entry of its own: two children for three kills.
  s->countDestroyed("pirate");
  s->countDestroyed("trader");
  EXPECT_EQ(s->destroyedEnemyes->ChildCount(), 2);
  EXPECT_EQ(entry->counter->Value(), 2);
}

}  // namespace

// The load statistics: live counts with their history and weighed load.
TEST(LoadStatistics, TheStatisticsObjectHoldsItsFiveCountersOutsideTheTree) {
  // This object is shared by the whole program and has no parent, so a test must not free it or
  // expect its counts to start at zero.
  TStatictics& s = Statistics();
  EXPECT_EQ(s.Name(), "statistics");
  EXPECT_EQ(s.Parent(), nullptr);
  TBaseGameObject* counters = s.Find("counters");
  ASSERT_NE(counters, nullptr);
  std::vector<std::string> names;
  for (TBaseGameObject* c : *counters->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"gameAiCounter", "gameSpaceObjCounter", "gameBulletCounter",
                                             "gameRocketCounter", "gameTaskCounter"}));
  TBaseGameObject* timers = s.gameRocketCounter->Find("timers");
  ASSERT_NE(timers, nullptr);
  // The timer reached through the tree and the one in the field must be the same object, or ticks
  // and counted changes would go to different timers.
  EXPECT_EQ(timers->Find("changes1s"), s.gameRocketCounter->changes1s);
  EXPECT_EQ(timers->Find("changes10s"), s.gameRocketCounter->changes10s);
}

TEST(LoadStatistics, ACounterKeepsItsHighestAndWeighsItsMeanAndItsChangesPerSecond) {
  // The ups run before the downs. tickMs is the time given to the one-second timer, and load is
  // the sum of the weighed mean and the weighed change rate.
  struct Case {
    const char* what;
    int ups, downs;
    float tickMs;
    int value, highest, mean;
    float load;
  } cases[] = {
      // No change: nothing to weigh.
      {"untouched", 0, 0, 0, 0, 0, 0, 0},
      // Values 1 2 3 2: mean 2; no full second yet, so no rate.
      {"up and down", 3, 1, 500, 2, 3, 2, 2 * 500},
      // The same with a full second of 4 changes: 4 / 2 x 1000 more.
      {"a second of changes", 3, 1, 1000, 2, 3, 2, 2 * 500 + 4.0f / 2 * 1000},
      // Values 1 0 -1: mean 0, highest 1.
      {"below zero", 1, 2, 1000, -1, 1, 0, 3.0f / 2 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 1000 weighs the changes per second and the 500 the mean value. In the third case that
    // gives 2 x 500 + 2 x 1000 = 3000.
    auto* counter = new TStatisticCounter("gameRocketCounter", nullptr, 1000, 500);
    for (int i = 0; i < c.ups; ++i) counter->Increment();
    for (int i = 0; i < c.downs; ++i) counter->Decrement();
    // The tick must come after the changes and before ComputeFinal. With 500 ms no period closes,
    // so the second case has no rate in its load.
    counter->changes1s->Tick(c.tickMs);
    counter->ComputeFinal();
    EXPECT_EQ(counter->Value(), c.value);
    EXPECT_EQ(counter->Highest(), c.highest);
    // Ups and downs both count as changes, so the total never falls: 3 up and 1 down are 4 changes
    // although the value is 2.
    EXPECT_EQ(counter->Changes(), c.ups + c.downs);
    EXPECT_EQ(counter->Mean(), c.mean);
    EXPECT_FLOAT_EQ(counter->Load(), c.load);
    // The counter was made without a parent, so no tree frees it and the test has to.
    counter->FreeSubtree();
  }
}

TEST(LoadStatistics, ATimerStoresTheChangesOfEachFullPeriodAndStartsAgain) {
  auto* timer = new TStatisticsTimer("changes1s", nullptr, 1000);
  for (int i = 0; i < 3; ++i) timer->CountChange();
  timer->Tick(600);
  EXPECT_EQ(timer->Periods(), 0);
  // 600 + 400 reaches the period of 1000 exactly, and that is enough to close it.
  timer->Tick(400);
  EXPECT_EQ(timer->Periods(), 1);
  EXPECT_EQ(timer->LastPeriodChanges(), 3);
  timer->CountChange();
  timer->Tick(1000);
  // The last period shows 1 and not 4, because the count starts again from zero when a period
  // closes.
  EXPECT_EQ(timer->LastPeriodChanges(), 1);
  // Two periods with 3 and 1 changes: (3 + 1) / 2 = 2.
  EXPECT_FLOAT_EQ(timer->MeanChanges(), 2.0f);
  timer->FreeSubtree();
}

TEST_F(GameTree, GameObjectsAreCountedWhileTheyLive) {
  TStatisticCounter* live = Statistics().gameSpaceObjCounter;
  // The counter is shared and other objects may be alive already, so the test compares with the
  // value before and not with fixed numbers.
  const int32_t before = live->Value();
  auto* a = new TGameObject("a", obj);
  new TGameObject("b", obj);
  EXPECT_EQ(live->Value(), before + 2);
  a->Destroy();
  a->Destroy();  // once only
  EXPECT_EQ(live->Value(), before + 1);
}
