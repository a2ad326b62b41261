// Object pools: growth, hand-out and return, names.
#include <map>

#include "GameTestSupport.h"
#include "game/ge_params.h"
#include "game/ge_pools.h"

namespace {

using gametest::GameTree;
using gametest::Watcher;

TEST_F(GameTree, APoolGrowsByFiveHundredWhenItsCapacityIsReached) {
  TObjManagersManager pools;
  const TGameClass* cls = FindGameClass("TGameObjectParam");
  TDynamicObjManager* pool = pools.getManager(*cls, 100);
  EXPECT_EQ(pool->GetName(), "TGameObjectParam_m");
  EXPECT_EQ(pool->GetLimit(), 100);
  std::vector<TBaseGameObject*> taken;
  for (int i = 0; i < 99; ++i) taken.push_back(pool->getObject());
  EXPECT_EQ(pool->GetLimit(), 100);
  taken.push_back(pool->getObject());
  EXPECT_EQ(pool->GetLimit(), 600);
  EXPECT_EQ(pool->GetCount(), 100);
  EXPECT_EQ(pools.getManager(*cls), pool);
  EXPECT_EQ(pools.FindManager("TGameObjectParam"), 0);
  EXPECT_EQ(pools.FindManager("TGameEvent"), -1);
}

TEST_F(GameTree, AReturnedObjectIsHandedOutAgainAsTheSameObject) {
  TObjManagersManager pools;
  const TGameClass* cls = FindGameClass("TGameObjectParam");
  TDynamicObjManager* pool = pools.getManager(*cls, 10);
  auto* g = static_cast<TGameObjectParam*>(pool->getObject());
  EXPECT_TRUE(g->IsDeleted());
  g->InitFromPool("shield", obj);
  EXPECT_FALSE(g->IsDeleted());
  EXPECT_EQ(obj->Find("shield"), g);
  g->cur->setValue(5);
  auto* w = new Watcher;
  g->AddMutualSubscriber(w);
  g->Destroy();
  Tick(16);
  EXPECT_EQ(w->codes, (std::vector<int32_t>{EM_SENDER_IS_DELETED, EM_SENDER_IS_NO_LONGER_EXISTS}));
  EXPECT_EQ(pool->GetCount(), 0);
  auto* again = pool->getObject();
  EXPECT_EQ(again, g);
  again->InitFromPool("armor", obj);
  EXPECT_EQ(obj->Find("armor"), g);
  EXPECT_FALSE(g->IsDeleted());
  g->Destroy();
  Tick(16);
  w->Free();
}

TEST_F(GameTree, APoolAskedForOnDemandHoldsThirtyThousandObjects) {
  TObjManagersManager pools;
  TDynamicObjManager* pool = pools.getManager(*FindGameClass("TGameObjectIntParam"));
  EXPECT_EQ(pool->GetName(), "TGameObjectIntParam_m");
  EXPECT_EQ(pool->GetLimit(), 30000);
  auto* a = pools.getObject(*FindGameClass("TGameObjectIntParam"));
  EXPECT_STREQ(a->ClassName(), "TGameObjectIntParam");
  EXPECT_EQ(pool->GetCount(), 1);
  // Its objects are made as they are first taken; one given back is the next one handed out.
  auto* b = pool->getObject();
  auto* c = pool->getObject();
  EXPECT_NE(b, a);
  EXPECT_NE(c, b);
  b->InitFromPool("b", obj);
  b->Destroy();
  Tick(16);
  EXPECT_EQ(pool->GetCount(), 2);
  EXPECT_EQ(pool->getObject(), b);
  auto* d = pool->getObject();
  EXPECT_NE(d, a);
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);
  EXPECT_EQ(pool->GetCount(), 4);
  EXPECT_EQ(pool->GetLimit(), 30000);
}

TEST_F(GameTree, StandardPoolsAreMadeForTheRegisteredClassesInOrder) {
  RegisterGameClass<TBaseGameObject>("TGameObjectRocket");
  RegisterGameClass<TBaseGameObject>("TTasksetAiParam");
  TObjManagersManager pools;
  pools.createStandartManagers();
  // Pools of the program's own registered classes come in between, in table order.
  std::map<std::string, int32_t> at;
  for (int32_t i = 0; i < pools.Count(); ++i) at[pools.Pool(i)->GetName()] = i;
  const std::pair<std::string, int32_t> expected[] = {{"TGameObjectRocket_m", 50},     {"TGameObjectFx_m", 150},
                                                      {"TGameObjectDestroyFx_m", 150}, {"TDamageEffect_m", 150},
                                                      {"TTasksetAiParam_m", 500}};
  for (const auto& [name, limit] : expected) {
    ASSERT_TRUE(at.count(name)) << name;
    EXPECT_EQ(pools.Pool(at[name])->GetLimit(), limit) << name;
  }
  EXPECT_LT(at["TGameObjectRocket_m"], at["TDamageEffect_m"]);
  EXPECT_LT(at["TDamageEffect_m"], at["TTasksetAiParam_m"]);
  // A registered class outside the table gets no standard pool.
  EXPECT_FALSE(at.count("TTaskSetSpeed_m"));
}

}  // namespace
