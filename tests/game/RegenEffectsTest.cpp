// The effects scripts attach to items and objects: the regenerator of a
// repair pack (rates only with charge, undone exactly, the use ended when all
// is restored), the modificator's parameter deltas, and the range effects'
// counts and their one event.
#include "GameTestSupport.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_regen.h"
#include "support/ReportCapture.h"

namespace {

using gametest::GameTree;
using gametest::UnitAt;

// The three numbers of one TGameObjectParam. The same shape carries values to set, values read
// back and the modificator's deltas, and it is filled by brace lists, so the order max, cur, speed
// must stay.
struct Gauge {
  float max, cur, speed;
};

// A ship with four gauges at 100 of 100 and speed 1, and an enabled item with full charge that
// names the ship as its parent. The effects under test hang in the item's effect list and act on
// the ship's gauges, so a test reads its result from the ship.
class ItemEffects : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    ship = new TGameObject("ship", obj);
    ship->onCreated->Deactivate();
    for (const char* g : {"durability", "armor", "shield", "temperature"}) Set(g, {100, 100, 1});
    item = new TGameItem("pack", SystemNode("items"));
    item->onCreated->Deactivate();
    item->mesh->setValue("wingpod");
    item->parentShip->setValue(ship);
    item->charge->max->setValue(100);
    item->charge->cur->setValue(100);
    item->onEnable->Event();  // in an enabled slot: the effects tick
  }
  // The maximum goes in before the current value, because a gauge holds cur to its max. With {500,
  // 200, 0} on a gauge whose max is still 100, writing cur first would leave 100 instead of 200.
  void Set(const char* gauge, Gauge g) {
    TGameObjectParam* p = ship->Gauge(gauge);
    p->max->setValue(g.max);
    p->cur->setValue(g.cur);
    p->speed->setValue(g.speed);
  }
  // Returns a copy of the numbers, so a Gauge kept by a test does not follow later changes of the
  // ship.
  Gauge Get(const char* gauge) const {
    TGameObjectParam* p = ship->Gauge(gauge);
    return {p->max->Value(), p->cur->Value(), p->speed->Value()};
  }
  // Rates come in the order durability, armor, shield, temperature. The last is a decrease: a
  // positive t lowers the temperature's speed. SetUp enabled the item before this effect existed,
  // so the list's ticks are resumed after it is added.
  TRegeneratorEffect* Regenerator(float dp, float ap, float sp, float t) {
    auto* r = new TRegeneratorEffect("regen", item->effects);
    r->DPRegen->setValue(dp);
    r->APRegen->setValue(ap);
    r->SPRegen->setValue(sp);
    r->temperatureDecrease->setValue(t);
    static_cast<TGameObjectEffectList*>(item->effects)->ResumeTicks();
    return r;
  }
  // The order matches the arguments of Regenerator, and the expected lists rely on it. The speeds
  // used are small whole numbers, so comparing the floats exactly is sound.
  std::vector<float> Speeds() const {
    return {Get("durability").speed, Get("armor").speed, Get("shield").speed, Get("temperature").speed};
  }

  TGameObject* ship = nullptr;
  TGameItem* item = nullptr;
};

// Each gauge starts at speed 1, so the charged case gives 1+5=6, 1+2=3, 1+10=11 and 1-4=-3.
// Without charge the effect still counts as enabled, but the speeds stay at 1 and the charge does
// not tick.
TEST_F(ItemEffects, TheRegeneratorAddsItsRatesOnlyWithChargeAndTakesBackExactlyWhatItAdded) {
  const struct {
    const char* what;
    float charge;
    std::vector<float> inUse;
  } cases[] = {
      {"charged", 50, {6, 3, 11, -3}},
      {"empty", 0, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    item->charge->cur->setValue(c.charge);
    TRegeneratorEffect* r = Regenerator(5, 2, 10, 4);
    r->onEnable->Event();
    EXPECT_EQ(r->enabled, 1);
    EXPECT_EQ(Speeds(), c.inUse);
    EXPECT_EQ(item->charge->onTick->IsActive(), c.charge > 0);
    // The script changes a rate during the use: the amount added goes back.
    r->DPRegen->setValue(40);
    // The effect has to subtract the 5 it added, 6-5=1. Subtracting the rate as it now stands
    // would give 6-40=-34.
    r->onDisable->Event();
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_FALSE(item->charge->onTick->IsActive());
    r->onDisable->Event();  // a second disable changes nothing
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
    r->Destroy();
    Tick(0);
  }
}

// A rate above 0 is done when its gauge reaches its goal: the maximum for hull and shield, 0 for
// temperature. One unfinished active rate keeps the use going, and with no active rate there is
// nothing to wait for. The shield stands at 50 of 100 throughout, so it matters just where sp is
// 10.
TEST_F(ItemEffects, TheRegeneratorEndsTheUseWhenEveryActiveRateIsDoneOrTheChargeIsGone) {
  const struct {
    const char* what;
    float dp, sp, t;
    float durability, temperature;
    bool spent, ends;
  } cases[] = {
      {"all rates 0", 0, 0, 0, 50, 50, false, true},
      {"hull full", 10, 0, 0, 100, 50, false, true},
      {"hull not full", 10, 0, 0, 99, 50, false, false},
      {"hull full, shield not", 10, 10, 0, 100, 50, false, false},
      {"cooled to exactly 0, hull full", 10, 0, 5, 100, 0, false, true},
      {"not yet cool", 0, 0, 5, 50, 0.5f, false, false},
      {"charge spent", 10, 0, 0, 50, 50, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set("durability", {100, c.durability, 0});
    Set("shield", {100, 50, 0});
    Set("temperature", {100, c.temperature, 0});
    item->charge->cur->setValue(100);
    item->charge->speed->setValue(-1);
    TRegeneratorEffect* r = Regenerator(c.dp, 0, c.sp, c.t);
    item->onStartUse->Event();
    // Checked before the tick: the use begins even in the cases that end it, so a later 0 comes
    // from the tick and not from a start that was refused.
    ASSERT_EQ(item->used->Value(), 1);
    // Emptied after the start, so the use begins with charge and loses it midway.
    if (c.spent) item->charge->cur->setValue(0);
    // Speeds count per 1000 of tick time, so 30 moves a gauge very little. A hull at 99 with rate
    // 10 could gain 0.3 at most, and a temperature of 0.5 with rate 5 could lose 0.15, so neither
    // reaches its goal here.
    Tick(30);
    EXPECT_EQ(item->used->Value(), c.ends ? 0 : 1);
    // Ends the use in the cases where it goes on, so the next case starts from an unused item.
    item->onEndUse->Event();
    r->Destroy();
    Tick(0);
  }
}

// The effect changes the hull's speed; the gauge's own tick, activated here, does the rise. One
// tick of 1000 gives 200+100=300 and takes the charge from 100 to 90. Two more fill the hull to
// 500, and the remaining ones leave time for the use to end.
TEST_F(ItemEffects, WhileThePackIsUsedTheHullRisesAndTheChargeRunsDown) {
  Set("durability", {500, 200, 0});
  ship->Gauge("durability")->onTick->Activate();
  item->charge->speed->setValue(-10);
  Regenerator(100, 0, 0, 0);
  item->onStartUse->Event();
  Tick(1000);
  EXPECT_FLOAT_EQ(Get("durability").cur, 300);
  EXPECT_FLOAT_EQ(item->charge->cur->Value(), 90);
  for (int i = 0; i < 4; ++i) Tick(1000);
  // Full at 500: the use ends and the rates are gone.
  EXPECT_FLOAT_EQ(Get("durability").cur, 500);
  EXPECT_EQ(item->used->Value(), 0);
  EXPECT_FLOAT_EQ(Get("durability").speed, 0);
}

// The deltas are added to a hull of {100, 50, 1}: {50, 30, 2} gives 150, 80 and 3, and {-20, -20,
// -1} gives 80, 30 and 0.
TEST_F(ItemEffects, TheModificatorAddsItsDeltasWhileEnabledAndTakesThemBack) {
  const struct {
    const char* what;
    Gauge delta;
    Gauge inUse;
  } cases[] = {
      {"no change", {0, 0, 0}, {100, 50, 1}},
      {"more of everything", {50, 30, 2}, {150, 80, 3}},
      {"a smaller hull", {-20, -20, -1}, {80, 30, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set("durability", {100, 50, 1});
    auto* m = new TModificatorEffect("mod", item->effects);
    // The effect's param set holds its deltas under the names of the ship's gauges, so
    // "durability" here changes the ship's durability.
    auto* d = dynamic_cast<TGameObjectParam*>(m->param->Find("durability"));
    ASSERT_NE(d, nullptr);
    d->min->setValue(-1000);  // deltas may be negative
    d->max->setValue(c.delta.max);
    d->cur->setValue(c.delta.cur);
    d->speed->setValue(c.delta.speed);
    m->onEnable->Event();
    m->onEnable->Event();  // once only
    const Gauge g = Get("durability");
    EXPECT_FLOAT_EQ(g.max, c.inUse.max);
    EXPECT_FLOAT_EQ(g.cur, c.inUse.cur);
    EXPECT_FLOAT_EQ(g.speed, c.inUse.speed);
    m->onDisable->Event();
    // Taking the deltas back twice would show: a max delta of 50 would leave 50 instead of 100.
    m->onDisable->Event();
    const Gauge back = Get("durability");
    EXPECT_FLOAT_EQ(back.max, 100);
    EXPECT_FLOAT_EQ(back.cur, 50);
    EXPECT_FLOAT_EQ(back.speed, 1);
    m->Destroy();
    Tick(0);
  }
}

// No start event is sent: the tick itself starts the use and lifts the maximum to 100+25=125.
// Ending the use takes the 25 back until the next tick starts it again.
TEST_F(ItemEffects, AModificatorItemInAnEnabledSlotIsPutIntoUseEveryFrame) {
  Set("durability", {100, 50, 0});
  auto* m = new TModificatorEffect("mod", item->effects);
  dynamic_cast<TGameObjectParam*>(m->param->Find("durability"))->max->setValue(25);
  static_cast<TGameObjectEffectList*>(item->effects)->ResumeTicks();
  Tick(30);
  EXPECT_EQ(item->used->Value(), 1);
  EXPECT_FLOAT_EQ(Get("durability").max, 125);
  item->onEndUse->Event();
  EXPECT_FLOAT_EQ(Get("durability").max, 100);
  Tick(30);
  EXPECT_EQ(item->used->Value(), 1);
  EXPECT_FLOAT_EQ(Get("durability").max, 125);
}

// The ship is taken away before the enable event, which then reports the effect's full path and
// leaves enabled at 0.
TEST_F(ItemEffects, AModificatorWithoutAShipIsReported) {
  item->parentShip->setValue(nullptr);
  auto* m = new TModificatorEffect("mod", item->effects);
  EXPECT_EQ(vltest::FirstReport([&] { m->onEnable->Event(); }),
            "TModificatorEffect.onEnableFunc error: lpShip=nil items.pack.effects.mod");
  EXPECT_EQ(m->enabled, 0);
}

class RangeEffects : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // The hooks the scripts keep around an event's code.
    Lua("function setHook() end function emptyHook() end fired = ''");
  }
  // Scene objects hold plain pointers to these units, so the units are freed after the base has
  // been torn down.
  void TearDown() override {
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  // The fixture keeps the unit, and its index in units follows the order of the calls.
  TBaseGameSceneObject* Object(const std::string& name, float x, float radius) {
    auto* o = new TBaseGameSceneObject(name, obj);
    o->onCreated->Deactivate();
    units.push_back(UnitAt(x, radius));
    o->SetBRUHex(units.back());
    return o;
  }
  // A radius of 0 makes the entry use its object's own radius; any other value given here replaces
  // it.
  static TGameObjectRangedLink* Entry(TGameObjsLinksList* list, const std::string& name, TBaseGameObject* o,
                                      float radius) {
    auto* e = new TGameObjectRangedLink(name, list);
    e->obj->setValue(o);
    e->radius->setValue(radius);
    return e;
  }
  std::vector<TBaseRenderUnit*> units;
};

// The gap is the distance less both reaches, cut toward zero. 50+50.5 gives -0.5, which becomes 0
// and is out; 50+51 gives -1 and is in. With a at 0 its object's 45 counts: 45+60=105 is in,
// 45+35=80 is out.
TEST_F(RangeEffects, AnEntryIsInReachWhenTheTruncatedGapIsBelowZero) {
  // Centres 100 apart; the reaches add up to the case's sum.
  const struct {
    float a, b;
    int in;
  } cases[] = {{50, 50, 0}, {50, 50.5f, 0}, {50, 51, 1}, {0, 60, 1}, {0, 35, 0}};
  auto* fx = new TGameRangeEffect("range", obj);
  TBaseGameSceneObject* a = Object("a", 0, 45);  // radius 45 when its entry's is 0
  TBaseGameSceneObject* b = Object("b", 100, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b));
    TGameObjectRangedLink* ea = Entry(fx->objs1, "a", a, c.a);
    TGameObjectRangedLink* eb = Entry(fx->objs2, "b", b, c.b);
    fx->onTickFunc(nullptr, nullptr);
    EXPECT_EQ(fx->inRadiusAll->Value(), c.in);
    EXPECT_EQ(fx->outRadiusAll->Value(), 1 - c.in);
    EXPECT_EQ(fx->inRadiusSingle->Value(), 0);
    ea->Destroy();
    eb->Destroy();
    fx->objs1->RemoveHoles();
    fx->objs2->RemoveHoles();
    Tick(0);
  }
  EXPECT_EQ(fx->outRadiusAll->Parent(), fx->events);
}

// The object in both lists is destroyed, not its entries; the effect's own tick drops those. What
// remains is 500 apart with reaches of 10 each, hence one object out of reach.
TEST_F(RangeEffects, EntriesWhoseObjectIsGoneLeaveTheListsAtTheNextTick) {
  auto* fx = new TGameRangeEffect("range", obj);
  TBaseGameSceneObject* gone = Object("gone", 0, 10);
  Entry(fx->objs1, "gone", gone, 0);
  Entry(fx->objs1, "stays", Object("stays", 0, 10), 0);
  Entry(fx->objs2, "gone", gone, 0);
  Entry(fx->objs2, "far", Object("far", 500, 10), 0);
  fx->onEnable->Event();
  gone->Destroy();
  Tick(0);
  Tick(30);
  EXPECT_EQ(fx->objs1->ChildCount(), 1);
  EXPECT_EQ(fx->objs2->ChildCount(), 1);
  EXPECT_NE(fx->objs1->Find("stays"), nullptr);
  EXPECT_EQ(fx->outRadiusAll->Value(), 1);
  // Switched off, it counts no more.
  fx->onDisable->Event();
  // A marker value: a tick that still counted would write 1 over it.
  fx->outRadiusAll->setValue(7);
  Tick(30);
  EXPECT_EQ(fx->outRadiusAll->Value(), 7);
}

// The reaches add up to 60, so objects at 20 and 30 are in, those at 200 and 300 out. An empty
// watched list counts as none in range.
TEST_F(RangeEffects, TheUniversalEffectFiresOneEventWithCodeOnceAndGoes) {
  // One watcher at 0 (reach 50); watched objects at the given places (reach 10).
  const struct {
    const char* what;
    std::vector<float> watched;
    const char* fired;
  } cases[] = {
      {"nothing watched", {}, "none"},
      {"all within reach", {20, 30}, "all"},
      {"one of two", {20, 300}, "one"},
      {"none within reach", {200, 300}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lua("fired = ''");
    auto* fx = new TGameUniversalRangeEffect("watch", obj);
    fx->onAllInRange->event->setValue("fired = fired .. 'all'");
    fx->onOneInRange->event->setValue("fired = fired .. 'one'");
    fx->onNoneInRange->event->setValue("fired = fired .. 'none'");
    Entry(fx->objs1, "watcher", Object("watcher", 0, 1), 50);
    for (size_t i = 0; i < c.watched.size(); ++i)
      Entry(fx->objs2, "o" + std::to_string(i), Object("o" + std::to_string(i), c.watched[i], 1), 10);
    fx->onEnable->Event();
    Tick(30);
    // The event codes append to fired, so a second firing would show as a doubled word such as
    // "allall".
    Tick(30);
    EXPECT_EQ(Eval("fired"), c.fired);
    EXPECT_EQ(obj->Find("watch"), nullptr);
    // Clears the case's objects so that the next one can use the same names.
    obj->DestroyChildren();
    Tick(0);
  }
}

TEST_F(RangeEffects, AnEventWithoutCodeIsPassedOverAndTheEffectTicksOn) {
  Lua("fired = ''");
  auto* fx = new TGameUniversalRangeEffect("watch", obj);
  fx->onOneInRange->event->setValue("fired = 'one'");
  Entry(fx->objs1, "watcher", Object("watcher", 0, 1), 50);
  // The second object made, so its unit is units[1], the one moved below. At 400 it is out of
  // reach while "p" at 30 stays in, which turns "all" into "one".
  TBaseGameSceneObject* o = Object("o", 20, 1);
  Entry(fx->objs2, "o", o, 10);
  Entry(fx->objs2, "p", Object("p", 30, 1), 10);
  fx->onEnable->Event();
  Tick(30);
  EXPECT_EQ(Eval("fired"), "");
  EXPECT_FALSE(fx->IsDeleted());
  // One of the two moves away: the event with code fires.
  units[1]->SetWorldPosition(D3DXVECTOR3(400, 0, 0));
  Tick(30);
  EXPECT_EQ(Eval("fired"), "one");
}

}  // namespace
