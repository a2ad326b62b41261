// The player's combat statistics: counters in order, counted by the engine,
// destroyed enemies counted by name.
#include "GameTestSupport.h"
#include "core/Handles.h"
#include "game/ge_statistics.h"

namespace {

using gametest::GameTree;

TEST_F(GameTree, StatisticsHoldTheTwelveCountersInOrderThenTheListOfNames) {
  Lua("engine_AddVar('obj', 'statistics', 'TGameStatistics')");
  auto* s = dynamic_cast<TGameStatistics*>(obj->Find("statistics"));
  ASSERT_NE(s, nullptr);
  std::vector<std::string> names;
  for (TBaseGameObject* c : *s->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "primaryShotCounter", "secondaryShotCounter", "primaryDamageCounter",
                       "secondaryDamageCounter", "primaryDamageEnemyCounter", "primaryDamageFriendCounter",
                       "secondaryDamageEnemyCounter", "secondaryDamageFriendCounter", "shotCounter",
                       "damageEnemyCounter", "damageFriendCounter", "destroyedEnemyCounter", "destroyedEnemyes"}));
  s->countShot(true);
  s->countShot(false);
  s->countEnemyHit();
  s->countFriendHit();
  s->countEnemyDestroyed();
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
  EXPECT_EQ(entry->Name(), "c_" + HandleToText(HandleRegistry().HandleOf(entry)));
  EXPECT_EQ(entry->enemyName->Value(), "pirate");
  EXPECT_EQ(entry->counter->Value(), 1);
  s->countDestroyed("pirate");
  s->countDestroyed("trader");
  EXPECT_EQ(s->destroyedEnemyes->ChildCount(), 2);
  EXPECT_EQ(entry->counter->Value(), 2);
}

}  // namespace
