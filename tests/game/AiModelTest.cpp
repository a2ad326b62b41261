// The ship AI models: the anchor and attack-distance decisions with their
// hysteresis, help requests, the manoeuvre point, the choice of the enemy
// and of the weapons.
#include <cmath>
#include <functional>

#include "GameTestSupport.h"
#include "core/eClasses.h"
#include "game/ge_ai.h"
#include "game/ge_aivariants.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"
#include "game/ge_triggers.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Helper.h"

namespace {

using gametest::PooledGameTree;
using gametest::UnitAt;

// A world with one trader ship at the origin, driven by a fighting model. Tests set the model's
// values by hand, fire one of its decision events and look at which events or values come out of
// it, so no game ticks are needed.
class Ai : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    pools_.createStandartManagers();
    for (const char* f : {"player", "pirates", "traders"})
      Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    // Attitudes decide who is an ally and who is hostile: in these tests 100 and 70 count as
    // friendly, 20 and 10 as hostile.
    Lua("engine_SetVar('fractions.traders.attitudes.traders', '100')");
    Lua("engine_SetVar('fractions.traders.attitudes.pirates', '20')");
    Lua("engine_SetVar('fractions.pirates.attitudes.player', '10')");
    Lua("engine_SetVar('fractions.traders.attitudes.player', '70')");
    Lua("ai = { dummy = { engineType = 'TGameObjectEmptyShipAIModel' }, ship = { engineType = 'TGameObjectShipAIModel' } }");
    ship = Ship("ship", "traders", 0);
    // The fighting model in place of the one the ship was made with (the
    // last child of a name is the one found).
    model = new TGameObjectShipAIModel("ai", ship);
  }
  // The render units belong to the test, not to the game objects that point to them, so they are
  // freed only after the tree with those objects has gone.
  void TearDown() override {
    PooledGameTree::TearDown();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  // Makes a ship with its unit centred at x. The radius matters to all distance checks: between
  // two ships of radius 10, the distance between the surfaces is 20 less than between the centres.
  // The new ship has no model name set yet, which the help tests rely on.
  TGameObject* Ship(const char* name, const char* fraction, float x, float radius = 10) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();  // not placed in a world
    s->fraction->stringUpdate(fraction);
    s->SOClass->setValue(TGameObject::kShip);
    units.push_back(UnitAt(x, radius));
    s->SetBRUHex(units.back());
    return s;
  }
  // Gives null if the child is missing or is no event. Callers use the result at once, so the name
  // must exist on the model.
  static TGameEvent* Event(TBaseGameObject* model, const char* name) {
    return dynamic_cast<TGameEvent*>(model->Find(name));
  }
  // The events fired from now on, by name, written to "fired".
  void Record(TBaseGameObject* m, std::initializer_list<const char*> names) {
    // The callbacks keep the bare name pointers, so the names must be string literals that outlive
    // them. Several events are joined by spaces in firing order, and a test clears "fired" before
    // each step.
    for (const char* n : names)
      Event(m, n)->SetCallback([this, n](TEngineObject*, TEngineObject*) { fired += (fired.empty() ? "" : " ") + std::string(n); });
  }
  void MoveTo(TGameObject* s, float x) { s->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(x, 0, 0)); }

  TGameObject* ship = nullptr;
  TGameObjectShipAIModel* model = nullptr;
  std::vector<TBaseRenderUnit*> units;
  std::string fired;
};

// The rule has two limits so that a ship near the edge does not flip back and forth. With a guard
// radius of 1000, a ship that is outside counts as inside again at 0.6 * 1000 = 600 or less, while
// a ship already inside stays so up to and including 1000. At 610 the result therefore depends on
// the flag: "out" when it was 0, silence when it was 1.
TEST_F(Ai, AShipHeadsBackBeyondItsGuardRadiusAndIsInsideAgainWithinSixTenths) {
  TGameObject* anchor = Ship("anchor", "traders", 0);
  anchor->SOClass->setValue(13);
  model->curAnchor->setValue(anchor);
  model->maxAnchorRange->setValue(1000);
  Record(model, {"onOutFromCurAnchor", "onInToCurAnchor"});
  // Surface distances: the centres minus both radii of 10.
  const struct {
    int distance;
    int inside;
    const char* fired;
  } cases[] = {
      {600, 0, "onInToCurAnchor"}, {610, 0, "onOutFromCurAnchor"}, {600, 1, ""},
      {610, 1, ""},                {1000, 1, ""},                  {1001, 1, "onOutFromCurAnchor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    fired.clear();
    // For a distance of 600 the anchor's centre goes to 620, and 620 - 10 - 10 gives 600 again.
    MoveTo(anchor, c.distance + 20.0f);
    // The flag is set anew for each row, so the rows do not depend on each other.
    model->inAnchorRange->setValue(c.inside);
    Event(model, "werifyAnchorDistance")->Event();
    EXPECT_EQ(fired, c.fired);
  }
}

// The limits are the model's defaults, 1000 and 2500. At 1000 or less the small band begins and
// nearAttackedObj becomes 1; it then holds up to and including 2500, and 2501 resets it. So 1500
// is small after 1000 but normal after 2501.
TEST_F(Ai, TheAttackBandsHoldTheSmallBandUntilTheTargetWasFarOnce) {
  TGameObject* target = Ship("target", "pirates", 0);
  model->curAttackTarget->setValue(target);
  Record(model, {"onLargeAttackDistance", "onNormalAttackDistance", "onSmallAttackDistance", "onLostTarget"});
  // In order: each result depends on the ones before.
  const struct {
    int distance;
    const char* fired;
    int near;
  } steps[] = {
      {2501, "onLargeAttackDistance", 0},  {2500, "onNormalAttackDistance", 0}, {1001, "onNormalAttackDistance", 0},
      {1000, "onSmallAttackDistance", 1},  {1500, "onSmallAttackDistance", 1},  {2500, "onSmallAttackDistance", 1},
      {2501, "onLargeAttackDistance", 0},  {1500, "onNormalAttackDistance", 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.distance);
    fired.clear();
    MoveTo(target, s.distance + 20.0f);
    Event(model, "werifyAttackDistance")->Event();
    EXPECT_EQ(fired, s.fired);
    EXPECT_EQ(model->nearAttackedObj->Value(), s.near);
  }
  fired.clear();
  // A missing target is reported by an event of its own and by none of the three distance events.
  model->curAttackTarget->setValue(nullptr);
  Event(model, "werifyAttackDistance")->Event();
  EXPECT_EQ(fired, "onLostTarget");
}

TEST_F(Ai, AHelpRequestReachesTheFirstTwoAlliesWithinItsRadius) {
  TGameObject* enemy = Ship("enemy", "pirates", 300);
  // This object travels with the request as its data, which is why "enemy" appears after the
  // sender in the expected text.
  model->defCurObj->setValue(enemy);
  // The order of the rows matters. Ship "c" at 400 is nearer than "a" at 500 and is still left
  // out, so the first two suitable ships in the order of creation are taken, not the nearest two.
  // Ship "far" is outside the radius of 2000 however it is measured: 2100 between centres, 2080
  // between surfaces.
  const struct {
    const char* name;
    const char* fraction;
    float x;
    const char* aiModel;
  } others[] = {
      {"pirate", "pirates", 100, "ship"},   // hostile
      {"idle", "traders", 200, ""},         // no model of its own
      {"far", "traders", 2100, "ship"},     // beyond 2000
      {"a", "traders", 500, "ship"},        // first ally
      {"b", "traders", -1500, "ship"},      // second ally
      {"c", "traders", 400, "ship"},        // one too many
  };
  std::string reached;
  for (const auto& o : others) {
    TGameObject* s = Ship(o.name, o.fraction, o.x);
    // A model never named leaves "ai_model" empty ("" set by name is "dummy").
    if (*o.aiModel) dynamic_cast<TGameObjectStringParam*>(s->Find("ai_model"))->setValue(o.aiModel);
    // The model is looked up only after it has been named, because naming a model can put a
    // different object under "ai". The row is captured by value and the shared text by reference,
    // so the callbacks add to one text in the order they are reached.
    Event(s->Find("ai"), "help")->SetCallback([&reached, o](TEngineObject* from, TEngineObject* data) {
      reached += std::string(o.name) + "<" + dynamic_cast<TBaseGameObject*>(from)->Name() + "," +
                 dynamic_cast<TBaseGameObject*>(data)->Name() + "> ";
    });
  }
  // Sent by the task the scripts queue for it.
  auto* queue = dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
  // The task needs its sender and message name before StartNext lets the queue run it.
  auto* send = dynamic_cast<TTasksendMessage*>(NewGameObject("TTasksendMessage", "send", queue));
  send->selfObj->setValue(ship);
  send->messageId->setValue("help");
  send->isLast();
  queue->StartNext();
  EXPECT_EQ(reached, "a<ship,enemy> b<ship,enemy> ");
  // What an ally's ship model does with it.
  Event(model, "help")->eventData->setValue(enemy);
  // A receiving model takes the enemy from eventData, so that is filled in before the event fires.
  // The result is a remembered request, which the search for the best enemy uses later.
  Event(model, "help")->Event();
  EXPECT_EQ(model->helpEnemy->Value(), static_cast<TEngineObject*>(enemy));
}

// The player's calls reach the allies around its ship: "help" names the
// first attacker of the ship, "assist" the player's selection.
TEST_F(Ai, ThePlayersCallsForHelpAndForAssistanceReachTheAlliesAroundItsShip) {
  TPlayer* player = GameGlobals().player;
  TGameObject* pship = Ship("pship", "traders", 3000);
  player->ship->linkTable = obj;
  player->ship->setValue(pship);
  TGameObject* attacker = Ship("attacker", "pirates", 3500);
  // The attacker is entered in the ship's list by hand, since no model here has chosen the ship as
  // its enemy.
  dynamic_cast<TSmartList*>(pship->Find("targeted"))->AddLinkTo(attacker);
  player->setSelected(Ship("chosen", "pirates", 4000));
  // The ship of the fixture is too far; this one is near.
  TGameObject* ally = Ship("ally", "traders", 2500);
  dynamic_cast<TGameObjectStringParam*>(ally->Find("ai_model"))->setValue("ship");
  std::string reached;
  for (const char* command : {"help", "assist"})
    Event(ally->Find("ai"), command)->SetCallback([&reached, command](TEngineObject* from, TEngineObject* data) {
      // The text is assigned, not appended, so it shows the last call received; it is cleared
      // before each row.
      reached = std::string(command) + ":" + dynamic_cast<TBaseGameObject*>(from)->Name() + "," +
                dynamic_cast<TBaseGameObject*>(data)->Name();
    });
  const struct {
    const char* event;  // of the player
    const char* reached;
  } cases[] = {{"sayHelp", "help:pship,attacker"}, {"sayAssist", "assist:pship,chosen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    reached.clear();
    dynamic_cast<TGameEvent*>(player->Find(c.event))->Event();
    EXPECT_EQ(reached, c.reached);
  }
}

// The upper limit is excluded: limits of 20 and 60 give 20 to 59, and 30 and 31 leave only 30.
// Equal limits leave no range to draw from and give the lower limit itself.
TEST_F(Ai, TheManoeuvreAngleIsAWholeNumberFromTwentyToFiftyNine) {
  // A fixed seed makes each run draw the same numbers. With 2000 draws over 40 possible angles,
  // both ends are expected to turn up.
  std::minstd_rand random(12345);
  int lowest = 1000, highest = -1;
  for (int i = 0; i < 2000; ++i) {
    const int a = ManeurAngle(model->minManeurAngle->Value(), model->maxManeurAngle->Value(), random);
    lowest = std::min(lowest, a);
    highest = std::max(highest, a);
  }
  EXPECT_EQ(lowest, 20);
  EXPECT_EQ(highest, 59);
  EXPECT_EQ(ManeurAngle(30, 31, random), 30);
  EXPECT_EQ(ManeurAngle(40, 40, random), 40);
}

TEST_F(Ai, TheManoeuvrePointLiesFarBeyondTheTargetAtTheAngleOffTheLine) {
  // RegisterHelperMakers changes a global table, so a copy is kept and put back at the end for the
  // tests that follow.
  const TBRUComponentMakers makers = BRUMakers();
  RegisterHelperMakers();
  TBaseRenderUnit* root = UnitAt(0, 0);
  units.push_back(root);
  // SetUp makes the fixture's ship before anything else, so its unit is the first in the list.
  TBaseRenderUnit* from = units[0];  // the ship at the origin
  TBaseRenderUnit* to = UnitAt(1000, 10);
  units.push_back(to);
  for (float angle : {20.0f, 35.0f, 59.0f}) {
    SCOPED_TRACE(angle);
    TBaseRenderUnit* point = MakeAsmHelper(root, from, to, 900000, angle);
    ASSERT_NE(point, nullptr);
    const D3DXMATRIX& w = point->WorldMatrix();
    // The offset is measured from the target at x = 1000. The line from the ship to the target
    // runs along +x, so off.x divided by the length is the cosine of the angle off that line. For
    // 20 degrees off.x is about 845,723 of the 900,000.
    const D3DXVECTOR3 off(w._41 - 1000, w._42, w._43);
    EXPECT_NEAR(D3DXVec3Length(&off), 900000, 1);
    EXPECT_NEAR(std::acos(off.x / D3DXVec3Length(&off)) * 180 / 3.14159265, angle, 0.01);
  }
  BRUMakers() = makers;
}

TEST_F(Ai, ANewManoeuvrePointReplacesTheOldOne) {
  TGameObject* target = Ship("target", "pirates", 1000);
  // Without an AI object there is no target to fly past, and the event leaves the point empty.
  Event(model, "newRndPoint")->Event();
  EXPECT_EQ(model->curManeurPoint->Value(), nullptr);
  model->defCurObj->setValue(target);
  Event(model, "newRndPoint")->Event();
  auto* first = dynamic_cast<TGameDinamicTrigger*>(model->curManeurPoint->Value());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent(), obj);
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // the name begins with "ap_".
  EXPECT_EQ(first->Name().rfind("ap_", 0), 0u);
  Event(model, "newRndPoint")->Event();
  // The old point is marked as deleted but not yet gone, so it can still be asked, and its address
  // cannot have been reused when the next check compares it.
  EXPECT_TRUE(first->IsDeleted());
  EXPECT_NE(model->curManeurPoint->Value(), static_cast<TEngineObject*>(first));
}

// The hull is small at a quarter of its maximum; the ship is the loser when
// twice its shield, armour and hull together are less than its AI object's.
TEST_F(Ai, TheShipsHullIsSmallAtAQuarterAndItLosesAtLessThanHalfTheOthersStrength) {
  TGameObject* other = Ship("other", "pirates", 1000);
  model->defCurObj->setValue(other);
  // A maximum of 100 makes each current value a percentage as well, so a quarter of the hull is
  // exactly 25.
  auto set = [](TGameObject* s, const char* gauge, float cur) {
    s->Gauge(gauge)->max->setValue(100);
    s->Gauge(gauge)->cur->setValue(cur);
  };
  // The other's strength: 40 + 30 + 30 = 100.
  set(other, "durability", 40);
  set(other, "armor", 30);
  set(other, "shield", 30);
  Record(model, {"onSmallDP", "onImLooser"});
  // Both limits are tested on either side. A hull of 26 is not small and 25 is. For the loser, 2 *
  // 50 = 100 is not less than the other's 100, but 2 * 49 = 98 is. The row 25, 15, 10 shows that
  // the two checks are separate: the hull is small, yet the sum of 50 is enough.
  const struct {
    float hull, armor, shield;
    const char* small;  // what werifyDP fires
    const char* loser;  // what compareParam fires
  } cases[] = {
      {100, 0, 0, "", ""},
      {51, 0, 0, "", ""},
      {50, 0, 0, "", ""},
      {49, 0, 0, "", "onImLooser"},
      {26, 0, 0, "", "onImLooser"},
      {25, 0, 0, "onSmallDP", "onImLooser"},
      {25, 15, 10, "onSmallDP", ""},
      {0, 0, 0, "onSmallDP", "onImLooser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hull) + " " + std::to_string(c.armor) + " " + std::to_string(c.shield));
    set(ship, "durability", c.hull);
    set(ship, "armor", c.armor);
    set(ship, "shield", c.shield);
    fired.clear();
    Event(model, "werifyDP")->Event();
    EXPECT_EQ(fired, c.small);
    fired.clear();
    Event(model, "compareParam")->Event();
    EXPECT_EQ(fired, c.loser);
  }
  // Without an AI object there is nobody to lose to.
  model->defCurObj->setValue(nullptr);
  fired.clear();
  Event(model, "compareParam")->Event();
  EXPECT_EQ(fired, "");
}

// A dynamic trigger bound to a ship stands where the ship stands in the
// world, at once.
TEST_F(Ai, ADynamicTriggerBoundToAShipStandsAtTheShipsWorldPosition) {
  const TBRUComponentMakers makers = BRUMakers();
  RegisterHelperMakers();
  // A render root of its own takes the helper, and the root that was set before is kept so that it
  // can be put back.
  auto* engine = new TEngineClass();
  TEngineClass* savedEngine = EngineRoot();
  EngineRoot() = engine;
  TGameObject* target = Ship("target", "pirates", 0);
  target->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(300, -40, 75));
  auto* trigger = new TGameDinamicTrigger("point", obj);
  // The ship is linked before onCreated fires, because that event makes the helper and takes its
  // place from the ship.
  trigger->parentShip->setValue(target);
  trigger->onCreated->Event();
  TBaseRenderUnit* helper = trigger->GetBRUHex();
  ASSERT_NE(helper, nullptr);
  // The engine root finds the helper by the trigger's own name.
  TBaseRenderUnit* found = nullptr;
  EXPECT_TRUE(engine->GetHelper("point", found));
  EXPECT_EQ(found, helper);
  const D3DXMATRIX& w = helper->WorldMatrix();
  EXPECT_FLOAT_EQ(w._41, 300);
  EXPECT_FLOAT_EQ(w._42, -40);
  EXPECT_FLOAT_EQ(w._43, 75);
  // The order matters: the trigger goes while the root that finds its helper still exists, then
  // the global root is put back before this one is released, so that it never points to a released
  // object. The makers are restored last.
  trigger->Destroy();
  EngineRoot() = savedEngine;
  if (engine->DiscardBRU()) engine->Release();
  DestroyManager().Process();
  BRUMakers() = makers;
}

// The creation event runs as in the test above, but with no ship to follow it makes no unit, and a
// caller must expect null.
TEST_F(Ai, ADynamicTriggerWithoutParentShipHasNoRenderUnit) {
  auto* trigger = new TGameDinamicTrigger("point", obj);
  trigger->onCreated->Event();
  EXPECT_EQ(trigger->GetBRUHex(), nullptr);
}

TEST_F(Ai, ThePlayersShipIsPreferredWhileItHasRoomForAnAttacker) {
  // The player's ship as the player links it.
  auto* shipLink = new TGameObjectLinkParam("ship", GameGlobals().player);
  shipLink->linkTable = obj;
  TGameObject* pship = Ship("pship", "player", 1000);
  shipLink->setValue(pship);
  auto* targeted = dynamic_cast<TSmartList*>(pship->Find("targeted"));
  TGameObject* anchor = Ship("anchor", "traders", 1500);
  TGameObject* other = Ship("other", "pirates", -500);
  TGameObject* requested = Ship("requested", "pirates", -800);
  // A destroyed attacker leaves its link in the list. It stays there through all the rows, so each
  // of them also runs with a dead entry present.
  auto* dead = new TGameObject("dead", obj);
  dead->onCreated->Deactivate();
  targeted->AddLinkTo(dead);
  dead->Destroy();
  // Each setup changes one condition after the common state has been restored. "before" means that
  // the search left the current enemy untouched, "none" that it cleared it. For the guard radius,
  // the player's ship at 1000 and the anchor at 1500 are 480 apart between surfaces: inside 1000,
  // but outside 400.
  const struct {
    const char* why;
    std::function<void()> setup;
    const char* enemy;
  } cases[] = {
      {"a dead attacker's link holds no place", [] {}, "pship"},
      {"another attacker fills the place", [&] { targeted->AddLinkTo(other); }, "none"},
      {"the ship attacks it already", [&] { targeted->AddLinkTo(ship); }, "before"},
      {"the player hides", [&] { pship->invisible->setValue(1); }, "none"},
      {"the player is beyond the guard radius", [&] { model->maxAnchorRange->setValue(400); }, "none"},
      {"no anchor", [&] { model->curAnchor->setValue(nullptr); }, "none"},
      {"an anchor without a unit", [&] { anchor->SetBRUHex(nullptr); anchor->hex->setValue(nullptr); }, "before"},
      {"a friendly ship", [&] { ship->fraction->stringUpdate("traders"); Lua("engine_SetVar('fractions.pirates.attitudes.player', '60')"); }, "none"},
      {"a request comes next", [&] { targeted->AddLinkTo(other); model->helpEnemy->setValue(requested); }, "requested"},
  };
  // One row takes the anchor's unit away, so the pointer is kept here to be put back before the
  // next row.
  TBaseRenderUnit* anchorUnit = anchor->GetBRUHex();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The fixture's trader is friendly to the player with 70, so it becomes a pirate, whose 10
    // makes the player's ship a valid enemy.
    ship->fraction->stringUpdate("pirates");
    Lua("engine_SetVar('fractions.pirates.attitudes.player', '10')");
    pship->invisible->setValue(0);
    anchor->SetBRUHex(anchorUnit);
    model->curAnchor->setValue(anchor);
    model->maxAnchorRange->setValue(1000);
    // A known enemy is set before each search, so an unchanged result can be told from a cleared
    // one.
    model->curEnemy->setValue(other);
    c.setup();
    Event(model, "searshBestEnemy")->Event();
    auto* enemy = dynamic_cast<TBaseGameObject*>(model->curEnemy->Value());
    const std::string name = enemy == other ? "before" : enemy ? enemy->Name() : "none";
    EXPECT_EQ(name, c.enemy);
    if (name != "before") {
      // When the search changes the enemy, the attack target follows it, also when both become
      // null.
      EXPECT_EQ(model->curAttackTarget->Value(), static_cast<TEngineObject*>(enemy));
    }
    if (std::string(c.enemy) == "requested") {
      // A request is used up when it is taken, so it cannot choose the same enemy again at the
      // next search.
      EXPECT_EQ(model->helpEnemy->Value(), nullptr);
    }
    // Links left by a row would fill the place for an attacker and make the following rows fail
    // for the wrong reason.
    for (TEngineObject* o : {static_cast<TEngineObject*>(other), static_cast<TEngineObject*>(ship)})
      targeted->RemoveLinkTo(o);
  }
}

// Guns of the two groups follow the shield: kinetic without one, energy with one at 50. The beam
// has bullet type 1 and follows its range of 100 to 1000 instead, whatever its group. At x = 1100
// the distance is 1080 and at x = 110 it is 90, so it goes off at both. The rockets, of weapon
// type 3, are left alone and never appear.
TEST_F(Ai, TheBestWeaponsFollowTheEnemysShieldAndRange) {
  TGameObject* enemy = Ship("enemy", "pirates", 520);  // 500 from the ship's surface
  model->curEnemy->setValue(enemy);
  std::string switched;
  // The slots are filled in the order of the calls, and the expected texts list the weapons in
  // that order.
  auto gun = [&](const char* name, int weaponType, int cls, const char* group, int bulletType = 0) {
    auto* item = new TGameItem(name, SystemNode("items"));
    item->onCreated->Deactivate();
    item->weaponType->setValue(weaponType);
    item->itemClass->setValue(cls);
    item->Find("group")->stringUpdate(group);
    item->Find("bulletType")->stringUpdate(std::to_string(bulletType));
    item->minRange->setValue(100);
    item->Find("range")->stringUpdate("1000");
    item->onEnable->SetCallback([&switched, name](TEngineObject*, TEngineObject*) { switched += std::string(name) + "+ "; });
    item->onDisable->SetCallback([&switched, name](TEngineObject*, TEngineObject*) { switched += std::string(name) + "- "; });
    auto* slot = new TGameSlot(std::string("s_") + name, ship->slots);
    slot->item->setLinkValue(item);
    return item;
  };
  gun("kinetic", 1, 1, "kinetic");
  gun("energy", 1, 1, "energy");
  gun("rockets", 3, 1, "kinetic");
  gun("beam", 1, 1, "energy", 1);
  // An event is expected for each gun in every row, even when its state does not change:
  // "kinetic-" comes twice running.
  const struct {
    float shield;
    float enemyX;
    const char* switched;
  } cases[] = {
      {0, 520, "kinetic+ energy- beam+ "},
      {50, 520, "kinetic- energy+ beam+ "},
      {50, 1100, "kinetic- energy+ beam- "},
      {0, 110, "kinetic+ energy- beam- "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switched);
    switched.clear();
    enemy->Gauge("shield")->max->setValue(100);
    enemy->Gauge("shield")->cur->setValue(c.shield);
    MoveTo(enemy, c.enemyX);
    Event(model, "activateBestWeapon")->Event();
    EXPECT_EQ(switched, c.switched);
  }
}

// A shield of 50 would turn the kinetic gun off if an energy gun were fitted, as in the test
// above. With no other group to change to, neither event fires.
TEST_F(Ai, AGunOfTheOnlyGroupStaysOnWhateverTheShield) {
  TGameObject* enemy = Ship("enemy", "pirates", 520);
  model->curEnemy->setValue(enemy);
  auto* item = new TGameItem("kinetic", SystemNode("items"));
  item->onCreated->Deactivate();
  item->weaponType->setValue(1);
  item->itemClass->setValue(1);
  item->Find("group")->stringUpdate("kinetic");
  std::string switched;
  item->onEnable->SetCallback([&](TEngineObject*, TEngineObject*) { switched += "+"; });
  item->onDisable->SetCallback([&](TEngineObject*, TEngineObject*) { switched += "-"; });
  (new TGameSlot("s", ship->slots))->item->setLinkValue(item);
  enemy->Gauge("shield")->max->setValue(100);
  enemy->Gauge("shield")->cur->setValue(50);
  Event(model, "activateBestWeapon")->Event();
  EXPECT_EQ(switched, "");
}

TEST_F(Ai, ShipModelsAreCountedWhileTheyLive) {
  // The fixture's own model is already counted here, so the test compares differences and not
  // absolute numbers.
  const int32_t before = Statistics().gameAiCounter->Value();
  auto* another = new TGameObjectShipAIModel("ai", Ship("other", "traders", 0));
  EXPECT_EQ(Statistics().gameAiCounter->Value(), before + 1);
  another->Destroy();
  EXPECT_EQ(Statistics().gameAiCounter->Value(), before);
}

// Against size 2, a weapon needs bullet type 1 and the distance of 500 within its own band: 100 to
// 1000 fits, 600 to 1000 does not. Against sizes 0 and 1 the choice turns round, and the plain gun
// goes on while both range weapons go off. The device, of item class 2, is switched off in all
// three rows.
TEST_F(Ai, TheAdvancedModelArmsOnlyRangeWeaponsInBandAgainstASizeTwoTarget) {
  auto* advanced = new TGameObjectAdvancedAiModel("ai", ship);
  TGameObject* enemy = Ship("enemy", "pirates", 520);  // 500 from the ship's surface
  advanced->curEnemy->setValue(enemy);
  std::string switched;
  auto item = [&](const char* name, int cls, int bulletType, float minRange, float range) {
    auto* it = new TGameItem(name, SystemNode("items"));
    it->onCreated->Deactivate();
    it->itemClass->setValue(cls);
    it->Find("bulletType")->stringUpdate(std::to_string(bulletType));
    it->minRange->setValue(minRange);
    it->Find("range")->stringUpdate(std::to_string(range));
    it->onEnable->SetCallback([&switched, name](TEngineObject*, TEngineObject*) { switched += std::string(name) + "+ "; });
    it->onDisable->SetCallback([&switched, name](TEngineObject*, TEngineObject*) { switched += std::string(name) + "- "; });
    (new TGameSlot(std::string("s_") + name, ship->slots))->item->setLinkValue(it);
  };
  item("gun", 1, 0, 0, 0);
  item("inBand", 1, 1, 100, 1000);
  item("tooClose", 1, 1, 600, 1000);
  item("device", 2, 0, 0, 0);
  const struct {
    int size;
    const char* switched;
  } cases[] = {
      {2, "gun- inBand+ tooClose- device- "},
      {0, "gun+ inBand- tooClose- device- "},
      {1, "gun+ inBand- tooClose- device- "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    switched.clear();
    enemy->size->setValue(c.size);
    Event(advanced, "activateBestWeapon")->Event();
    EXPECT_EQ(switched, c.switched);
  }
}

// The distances fall into the three attack bands: 3000 is above 2500, 1500 lies between the
// limits, and 500 is below 1000. The heavy model queues a different sequence for each, under names
// ending in "_heavy", which must exist first. The follower gets the same event and must queue
// nothing.
TEST_F(Ai, HeavyShipsPlayTheHeavyManoeuvresAndFollowersNoneByDistance) {
  for (const char* name : {"newAttackManeur_heavy", "continueAttackManeur_heavy", "leaveFromObj_heavy"})
    Lua(std::string("engine_AddVar('sequences', '") + name + "', 'TGameObjTaskManager')");
  TGameObject* target = Ship("target", "pirates", 0);
  auto* queue = dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
  const struct {
    int distance;
    const char* heavyTask;
  } cases[] = {{3000, "newAttackManeur_"}, {1500, "continueAttackManeur_"}, {500, "leaveFromObj_"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    MoveTo(target, c.distance + 20.0f);
    // Both models are made anew in each row, so a "near" flag set at one distance cannot affect
    // the next.
    auto* follower = new TGameObjectFollowerAIModel("ai", ship);
    follower->curAttackTarget->setValue(target);
    Event(follower, "werifyAttackDistance")->Event();
    EXPECT_EQ(queue->First(), nullptr);
    follower->Destroy();
    auto* heavy = new THeavyShipAiModel("ai", ship);
    heavy->curAttackTarget->setValue(target);
    Event(heavy, "werifyAttackDistance")->Event();
    // Only the start of the task's name is compared, so whatever follows the prefix is left open;
    // the full name is printed on failure.
    EXPECT_EQ(queue->curTask->Value().rfind(c.heavyTask, 0), 0u) << queue->curTask->Value();
    // The queue is emptied because the next row first checks that a follower leaves it empty.
    queue->Flush();
    heavy->Destroy();
  }
}

}  // namespace
