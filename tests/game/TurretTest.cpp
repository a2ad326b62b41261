// Turrets: which ship the turret model picks from the targetable objects,
// how it keeps or drops its enemy, and the round it fires each time the
// turret unit reports that it points at the enemy.
#include "GameTestSupport.h"
#include "core/eClasses.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_turret.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Turret.h"
#include "support/ReportCapture.h"

namespace {

using gametest::GameTree;
using gametest::UnitAt;

class Turret : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    for (const char* f : {"pirates", "traders", "others"}) Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    // Only the traders' view of the pirates is set. That makes pirates fair targets for the post,
    // while "others" keep the attitude they start with and count as neutral.
    Lua("engine_SetVar('fractions.traders.attitudes.pirates', '20')");
    GameGlobals().ini->SetParam("turretsEnabled", "1");
    // The post is the first ship made, so its unit is units[0] and the ships of a test start at
    // units[1].
    post = Ship("post", "traders", 0, 10);
    // The turret unit at the post, its barrel level with it.
    holder = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    turret = TBaseRenderUnit::Create<TurretClass>(holder);
    holder->AddChild(turret);
    turret->SetBaseMatrix(D3DXMATRIX());
    barrel = TBaseRenderUnit::Create<MeshClass>(turret);
    barrel->SetName("burel");
    barrel->SetBaseMatrix(D3DXMATRIX());
    turret->AddChild(barrel);
    turret->SmartTransform(nullptr);
    item = new TGameItem("post_turret", SystemNode("items"));
    item->onCreated->Deactivate();
    item->mesh->setValue("turret");
    item->SetBRUHex(turret);
    item->parentShip->setValue(post);
    item->status->setValue(1);
    // The charge is full at 10 and its speed is -1, so a round takes one: 10 becomes 9. The reload
    // below is also full, so the gun can fire at once.
    item->charge->max->setValue(10);
    item->charge->cur->setValue(10);
    item->charge->speed->setValue(-1);
    item->reloading->max->setValue(1);
    item->reloading->cur->setValue(1);
    // Has to be set before the first tick, which is when the gun takes the range over from the
    // item.
    dynamic_cast<TGameObjectSubParam*>(item->Find("range"))->setValue(500);
    gun = new TGameObjectTurretEffect("gun", item->effects);
    model = gun->ai;
    // Created: the model ticks, the range is the item's.
    Tick(0);
  }
  void TearDown() override {
    // The item lets go of the turret unit before the tree is destroyed, as the units are released
    // separately afterwards.
    item->SetBRUHex(nullptr);
    GameTree::TearDown();
    // The turret goes with its barrel, as a frame releases units.
    turret->MarkForRelease();
    // The holder has to drop the turret marked for release before the destroy manager runs, or it
    // would keep a child that is gone.
    holder->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    holder->Free();
    DestroyManager().Process();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  TGameObject* Ship(const char* name, const char* fraction, float x, float radius = 10,
                    int soClass = TGameObject::kShip) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->fraction->stringUpdate(fraction);
    s->SOClass->setValue(soClass);
    units.push_back(UnitAt(x, radius));
    s->SetBRUHex(units.back());
    // Makes the ship one of the objects the turret model chooses from. A test that removes a ship
    // switches this off first.
    s->isTargeted->Activate();
    return s;
  }
  TEngineObject* Best() const { return model->bestEnemy->Value(); }
  // The model's tick, then the turret's turns until it points (or gives up).
  void TickUntilAimed() {
    Tick(30);
    // At most 200 turns of 50 ms, ten seconds of turning. A turret without a target never points,
    // and the loop must still end.
    for (int i = 0; i < 200 && !turret->Aimed(); ++i) turret->Tick(50);
  }

  TGameObject* post = nullptr;
  TBaseRenderUnit* holder = nullptr;
  TurretClass* turret = nullptr;
  MeshClass* barrel = nullptr;
  TGameItem* item = nullptr;
  TGameObjectTurretEffect* gun = nullptr;
  TGameObjectTurretAIModel* model = nullptr;
  std::vector<TBaseRenderUnit*> units;
};

TEST_F(Turret, TheGunTakesTheItemsRangeAndTheModelTicksOnceCreated) {
  EXPECT_FLOAT_EQ(gun->maxRange->Value(), 500);
  EXPECT_TRUE(model->onTick->IsActive());
  model->onShutdownEvent->Event();
  EXPECT_FALSE(model->onTick->IsActive());
}

TEST_F(Turret, TheModelPicksTheNearestFairTarget) {
  // Post radius 10, targets radius 10: the surface distance is x - 20.
  const struct {
    const char* what;
    // At x = 520 the surface distance is exactly the range of 500 and the ship is still chosen. At
    // 521 it is 501 and out.
    const char* fraction;
    float x;
    int soClass;
    int invisible;
    bool chosen;
  } cases[] = {
      {"a hostile ship in range", "pirates", 300, TGameObject::kShip, 0, true},
      {"at the edge of the range", "pirates", 520, TGameObject::kShip, 0, true},
      {"out of range", "pirates", 521, TGameObject::kShip, 0, false},
      {"a friendly ship", "traders", 300, TGameObject::kShip, 0, false},
      {"a neutral ship", "others", 300, TGameObject::kShip, 0, false},
      {"an invisible ship", "pirates", 300, TGameObject::kShip, 1, false},
      {"not a ship", "pirates", 300, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameObject* s = Ship("target", c.fraction, c.x, 10, c.soClass);
    if (c.invisible) s->Find("invisible")->stringUpdate("1");
    model->chooseTarget();
    EXPECT_EQ(Best(), c.chosen ? s : nullptr);
    // The ship leaves the targets before it is destroyed, and the tick completes the deletion.
    // Otherwise the next case could meet the ship of this one.
    s->isTargeted->Deactivate();
    s->Destroy();
    Tick(0);
    // The model keeps its enemy between choices, so it is cleared by hand to start each case
    // without one.
    model->bestEnemy->setValue(nullptr);
  }
}

TEST_F(Turret, OfSeveralTheNearestWinsAndOfEqualDistancesTheLater) {
  TGameObject* far = Ship("far", "pirates", 400);
  TGameObject* first = Ship("first", "pirates", 200);
  TGameObject* second = Ship("second", "pirates", 200);
  model->chooseTarget();
  // Both near ships are 180 away and the far one 380. A later ship at the same distance replaces
  // the earlier one, so the order of creation decides.
  EXPECT_EQ(Best(), second);
  (void)far;
  (void)first;
}

TEST_F(Turret, AnEnemyThatTurnsInvisibleOrFriendlyIsDroppedAtTheNextChoice) {
  const struct {
    const char* what;
    void (*change)(TGameObject*);
  } cases[] = {
      {"invisible", [](TGameObject* s) { s->Find("invisible")->stringUpdate("1"); }},
      {"friendly", [](TGameObject* s) { s->fraction->stringUpdate("traders"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameObject* s = Ship("enemy", "pirates", 200);
    model->chooseTarget();
    ASSERT_EQ(Best(), s);
    c.change(s);
    // The change alone does not reach the model. The enemy is dropped only when it chooses again
    // and finds it no longer fair.
    model->chooseTarget();
    EXPECT_EQ(Best(), nullptr);
    s->isTargeted->Deactivate();
    s->Destroy();
    Tick(0);
  }
}

TEST_F(Turret, WithTurretsOffTheModelKeepsAimingAtItsEnemyAndPicksNoNewOne) {
  TGameObject* old = Ship("old", "pirates", 400);
  Tick(30);
  ASSERT_EQ(Best(), old);
  GameGlobals().ini->SetParam("turretsEnabled", "0");
  // At a surface distance of 80 against 380 this ship would win any new choice, so keeping the old
  // one proves that none was made.
  TGameObject* nearer = Ship("nearer", "pirates", 100);
  Tick(30);
  EXPECT_EQ(Best(), old);
  EXPECT_EQ(model->prevBestEnemy->Value(), old);
  // Even an enemy gone out of reach is kept: no choice is made.
  units[1]->SetWorldPosition(D3DXVECTOR3(5000, 0, 0));
  Tick(30);
  EXPECT_EQ(Best(), old);
  (void)nearer;
}

TEST_F(Turret, EachAimFiresOneRoundThroughTheGunAndEndsTheUse) {
  Ship("enemy", "pirates", 200, 10);
  // Moves the enemy off the x axis to a place above the post, so the turret really has to turn
  // before it points.
  units.back()->SetWorldPosition(D3DXVECTOR3(0, 200, 0));
  TickUntilAimed();
  ASSERT_TRUE(turret->Aimed());
  // One round: the charge dropped by its step and the reload starts over.
  EXPECT_FLOAT_EQ(item->charge->cur->Value(), 9);
  EXPECT_FLOAT_EQ(item->reloading->cur->Value(), 0);
  // Firing switches the item and the gun on only for the one round. Afterwards both are off and
  // the gun holds no target, ready for the next aim.
  EXPECT_EQ(item->used->Value(), 0);
  EXPECT_EQ(gun->enabled, 0);
  EXPECT_EQ(gun->curTarget->Value(), nullptr);
  // Not reloaded: the next aim fires nothing.
  TickUntilAimed();
  EXPECT_FLOAT_EQ(item->charge->cur->Value(), 9);
}

TEST_F(Turret, ATurretOnADisabledItemNeitherAimsNorFires) {
  item->status->setValue(0);
  Ship("enemy", "pirates", 200);
  // Nothing is ever aimed at here, so the loop goes through all its turns before the checks.
  TickUntilAimed();
  EXPECT_EQ(Best(), nullptr);
  EXPECT_FALSE(turret->Aimed());
  EXPECT_FLOAT_EQ(item->charge->cur->Value(), 10);
}

TEST_F(Turret, ARangeAskedOfAnItemWithoutAUnitIsReported) {
  // The distance is measured from the item's unit. Without one the model reports its own path in
  // the tree instead of giving a range.
  item->SetBRUHex(nullptr);
  TGameObject* s = Ship("enemy", "pirates", 200);
  EXPECT_EQ(vltest::FirstReport([&] { model->getRangeToObj(s); }),
            "TGameObjectTurretAIModel.getRangeToObj error: items.post_turret.effects.gun.ai _main.hex=nil");
}

TEST_F(Turret, AModelGoneBeforeTheTurretPointsMissesItsCall) {
  Ship("enemy", "pirates", 200);
  // One tick lets the model choose and pass the enemy to the turret, but the turret has not yet
  // turned towards it.
  Tick(30);
  ASSERT_NE(Best(), nullptr);
  // The model belongs to the gun and goes with it, while the turret unit lives on and keeps
  // turning. When it points, its call must find no model, so no round is fired.
  gun->Destroy();
  Tick(0);
  for (int i = 0; i < 100; ++i) turret->Tick(50);
  EXPECT_FLOAT_EQ(item->charge->cur->Value(), 10);
}

}  // namespace
