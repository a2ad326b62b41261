// Object pools: growth, hand-out and return, names, and the object handed
// out again as its constructor made it.
#include <map>

#include "GameTestSupport.h"
#include "game/ge_gameobject.h"
#include "game/ge_params.h"
#include "game/ge_pools.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"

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

// A pooled class whose constructor gives each kind of value part a value of
// its own and starts its tick event.
class TPoolProbe : public TBaseGameObjectList {
  VL_GAME_CLASS(TPoolProbe)
 public:
  TPoolProbe(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) { MakeParts(); }
  explicit TPoolProbe(TBlank b) : TBaseGameObjectList(b) { MakeParts(); }
  TGameObjectSubParam* number = nullptr;
  TGameObjectIntParam* count = nullptr;
  TGameObjectStringParam* text = nullptr;
  TGameObjectParam* gauge = nullptr;
  TGameObjectLinkParam* link = nullptr;
  TGameObjectMethodParam* method = nullptr;
  TonTick* onTick = nullptr;
  int calls = 0;

 private:
  void MakeParts() {
    number = Part(new TGameObjectSubParam("number", this));
    number->setValue(2.5f);
    count = Part(new TGameObjectIntParam("count", this));
    count->setValue(7);
    text = Part(new TGameObjectStringParam("text", this));
    text->setValue("first");
    gauge = Part(new TGameObjectParam("gauge", this));
    gauge->max->setValue(100);
    gauge->cur->setValue(100);
    link = Part(new TGameObjectLinkParam("link", this));
    link->linkTable = GameGlobals().obj;
    method = Part(new TGameObjectMethodParam("method", this));
    method->setValue([this] { ++calls; });
    onTick = Part(new TonTick("onTick", this));
    onTick->SetCallback([](TEngineObject*, TEngineObject*) {});
    onTick->Activate();
  }
};

// Every value part of an object taken from its pool again holds what the
// constructor gave it, whatever its last use left; its tick event waits for
// its owner to start it, as the events of a destroyed object do.
TEST_F(GameTree, AnObjectTakenFromItsPoolAgainIsAsItsConstructorMadeIt) {
  RegisterGameClass<TPoolProbe>("TPoolProbe");
  TObjManagersManager pools;
  TDynamicObjManager* pool = pools.getManager(*FindGameClass("TPoolProbe"), 4);
  auto* probe = static_cast<TPoolProbe*>(pool->getObject());
  probe->InitFromPool("probe", obj);
  for (int use = 0; use < 2; ++use) {
    SCOPED_TRACE(use);
    EXPECT_EQ(probe->number->Value(), 2.5f);
    EXPECT_EQ(probe->count->Value(), 7);
    EXPECT_EQ(probe->text->Value(), "first");
    EXPECT_EQ(probe->gauge->max->Value(), 100.0f);
    // The gauge's bound stands where its maximum put it.
    probe->gauge->cur->setValue(150);
    EXPECT_EQ(probe->gauge->cur->Value(), 100.0f);
    EXPECT_EQ(probe->link->linkTable, obj);
    probe->link->stringUpdate("probe");
    EXPECT_EQ(probe->link->getValue(), static_cast<TEngineObject*>(probe));
    Lua("engine_Execute('obj.probe.method')");
    EXPECT_EQ(probe->calls, use + 1);
    EXPECT_FALSE(probe->onTick->IsActive());
    probe->onTick->Activate();
    EXPECT_TRUE(probe->onTick->IsActive());
    // The use changes every value.
    probe->number->setValue(-1);
    probe->count->setValue(-1);
    probe->text->setValue("used");
    probe->gauge->max->setValue(5);
    probe->link->linkTable = nullptr;
    probe->method->setValue(nullptr);
    probe->Destroy();
    Tick(16);
    EXPECT_EQ(pool->getObject(), probe);
    probe->InitFromPool("probe", obj);
  }
  probe->Destroy();
  Tick(16);
}

// The standard pools' classes give their values back as their constructors
// made them: a wait's time (its own for a flight to a point), a point, a
// damage effect's numbers and texts.
TEST_F(GameTree, TheStandardPooledClassesComeBackWithTheirFirstValues) {
  TObjManagersManager pools;
  pools.createStandartManagers();
  const struct {
    const char* cls;
    const char* value;
    const char* spoilt;
    float first;  // for a number
  } cases[] = {
      {"TTaskwait", "time", "9", 0.3f},          {"TTaskstepToPoint", "time", "9", 0.2f},
      {"TTaskstepToPoint", "x", "9", 0},         {"TDamageEffect", "splash", "9", 0},
      {"TDamageEffect", "initiator", "ship", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.value);
    const TGameClass& cls = *FindGameClass(c.cls);
    TBaseGameObject* made = cls.create("made", obj);
    TDynamicObjManager* pool = pools.getManager(cls);
    TBaseGameObject* node = pool->getObject();
    node->InitFromPool("node", obj);
    node->Find(c.value)->stringUpdate(c.spoilt);
    node->Destroy();
    Tick(16);
    ASSERT_EQ(pool->getObject(), node);
    node->InitFromPool("node", obj);
    EXPECT_EQ(node->Find(c.value)->stringValue(), made->Find(c.value)->stringValue());
    if (dynamic_cast<TGameObjectSubParam*>(node->Find(c.value))) {
      EXPECT_FLOAT_EQ(node->Find(c.value)->singleValue(), c.first);
    }
    node->Destroy();
    made->Destroy();
    Tick(16);
  }
}

// A class whose constructor makes children that are no parts (a game
// object's value set and AI model) loses them with its Destroy: its pool
// hands out a new object each time, whole and counted as one its
// constructor makes.
TEST_F(GameTree, APoolHandsOutANewObjectOfAClassWhoseChildrenLeaveWithIt) {
  TObjManagersManager pools;
  TDynamicObjManager* pool = pools.getManager(*FindGameClass("TGameObject"), 4);
  const int32_t live = Statistics().gameSpaceObjCounter->Value();
  for (int use = 0; use < 2; ++use) {
    SCOPED_TRACE(use);
    auto* ship = static_cast<TGameObject*>(pool->getObject());
    ship->InitFromPool("ship", obj);
    EXPECT_EQ(Statistics().gameSpaceObjCounter->Value(), live + 1);
    ASSERT_NE(ship->Find("param"), nullptr);
    EXPECT_EQ(ship->Find("param"), static_cast<TBaseGameObject*>(ship->param));
    ASSERT_NE(ship->Find("ai"), nullptr);
    Lua("engine_SetVar('obj.ship.param.shield.max', '50') engine_SetVar('obj.ship.param.shield.cur', '80')");
    EXPECT_EQ(Eval("engine_GetVar('obj.ship.param.shield.cur')"), Eval("engine_GetVar('obj.ship.param.shield.max')"));
    ship->Destroy();
    Tick(16);
    EXPECT_EQ(Statistics().gameSpaceObjCounter->Value(), live);
    EXPECT_EQ(pool->GetCount(), 0);
  }
}

}  // namespace
