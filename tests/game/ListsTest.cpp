// The game lists' ticks: firing order, one-shot removal, deferred frees,
// packing and the growth of the tick order.
#include "GameTestSupport.h"

namespace {

using gametest::GameTree;

TEST(TickedOrder, KeepsFirstPositionsCompactsStablyAndGrowsAtItsLastEntry) {
  TTickedOrder order;
  for (int k : {4, 2, 4, 7}) order.Add(k);
  EXPECT_EQ(order.high, 2);
  order.items[1] = -1;
  order.Compact();
  EXPECT_EQ(order.high, 1);
  EXPECT_EQ(order.items[0], 4);
  EXPECT_EQ(order.items[1], 7);
  EXPECT_EQ(order.items[2], -1);

  TTickedOrder big;
  for (int k = 0; k < 9999; ++k) big.Add(k);
  EXPECT_EQ(big.items.size(), 10000u);
  big.Add(9999);  // the 10000th distinct slot takes the last entry
  EXPECT_EQ(big.items.size(), 10500u);
  EXPECT_EQ(big.high, 9999);
}

TEST_F(GameTree, AOneShotEventLeavesTheOrderAtTheNextTick) {
  auto* created = static_cast<tTickedObjects*>(GameGlobals().created);
  // The player's own creation event, made with the lists, leaves first.
  Tick(16);
  Tick(16);
  auto* owner = new TGameEventList("events", new TBaseGameObjectList("ship", obj));
  int fired = 0;
  auto* c = new TonCreated("onCreated", owner);
  c->SetCallback([&](TEngineObject*, TEngineObject*) { ++fired; });
  EXPECT_EQ(created->getOrderHigh(), 0);
  Tick(16);
  EXPECT_EQ(fired, 1);
  Tick(16);
  EXPECT_EQ(created->getOrderHigh(), -1);
  EXPECT_EQ(fired, 1);
}

// Destroys another node when it hears that its watched node is freed.
class Chain : public TEngineObject {
 public:
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && next) std::exchange(next, nullptr)->Destroy();
    TEngineObject::Message(sender, code, param);
  }
  TBaseGameObject* next = nullptr;
};

TEST_F(GameTree, NodesDeletedDuringATickAreFreedAtItsEndOrDuringTheDeletedWalkOneTickLater) {
  auto* ship = new TBaseGameObjectList("ship", obj);
  auto* events = new TGameEventList("events", ship);
  auto* victim = new TBaseGameObject("victim", obj);
  auto* later = new TBaseGameObject("later", obj);
  auto* killer = new TonTick("onTick", events);
  killer->SetCallback([&](TEngineObject*, TEngineObject*) {
    if (obj->Find("victim")) victim->Destroy();
  });
  killer->Activate();
  auto* chain = new Chain;
  chain->next = later;
  victim->AddMutualSubscriber(chain);
  Tick(16);
  // The victim went in this tick; the node it pulled along waits in "deleted".
  auto* deleted = GameGlobals().deleted;
  ASSERT_EQ(deleted->Children()->size(), 1u);
  EXPECT_EQ((*deleted->Children())[0], later);
  Tick(16);
  EXPECT_TRUE(deleted->Children()->empty());
  chain->Free();
}

TEST_F(GameTree, PackedListCompactsItsNodesChildListsThenEmptiesItself) {
  auto* list = new TBaseGameObjectList("l", obj);
  new TBaseGameObject("a", list);
  auto* b = new TBaseGameObject("b", list);
  auto* c = new TBaseGameObject("c", list);
  b->Destroy();
  list->SetParent(GameGlobals().packed);
  Tick(16);
  ASSERT_EQ(list->Children()->size(), 2u);
  EXPECT_EQ(c->IndexInParent(), 1);
  EXPECT_EQ(GameGlobals().packed->Children()->size(), 0u);
  EXPECT_EQ(list->Parent(), GameGlobals().packed);
  list->SetParent(obj);  // out again; its old slot is gone, nothing else is touched
  EXPECT_EQ(obj->Find("l"), list);
}

TEST_F(GameTree, EventManagerPacksItsChildLists) {
  auto* m = new TGameEventManager("m", obj);
  auto* a = new TBaseGameObjectList("a", m);
  new TBaseGameObject("x", a);
  (new TBaseGameObject("y", a))->Destroy();
  new TBaseGameObject("z", a);
  m->Tick(16);
  EXPECT_EQ(a->Children()->size(), 2u);
}

}  // namespace
