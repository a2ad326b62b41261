// The AI models' searches around the guarded anchor, the current-enemy link
// that keeps the "targeted" lists, and the replacement of a model by name.
#include "GameTestSupport.h"
#include "core/Errors.h"
#include "support/ReadmeParts.h"
#include "support/ReportCapture.h"
#include "game/ge_ai.h"
#include "game/ge_aivariants.h"
#include "game/ge_aimemory.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"

namespace {

using gametest::PooledGameTree;
using gametest::UnitAt;

class AiMemory : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    pools_.createStandartManagers();
    for (const char* f : {"pirates", "traders"}) Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    Lua("engine_SetVar('fractions.traders.attitudes.pirates', '20')");
    ship = Ship("ship", "traders", 0);
    model = new TGameObjectShipAIModel("ai", ship);
  }
  void TearDown() override {
    PooledGameTree::TearDown();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  TGameObject* Ship(const char* name, const char* fraction, float x, int soClass = TGameObject::kShip) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->fraction->stringUpdate(fraction);
    s->SOClass->setValue(soClass);
    units.push_back(UnitAt(x, 10));
    s->SetBRUHex(units.back());
    return s;
  }
  static int Live(TGameObject* s) {
    auto* targeted = dynamic_cast<TSmartList*>(s->Find("targeted"));
    int n = 0, it;
    TEngineObject* o;
    targeted->EnumFirst(it);
    while (targeted->IterNextObject(it, o)) n += o != nullptr;
    return n;
  }
  static void MoveTo(TGameObject* s, float x) { s->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(x, 0, 0)); }
  static void Attack(TGameObject* target, TGameObject* attacker) {
    dynamic_cast<TSmartList*>(target->Find("targeted"))->AddLinkTo(attacker);
  }

  TGameObject* ship = nullptr;
  TGameObjectShipAIModel* model = nullptr;
  std::vector<TBaseRenderUnit*> units;
};

// A scan forgets what was remembered and remembers each other ship in a
// memory node; scripts read the list and its nodes by their classes.
TEST_F(AiMemory, AScanRemembersEachOtherShipInAMemoryNode) {
  auto* empty = new TGameObjectEmptyShipAIModel("ai", ship);
  TGameObject* other = Ship("other", "pirates", 500);
  Ship("anchor", "pirates", 100, 13);  // no ship: not remembered
  auto* scan = dynamic_cast<TGameEvent*>(empty->Find("onScan"));
  scan->Event();
  MoveTo(other, 700);
  scan->Event();
  EXPECT_STREQ(empty->memory->ClassName(), "TGameObjectMemory");
  EXPECT_EQ(empty->memory->ChildCount(), 1);
  auto* node = dynamic_cast<TGameObjectMemoryNode*>(empty->memory->Find("other"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->obj->Value(), static_cast<TEngineObject*>(other));
  EXPECT_FLOAT_EQ(node->range->Value(), 680);  // between the surfaces of radius 10
  Lua("engine_UpdateToScript('obj.ship.ai.memory', 'seen')");
  EXPECT_EQ(Eval("seen.engineType"), "TGameObjectMemory");
  EXPECT_EQ(Eval("seen.other.engineType"), "TGameObjectMemoryNode");
}

TEST_F(AiMemory, TheNextPatrolAnchorHasTheSmallestNumberAboveTheCurrentOne) {
  TGameObject* anchor = Ship("anchor", "traders", 0, 13);
  TGameObject* p3 = Ship("patrol3", "traders", 100, 13);
  TGameObject* p9 = Ship("patrol9", "traders", 300, 13);
  TGameObject* p5 = Ship("patrol5", "traders", 200, 13);
  Ship("patrol0", "traders", 50, 13);            // never chosen
  Ship("patrol4", "traders", 5000, 13);          // beyond the range
  Ship("patrol1", "traders", 100, TGameObject::kShip);  // no anchor
  model->patrols->setAnchor(anchor, 1000);
  const struct {
    TGameObject* current;
    TGameObject* next;
  } cases[] = {{nullptr, p3}, {p3, p5}, {p5, p9}, {p9, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current ? c.current->Name() : "none");
    EXPECT_EQ(model->patrols->getNextAnchor(c.current), c.next);
  }
  // The model's search goes on from its current patrol point.
  model->curPatrolPoint->setValue(p3);
  dynamic_cast<TGameEvent*>(model->Find("searshNewPatrolPoint"))->Event();
  EXPECT_EQ(model->curPatrolPoint->Value(), static_cast<TEngineObject*>(p5));
  // No main anchor: no next anchor.
  model->patrols->setAnchor(nullptr, 1000);
  EXPECT_EQ(model->patrols->getNextAnchor(nullptr), nullptr);
}

TEST_F(AiMemory, TheBestEnemyHasTheFewestLiveAttackersAndTheFirstOfEqualsWins) {
  TGameObject* anchor = Ship("anchor", "traders", 0, 13);
  model->enemies->setAnchor(anchor, 1000);
  auto target = [&](const char* name, const char* fraction, float x) {
    TGameObject* s = Ship(name, fraction, x);
    s->isTargeted->Activate();
    return s;
  };
  TGameObject* a = target("a", "pirates", 100);
  TGameObject* b = target("b", "pirates", 200);
  TGameObject* far = target("far", "pirates", 5000);
  TGameObject* friendly = target("friendly", "traders", 100);
  TGameObject* others[4];
  for (int i = 0; i < 4; ++i) others[i] = Ship(("o" + std::to_string(i)).c_str(), "traders", -100);
  Attack(a, others[0]);
  Attack(a, others[1]);
  Attack(b, others[2]);
  Attack(b, others[3]);
  EXPECT_EQ(model->enemies->BestEnemy(), a);
  // A link left by a dead attacker holds no place.
  auto* dead = Ship("dead", "traders", -100);
  Attack(b, dead);
  dead->Destroy();
  Tick(0);
  dynamic_cast<TSmartList*>(b->Find("targeted"))->RemoveLinkTo(others[3]);
  EXPECT_EQ(model->enemies->BestEnemy(), b);
  (void)far;
  (void)friendly;
  // Hidden or without a main anchor: none.
  model->enemies->setAnchor(nullptr, 1000);
  EXPECT_EQ(model->enemies->BestEnemy(), nullptr);
}

TEST_F(AiMemory, TheCurrentEnemyKeepsTheShipInExactlyOneTargetedList) {
  TGameObject* a = Ship("a", "pirates", 100);
  TGameObject* b = Ship("b", "pirates", 200);
  model->curEnemy->setValue(a);
  model->curEnemy->setValue(a);
  EXPECT_EQ(Live(a), 1);
  model->curEnemy->setValue(b);
  EXPECT_EQ(Live(a), 0);
  EXPECT_EQ(Live(b), 1);
  // The model going takes the ship out of its enemy's list.
  model->Destroy();
  EXPECT_EQ(Live(b), 0);
}

TEST_F(AiMemory, AModelNameReplacesTheModelAndKeepsTheAnchor) {
  Lua("ai = { dummy = { engineType = 'TGameObjectEmptyShipAIModel' }, ship = { engineType = 'TGameObjectShipAIModel' } }");
  Lua("setAiCalls = '' function setAi(path, name) setAiCalls = setAiCalls .. path .. '=' .. name .. ';' end");
  auto* s = Ship("s", "traders", 0);
  TGameObject* anchor = Ship("anchor", "traders", 0, 13);
  auto* first = dynamic_cast<TGameObjectEmptyShipAIModel*>(s->Find("ai"));
  ASSERT_NE(first, nullptr);
  first->curAnchor->setValue(anchor);
  first->maxAnchorRange->setValue(700);
  bool shutdown = false;
  first->onShutdownEvent->SetCallback([&](TEngineObject*, TEngineObject*) { shutdown = true; });
  s->Find("ai_model")->stringUpdate("ship");
  auto* now = dynamic_cast<TGameObjectShipAIModel*>(s->Find("ai"));
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(shutdown);
  EXPECT_TRUE(first->IsDeleted());
  EXPECT_EQ(now->curAnchor->Value(), static_cast<TEngineObject*>(anchor));
  EXPECT_EQ(now->maxAnchorRange->Value(), 700.0f);
  EXPECT_EQ(Eval("setAiCalls"), "obj.s=ship;");
  // An empty name is the model without decisions (the fighting model's
  // shutdown plays its sequence first).
  Lua("engine_AddVar('sequences', 'onShutdown', 'TGameObjTaskManager')");
  s->Find("ai_model")->stringUpdate("");
  EXPECT_EQ(s->Find("ai_model")->stringValue(), "dummy");
  EXPECT_EQ(s->Find("ai")->ClassName(), std::string("TGameObjectEmptyShipAIModel"));
}

TEST_F(AiMemory, AModelNameTheTableLacksIsReportedAndRunsNoCode) {
  Lua("ai = { ship = { engineType = 'TGameObjectShipAIModel' } } hacked = nil");
  auto* s = Ship("s", "traders", 0);
  TBaseGameObject* before = s->Find("ai");
  const struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"missing", "TGameObjectAiModelLink.setValue error ai[\"missing\"]== nil\""},
      {"ship) hacked = 1 --", "TGameObjectAiModelLink.setValue error ai[\"ship) hacked = 1 --\"]== nil\""},
      {"x\"]] hacked = 1 --[[", "TGameObjectAiModelLink.setValue error ai[\"x\"]] hacked = 1 --[[\"]== nil\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vltest::FirstReport([&] { s->Find("ai_model")->stringUpdate(c.name); }), c.report);
    EXPECT_EQ(s->Find("ai"), before);
    EXPECT_EQ(Eval("tostring(hacked)"), "nil");
  }
}

// The README's row of the table ai: a model name the table lacks is
// reported with the row's text, the name filled in, and ends the game.
TEST_F(AiMemory, AModelNameTheTableLacksDoesWhatTheReadmesRowSays) {
  const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(vltest::Readme(), "ai");
  ASSERT_TRUE(says.found) << "the README's table has no row of ai";
  ASSERT_EQ(says.reports.size(), 1u);
  std::string wanted = says.reports[0];
  if (const size_t at = wanted.find("<model>"); at != std::string::npos) wanted.replace(at, 7, "missing");
  Lua("ai = { ship = { engineType = 'TGameObjectShipAIModel' } }");
  auto* s = Ship("s", "traders", 0);
  EXPECT_EQ(vltest::FirstReport([&] { s->Find("ai_model")->stringUpdate("missing"); }), wanted);
  EXPECT_EQ(ReportedErrors().lastFlags.find('h') != std::string::npos, says.ends);
}

// A model named through "ai_model" is the model its class's constructor
// makes, with the ship models' attack band, help radius and manoeuvre angles
// and the support models' values, also when its pool hands the same object
// out again after a use that changed them all.
TEST_F(AiMemory, AModelSetByNameHasItsDefaultsEveryTimeItsPoolHandsItOut) {
  Lua("ai = { base = { engineType = 'TGameObjectBaseAIModel' }, idle = { engineType = 'TGameObjectEmptyShipAIModel' },\n"
      "  ship = { engineType = 'TGameObjectShipAIModel' }, regen = { engineType = 'TGameObjectRegenAIModel' },\n"
      "  core = { engineType = 'TGameObjectCoreAIModel' }, advanced = { engineType = 'TGameObjectAdvancedAiModel' },\n"
      "  heavy = { engineType = 'THeavyShipAiModel' }, follower = { engineType = 'TGameObjectFollowerAIModel' } }");
  Lua("engine_AddVar('sequences', 'onShutdown', 'TGameObjTaskManager')");
  using Defaults = std::vector<std::pair<const char*, float>>;
  const Defaults ship = {{"maxAttackRange", 2500}, {"minAttackRange", 1000}, {"messRadius", 2000},
                         {"minManeurAngle", 20},   {"maxManeurAngle", 60},   {"maxAnchorRange", 0},
                         {"inAnchorRange", 0},     {"nearAttackedObj", 0}};
  Defaults support = ship;
  for (const char* v : {"suicide", "blastShieldDamage", "blastArmorDamage", "blastDamage", "blastSplash"})
    support.push_back({v, 0});
  Defaults core = support;
  core.push_back({"boosted", 0});
  const struct {
    const char* name;
    const char* cls;
    const Defaults& defaults;
  } cases[] = {
      {"idle", "TGameObjectEmptyShipAIModel", ship},    {"ship", "TGameObjectShipAIModel", ship},
      {"regen", "TGameObjectRegenAIModel", support},    {"core", "TGameObjectCoreAIModel", core},
      {"advanced", "TGameObjectAdvancedAiModel", ship}, {"heavy", "THeavyShipAiModel", ship},
      {"follower", "TGameObjectFollowerAIModel", ship},
  };
  auto* s = Ship("s", "traders", 0);
  // The support models blast their own ship at their shutdown; the ship has
  // no flight model here to dodge with.
  s->onDamaged->SetCallback([](TEngineObject*, TEngineObject*) {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBaseGameObject* first = nullptr;
    for (int use = 0; use < 2; ++use) {
      SCOPED_TRACE(use);
      s->Find("ai_model")->stringUpdate(c.name);
      TBaseGameObject* model = s->Find("ai");
      ASSERT_STREQ(model->ClassName(), c.cls);
      // The second use is the object of the first, taken from its pool again.
      if (use == 1) {
        EXPECT_EQ(model, first);
      }
      first = model;
      for (const auto& [value, expected] : c.defaults) EXPECT_EQ(model->Find(value)->singleValue(), expected) << value;
      for (const auto& d : c.defaults) model->Find(d.first)->stringUpdate("7");
      // Another model takes its place; the "deleted" tick gives it back to its pool.
      s->Find("ai_model")->stringUpdate("base");
      Tick(16);
    }
  }
}

}  // namespace
