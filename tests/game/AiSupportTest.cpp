// The support ships: the ally they serve, the healing sessions that raise
// the allies' factors once, and the suicide when no ally is left near.
#include "GameTestSupport.h"
#include "game/ge_aivariants.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_tasks.h"

namespace {

using gametest::PooledGameTree;
using gametest::UnitAt;

// Sets up a small game tree in which the AI models of support ships are driven by hand. The set-up
// makes a ship under test and an anchor, both at x 0; each test then adds ships at chosen
// distances along x, attaches a model to the tested ship and fires that model's events itself
// instead of waiting for game time. Results are read from the model's fields, the ships' task
// queues and their gauges. A model must be attached after the set-up has made the anchor, because
// it is given that anchor before its init event runs.
class AiSupport : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    pools_.createStandartManagers();
    for (const char* f : {"pirates", "traders", "guards"})
      Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    // Guards get 100 and pirates 99, one point apart, so the tests meet the edge of full trust: a
    // guard can be served, while a pirate is passed over even when it needs help most.
    Lua("engine_SetVar('fractions.traders.attitudes.guards', '100')");
    Lua("engine_SetVar('fractions.traders.attitudes.pirates', '99')");
    Lua("ai = { regen = { engineType = 'TGameObjectRegenAIModel' }, ship = { engineType = 'TGameObjectShipAIModel' } }");
    for (const char* s : {"supportSuicide", "newSupportMove", "newCoreSupportMove", "nothing", "patrolProcess"})
      Lua(std::string("engine_AddVar('sequences', '") + s + "', 'TGameObjTaskManager')");
    ship = Ship("ship", "traders", 0, "regen");
    // The anchor belongs to the ship's own fraction and stands right beside it, yet the tests
    // expect it not to count as an ally. It has no model name, and its class replaces the kShip
    // that Ship() sets.
    anchor = Ship("anchor", "traders", 0, "");
    anchor->SOClass->setValue(13);
  }
  void TearDown() override {
    PooledGameTree::TearDown();
    // The ships were handed these units through SetBRUHex, so the units are freed only after the
    // base class has torn down the tree.
    for (TBaseRenderUnit* u : units) u->Free();
  }
  TGameObject* Ship(const char* name, const char* fraction, float x, const char* model) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->fraction->stringUpdate(fraction);
    s->SOClass->setValue(TGameObject::kShip);
    units.push_back(UnitAt(x, 10));
    s->SetBRUHex(units.back());
    if (*model) s->Find("ai_model")->stringUpdate(model);
    return s;
  }
  template <class M>
  M* Model(TGameObject* s) {
    auto* m = new M("ai", s);
    m->curAnchor->setValue(anchor);
    // The anchor and its range are set before onInit fires, so the init handlers already find
    // them. With 1000, ships at 200 or 300 are in reach and one at 5000 is not.
    m->maxAnchorRange->setValue(1000);
    dynamic_cast<TGameEvent*>(m->Find("onInit"))->Event();
    return m;
  }
  static void Damage(TGameObject* s, float missingHull, int priority) {
    s->Gauge("durability")->max->setValue(500);
    s->Gauge("durability")->cur->setValue(500 - missingHull);
    dynamic_cast<TGameObjectIntParam*>(s->Find("priority"))->setValue(priority);
  }
  std::string Queued(TGameObject* s) { return dynamic_cast<TGameObjTaskManager*>(s->Find("tasks"))->curTask->Value(); }

  TGameObject *ship = nullptr, *anchor = nullptr;
  std::vector<TBaseRenderUnit*> units;
};

TEST_F(AiSupport, TheAllyWithTheGreatestNeedNearTheAnchorIsServedAndTheFirstOfEqualsWins) {
  auto* model = Model<TGameObjectRegenAIModel>(ship);
  TGameObject* a = Ship("a", "traders", 200, "ship");
  TGameObject* b = Ship("b", "guards", 300, "ship");
  TGameObject* same = Ship("same", "traders", 100, "regen");     // its own model: never
  TGameObject* far = Ship("far", "traders", 5000, "ship");      // beyond the guard radius
  TGameObject* other = Ship("other", "pirates", 100, "ship");   // no full trust
  // Need is missing hull times priority: in the third row a has 50 x 1 = 50 and b has 30 x 2 = 60,
  // so b wins although it was made later.
  const struct {
    const char* why;
    float missingA, missingB;
    int priorityA, priorityB;
    TGameObject* best;
  } cases[] = {
      {"both undamaged: the first", 0, 0, 1, 1, a},
      {"equal needs: the first", 50, 50, 1, 1, a},
      {"need times priority", 50, 30, 1, 2, b},
      {"no priority: no need, still served", 0, 0, 0, 0, a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // These three get a need of 400 x 9 = 3600, far above the 60 of the neediest valid ally, so a
    // filter that let one through would change the result.
    for (TGameObject* s : {same, far, other}) Damage(s, 400, 9);
    Damage(a, c.missingA, c.priorityA);
    Damage(b, c.missingB, c.priorityB);
    EXPECT_EQ(model->BestAlly(), c.best);
  }
  // A range of zero means no reach, not an unlimited one.
  model->maxAnchorRange->setValue(0);
  EXPECT_EQ(model->BestAlly(), nullptr);
}

TEST_F(AiSupport, WithNoAllyOfAnotherModelNearTheSupportShipBlastsItselfForGood) {
  auto* model = Model<TGameObjectRegenAIModel>(ship);
  Ship("sameModel", "traders", 200, "regen");
  Ship("farAlly", "traders", 20000, "ship");
  dynamic_cast<TGameEvent*>(model->Find("onScan"))->Event();
  EXPECT_EQ(model->suicide->Value(), 1);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix of
  // the task's name and leaves the rest open.
  EXPECT_EQ(Queued(ship).rfind("nt_", 0), 0u);
  // Later scans run the suicide again, whatever comes near.
  Ship("ally", "traders", 300, "ship");
  dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"))->Flush();
  dynamic_cast<TGameEvent*>(model->Find("onScan"))->Event();
  // The new ally has another model and is 300 from the anchor, within reach, so it is the suicide
  // begun by the first scan that keeps it from being chosen.
  EXPECT_EQ(model->curAlly->Value(), nullptr);
  EXPECT_EQ(model->suicide->Value(), 1);
  // An ally of another model near: no suicide.
  auto* other = Model<TGameObjectRegenAIModel>(Ship("other", "traders", 5000, "regen"));
  Ship("near", "traders", 5500, "ship");
  dynamic_cast<TGameEvent*>(other->Find("searshBestAlly"))->Event();
  EXPECT_EQ(other->suicide->Value(), 0);
}

// The core support ship has no suicide branch in its scan: an ally that
// comes near after it had none is served.
TEST_F(AiSupport, ACoreShipServesAnAllyThatComesNearAfterItHadNoneLeft) {
  auto* model = Model<TGameObjectCoreAIModel>(ship);
  auto* queue = dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
  // The current task is looked up anew at each call, so the same lambda shows the sequence after
  // either scan.
  auto playing = [&] { return queue->Find(Queued(ship))->Find("sequenceId")->stringValue(); };
  auto* scan = dynamic_cast<TGameEvent*>(model->Find("onScan"));
  scan->Event();
  EXPECT_EQ(model->suicide->Value(), 1);
  EXPECT_EQ(playing(), "nothing");  // no patrol point either
  TGameObject* ally = Ship("ally", "traders", 300, "ship");
  scan->Event();
  EXPECT_EQ(model->curAlly->Value(), ally);
  EXPECT_EQ(playing(), "newCoreSupportMove");
}

TEST_F(AiSupport, HealingRaisesTheFactorsOnceAndTheShutdownLowersThemOnce) {
  auto* core = Model<TGameObjectCoreAIModel>(ship);
  // The ship is not flown here: the weave its shutdown's blasts start is left out.
  dynamic_cast<TGameEvent*>(core->Find("enableFluctuationMove"))->SetCallback([](TEngineObject*, TEngineObject*) {});
  // The ally is made after onInit and no scan is fired, so the healing session has to find it by
  // itself.
  TGameObject* ally = Ship("ally", "traders", 300, "ship");
  for (const char* g : {"damagefactor", "defencefactor"}) {
    ally->Gauge(g)->max->setValue(100);
    ally->Gauge(g)->cur->setValue(100);
  }
  const struct {
    const char* step;
    float factor;
  } steps[] = {{"healingSession", 120}, {"healingSession", 120}, {"onShutdown", 100}};
  // The steps share one state, so their order matters: the first session lifts 100 to 120, the
  // second must leave it at 120, and the shutdown brings it back to 100.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    dynamic_cast<TGameEvent*>(core->Find(s.step))->Event();
    for (const char* g : {"damagefactor", "defencefactor"}) {
      EXPECT_FLOAT_EQ(ally->Gauge(g)->max->Value(), s.factor) << g;
      EXPECT_FLOAT_EQ(ally->Gauge(g)->cur->Value(), s.factor) << g;
    }
  }
}

}  // namespace
