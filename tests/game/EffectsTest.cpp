// Object effects: their events, destruction always disabling, pooled reuse,
// paused ticks, and the timed effect firing its linked event.
#include "GameTestSupport.h"
#include "game/ge_effects.h"

namespace {

using gametest::PooledGameTree;

class Effects : public PooledGameTree {
 protected:
  // An engine event under "obj" that counts its firings.
  TGameEvent* CountingEvent(const char* name) {
    auto* e = new TGameEvent(name, obj);
    e->SetCallback([this](TEngineObject*, TEngineObject*) { ++linkedFired; });
    return e;
  }
  int linkedFired = 0;
};

TEST_F(Effects, ChildrenInOrderAndDestroyAlwaysRunsTheDisableCallback) {
  auto* fx = new TGameObjectEffect("fx", obj);
  std::vector<std::string> names;
  for (TBaseGameObject* c : *fx->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"events", "initiator", "initiatorLink"}));
  names.clear();
  for (TBaseGameObject* c : *fx->events->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"onEnable", "onDisable", "onTick", "onCreated"}));
  fx->onEnable->Event();
  EXPECT_EQ(fx->enabled, 1);
  fx->onDisable->Event();
  EXPECT_EQ(fx->enabled, 0);
  // Already disabled: Destroy still fires "onDisable".
  fx->onDisable->fired = false;
  fx->Destroy();
  EXPECT_TRUE(fx->onDisable->fired);
  EXPECT_TRUE(fx->IsDeleted());
}

// Ticks of 30 ms after the creation tick; the creation tick itself already
// counts, because "created" runs before "ticked" in a frame.
TEST_F(Effects, TheTimedEffectFiresItsLinkedEventOnceWhenTheTimeIsUp) {
  struct Case {
    float timeMax;
    int ticksBeforeFiring;  // ticks that do not fire yet
  } cases[] = {{0.0f, 0}, {0.05f, 1}, {0.1f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMax);
    linkedFired = 0;
    TGameEvent* linked = CountingEvent("linked");
    auto* timer = new TGameTimeEffect("timer", obj);
    timer->timeMax->setValue(c.timeMax);
    timer->funcLink->setValue(linked);
    for (int i = 0; i < c.ticksBeforeFiring; ++i) Tick(30);
    EXPECT_EQ(linkedFired, 0);
    EXPECT_FALSE(timer->IsDeleted());
    Tick(30);
    EXPECT_EQ(linkedFired, 1);
    EXPECT_EQ(obj->Find("timer"), nullptr);  // deleted in the same tick
    Tick(30);
    EXPECT_EQ(linkedFired, 1);
    linked->Destroy();
    Tick(0);
  }
}

TEST_F(Effects, PausedTicksDoNotAdvanceATimerAndResumeRestartsThem) {
  auto* effects = new TGameObjectEffectList("effects", obj);
  auto* timer = new TGameTimeEffect("timer", effects);
  timer->timeMax->setValue(10.0f);
  Tick(100);
  EXPECT_FLOAT_EQ(timer->timeCur->Value(), 0.1f);
  effects->PauseTicks();
  Tick(100);
  Tick(100);
  EXPECT_FLOAT_EQ(timer->timeCur->Value(), 0.1f);
  effects->ResumeTicks();
  Tick(100);
  EXPECT_FLOAT_EQ(timer->timeCur->Value(), 0.2f);
  // A frame the game does not tick ("ticked" skipped while paused) adds nothing.
  GameGlobals().created->Tick(100);
  GameGlobals().deleted->Tick(100);
  EXPECT_FLOAT_EQ(timer->timeCur->Value(), 0.2f);
}

TEST_F(Effects, APooledEffectKeepsItsEventsAndIsCreatedOnlyOnceWhenThePoolMakesIt) {
  Lua("engine_AddCashedVar('obj', 'fx', 'TGameTimeEffect')");
  auto* fx = dynamic_cast<TGameTimeEffect*>(obj->Find("fx"));
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->PoolSlot(), nullptr);
  TGameEvent* onTickBefore = fx->onTick;
  fx->timeMax->setValue(100.0f);
  fx->initiator->setValue("gun");
  Tick(30);
  EXPECT_EQ(fx->enabled, 1);  // created -> enabled
  Lua("engine_DelVar('obj.fx')");
  EXPECT_EQ(fx->enabled, 0);
  Tick(30);  // back to its pool
  Lua("engine_AddCashedVar('obj', 'fx2', 'TGameTimeEffect')");
  auto* again = dynamic_cast<TGameTimeEffect*>(obj->Find("fx2"));
  ASSERT_EQ(again, fx);
  EXPECT_EQ(again->onTick, onTickBefore);
  EXPECT_EQ(again->initiator->Value(), "");
  EXPECT_FALSE(again->onCreated->IsActive());
  Tick(30);
  EXPECT_EQ(again->enabled, 0);  // no second creation callback
}

}  // namespace
