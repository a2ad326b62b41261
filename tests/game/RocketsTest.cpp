// Rockets, mines and containers: mesh names (another against the player's
// ship), homing commands with their arguments, the count on the target, a
// target gone invisible, the life time ending in a splash, the explosion
// acting once, the mine's side, its scan and its way back to its post, the
// container's effects.
#include <functional>
#include <string>
#include <utility>

#include "GameTestSupport.h"
#include "core/Handles.h"
#include "core/LuaArgs.h"
#include "game/ge_damage.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_mesh.h"
#include "game/ge_rockets.h"
#include "game/ge_statistics.h"
#include "game/ge_triggers.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Helper.h"

namespace {

using gametest::GameTree;

// Placed on a unit of its own instead of at a launcher of the world.
template <class Base>
class Placed : public Base {
 public:
  using Base::Base;
  D3DXVECTOR3 at{0, 0, 0};
  std::vector<TBaseRenderUnit*>* units = nullptr;

 protected:
  void Place() override {
    TBaseRenderUnit* u = gametest::UnitAt(at.x, 5);
    units->push_back(u);
    this->SetBRUHex(u);
  }
};

class Rockets : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    for (const char* m : {"general_missile", "rocket_a", "rocket_p"}) new TGameMesh(m, SystemNode("mesh"));
    Lua("commands = {} function engine_PhCommand(...) table.insert(commands, table.concat({...}, '|')) end");
    Lua("mines = {} iActiveHelpers = {} function iActiveHelpers.i_AddMineAHHers(h) table.insert(mines, h) end");
    for (const char* f : {"player", "pirates", "traders"})
      Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    Lua("engine_SetVar('fractions.player.attitudes.pirates', '10')");
  }
  void TearDown() override {
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  // A ship of the fraction at x (radius 50), with hull 100.
  TGameObject* Ship(const char* name, float x, const char* fraction = "pirates") {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->SOClass->setValue(TGameObject::kShip);
    s->fraction->stringUpdate(fraction);
    for (const char* g : {"durability", "defencefactor"}) {
      s->Gauge(g)->max->setValue(100);
      s->Gauge(g)->cur->setValue(100);
    }
    TBaseRenderUnit* u = gametest::UnitAt(x, 50);
    units_.push_back(u);
    s->SetBRUHex(u);
    s->isTargeted->Activate();
    return s;
  }
  template <class T = TGameObjectRocket>
  Placed<T>* Launch(TBaseGameSceneObject* target, float x = 0) {
    auto* r = new Placed<T>("rocket", obj);
    r->at = D3DXVECTOR3(x, 0, 0);
    r->units = &units_;
    r->setCurTarget(target);
    r->setLifetime(10);
    return r;
  }
  std::string Commands() { return Eval("table.concat(commands, ';')"); }
  // The engine root whose helpers mark the mines' posts, for the test's run.
  void WithPosts(const std::function<void()>& run) {
    const TBRUComponentMakers makers = BRUMakers();
    RegisterHelperMakers();
    auto* engine = new TEngineClass();
    TEngineClass* const savedEngine = std::exchange(EngineRoot(), engine);
    run();
    EngineRoot() = savedEngine;
    if (engine->DiscardBRU()) engine->Release();
    DestroyManager().Process();
    BRUMakers() = makers;
  }
  // A mine loses its enemy in each way and goes back to its post.
  void LoseEachWay();
  // A mine's post armed, pooled, saved and loaded.
  void ArmPoolSaveAndLoad();
  std::vector<TBaseRenderUnit*> units_;
};

TEST_F(Rockets, ARocketTakesItsMeshHomesOnItsTargetAndIsCountedThere) {
  // The player's ship may be shown another rocket than the others.
  TGameObject* pship = Ship("pship", 2000);
  GameGlobals().player->ship->linkTable = obj;
  GameGlobals().player->ship->setValue(pship);
  TGameObject* other = Ship("other", 3000);
  struct Case {
    const char* what;
    const char* spacemodel;
    const char* toPlayer;  // "spacemodel2player"
    bool atPlayer;
    const char* mesh;
  } cases[] = {{"no names", "", "", false, "general_missile"},
               {"at another ship", "rocket_a", "rocket_p", false, "rocket_a"},
               {"at the player's ship", "rocket_a", "rocket_p", true, "rocket_p"},
               {"at the player's ship without a name for it", "rocket_a", "", true, "general_missile"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGameObjectRocket* r = Launch(c.atPlayer ? pship : other);
    r->spacemodel->setValue(c.spacemodel);
    r->spacemodel2player->setValue(c.toPlayer);
    EXPECT_EQ(r->MeshName(), c.mesh);
    r->Destroy();  // never launched
  }
  TGameObject* ship = Ship("ship \"one\"", 1000);
  TGameObjectRocket* r = Launch(ship);
  Tick(0);  // created
  EXPECT_EQ(r->SOClass->Value(), TGameObjectRocket::kSOClass);
  EXPECT_EQ(Commands(), r->Name() + "|approachToObj||ship \"one\"|0|0|1");
  EXPECT_EQ(ship->Find("targetedRocket")->stringValue(), "1");
  EXPECT_EQ(ship->Find("targetedRocketList")->ChildCount(), 1);
  EXPECT_TRUE(r->onTick->IsActive());
}

TEST_F(Rockets, ALockingRocketTellsTheTargetsPilotWhenItHasOne) {
  struct Case {
    const char* model;
    bool withEvent;
    int told;
  } cases[] = {{"fighter", true, 1}, {"", true, 0}, {"fighter", false, 0}};
  Lua("ai = { fighter = { engineType = 'TGameObjectEmptyShipAIModel' } }");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.withEvent ? " with event" : " without event"));
    TGameObject* ship = Ship("pilot", 1000);
    // "" stands for a model never named.
    if (*c.model) dynamic_cast<TGameObjectStringParam*>(ship->Find("ai_model"))->setValue(c.model);
    int told = 0;
    TEngineObject *object = nullptr, *data = nullptr;
    if (c.withEvent) {
      auto* event = new TGameEvent("onRocketLock", ship->Find("ai"));
      event->SetCallback([&](TEngineObject* o, TEngineObject* d) {
        ++told;
        object = o;
        data = d;
      });
    }
    TGameObjectRocket* r = Launch(ship);
    Tick(0);
    EXPECT_EQ(told, c.told);
    if (c.told) {
      // The pilot hears of the rocket as the event's data; its ship stays the event's object.
      EXPECT_EQ(data, r);
      EXPECT_EQ(object, ship);
    }
    EXPECT_EQ(ship->Find("targetedRocket")->stringValue(), "1");
    ship->Destroy();
    r->Destroy();
    Tick(0);
  }
}

TEST_F(Rockets, ARocketIsCountedLiveFromItsCreationToItsDestruction) {
  TStatisticCounter* live = Statistics().gameRocketCounter;
  const int32_t before = live->Value();
  auto* flown = Launch(nullptr);
  auto* early = Launch(nullptr);
  early->Destroy();  // before its creation: never counted
  Tick(0);
  EXPECT_EQ(live->Value(), before + 1);
  flown->onCreatedFunc(flown, nullptr);  // created once only
  EXPECT_EQ(live->Value(), before + 1);
  flown->Destroy();
  EXPECT_EQ(live->Value(), before);
}

TEST_F(Rockets, ARocketWhoseTargetVanishesGoesWithoutExploding) {
  TGameObject* ship = Ship("ship", 20);
  auto* r = Launch(ship);
  auto* dmg = new TDamageEffect("dmg", r->effects);
  dmg->damage->setValue(50);
  dmg->splash->setValue(100);
  Tick(0);
  dynamic_cast<TGameObjectInvisibilityParam*>(ship->Find("invisible"))->setValue(1);
  Tick(30);
  EXPECT_EQ(ship->Find("targetedRocket")->stringValue(), "0");
  EXPECT_FLOAT_EQ(ship->Gauge("durability")->cur->Value(), 100.0f);
}

TEST_F(Rockets, AtTheEndOfItsLifeARocketExplodesOnceAndItsSplashReachesShips) {
  TGameObject* ship = Ship("ship", 100);  // surface distance 45
  TGameObject* far = Ship("far", 1000);
  auto* r = Launch(far);
  r->setLifetime(0.05f);
  auto* dmg = new TDamageEffect("dmg", r->effects);
  dmg->onCreated->Deactivate();
  dmg->damage->setValue(50);
  dmg->splash->setValue(90);
  int destroyed = 0;
  r->onDestroyed->SetCallback([&](TEngineObject* o, TEngineObject* d) {
    ++destroyed;
    r->onDestroyedFunc(o, d);
  });
  Tick(0);
  Tick(30);
  EXPECT_EQ(destroyed, 0);
  Tick(30);  // 0.06 s: its life is over
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(r->isDestroyed->Value(), 1);
  EXPECT_EQ(far->Find("targetedRocket")->stringValue(), "0");
  // The splash: 1 - 45²/90² of 50 (the rocket itself is no ship, so no defence of its own).
  r->onCollisionFunc(r, ship);
  EXPECT_NEAR(ship->Gauge("durability")->cur->Value(), 100.0f - 50.0f * 0.75f, 1e-3);
  // A second explosion does nothing more.
  r->onDestroyed->Event();
  int deffects = 0;
  for (TBaseGameObject* c : *r->effects->Children())
    if (c && c->Name() == "deffect") ++deffects;
  EXPECT_EQ(deffects, 1);
  Tick(0);  // "deffect" fires "onDeleted": the rocket goes (and is freed)
  EXPECT_EQ(obj->Find("rocket"), nullptr);
}

TEST_F(Rockets, AMineWithoutSpawnerIsThePlayersAndChasesOnlyHostileVisibleShipsInReach) {
  TGameObject* neutral = Ship("trader", 100, "traders");
  TGameObject* hidden = Ship("hidden", 120);
  dynamic_cast<TGameObjectInvisibilityParam*>(hidden->Find("invisible"))->setValue(1);
  TGameObject* distant = Ship("distant", 1000);
  TGameObject* enemy = Ship("enemy", -200);
  (void)neutral;
  (void)distant;
  auto* mine = Launch<TGameObjectMine>(nullptr);
  mine->activateRadius->setValue(300);
  mine->activateTime->setValue(0);
  mine->setLifetime(100);
  Tick(0);  // created
  EXPECT_EQ(mine->SOClass->Value(), TGameObjectMine::kSOClass);
  ASSERT_NE(mine->fraction->Fraction(), nullptr);
  EXPECT_EQ(mine->fraction->Fraction()->Name(), "player");
  EXPECT_EQ(Eval("mines[1]"), HandleTextOf(mine));
  EXPECT_FALSE(mine->onTick->IsActive());  // inert until ready
  Tick(30);  // "reffect": ready
  EXPECT_TRUE(mine->onTick->IsActive());
  Tick(30);
  EXPECT_EQ(mine->enemyFound->Value(), 1);
  EXPECT_EQ(mine->getCurTarget(), enemy);
  EXPECT_EQ(enemy->Find("targetedMines")->stringValue(), "1");
  // The enemy gets away: the mine goes back to its post.
  enemy->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(-2000, 0, 0));
  Lua("commands = {}");
  Tick(30);
  EXPECT_EQ(mine->enemyFound->Value(), 0);
  EXPECT_EQ(mine->getCurTarget(), nullptr);
  EXPECT_EQ(enemy->Find("targetedMines")->stringValue(), "0");
  EXPECT_EQ(Commands().rfind(mine->Name() + "|stop||0;" + mine->Name() + "|goToHelperHex||", 0), 0u) << Commands();
}

// However it loses its enemy, a mine stops and goes back to its post: the
// helper it set where it stood when it became ready.
TEST_F(Rockets, AMineThatLosesItsEnemyStopsAndGoesBackToItsPost) {
  WithPosts([&] { LoseEachWay(); });
}

void Rockets::LoseEachWay() {
  const struct {
    const char* what;
    std::function<void(TGameObject*)> lose;
    bool gone;  // the enemy with it
  } cases[] = {
      {"out of reach", [](TGameObject* enemy) { enemy->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(-2000, 0, 0)); }, false},
      {"hidden",
       [](TGameObject* enemy) { dynamic_cast<TGameObjectInvisibilityParam*>(enemy->Find("invisible"))->setValue(1); }, false},
      {"gone", [](TGameObject* enemy) { enemy->Destroy(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameObject* enemy = Ship("enemy", -200);
    auto* mine = Launch<TGameObjectMine>(nullptr);
    mine->activateRadius->setValue(300);
    mine->activateTime->setValue(0);
    mine->setLifetime(100);
    Tick(0);   // created
    Tick(30);  // ready at its post
    Tick(30);  // the enemy found
    ASSERT_EQ(mine->getCurTarget(), enemy);
    TEngineObject* post = mine->PostUnit();
    ASSERT_NE(post, nullptr);
    Lua("commands = {}");
    c.lose(enemy);
    Tick(30);
    EXPECT_EQ(mine->enemyFound->Value(), 0);
    EXPECT_EQ(mine->getCurTarget(), nullptr);
    EXPECT_EQ(Commands(), mine->Name() + "|stop||0;" + mine->Name() + "|goToHelperHex||" + HandleTextOf(post));
    if (!c.gone) {
      EXPECT_EQ(enemy->Find("targetedMines")->stringValue(), "0");
      enemy->Destroy();
    }
    mine->Destroy();
    Tick(0);
  }
}

TEST_F(Rockets, AContainerStopsAndEnablesItsEffectsOnItself) {
  auto* box = Launch<TGameObjectContainer>(nullptr);
  auto* magnet = new TMagnitEffect("magnet", box->effects);
  magnet->onCreated->Deactivate();
  Tick(0);
  EXPECT_EQ(box->SOClass->Value(), TGameObjectContainer::kSOClass);
  EXPECT_EQ(Commands(), box->Name() + "|stop||0");
  EXPECT_EQ(magnet->enabled, 1);
  EXPECT_EQ(magnet->damagingObject->Value(), box);
}

}  // namespace

namespace {

// An armed mine keeps its post as the dynamic trigger "sh" under it, bound to
// the mine and standing where the mine stood: a mine made anew, one taken
// from its pool (each use with a post of its own), the saved mine's tree,
// and a loaded mine whose trigger came back without its link and its point.
TEST_F(Rockets, AnArmedMineKeepsItsPostAsTheTriggerShUnderItInPoolsAndSaves) {
  WithPosts([&] { ArmPoolSaveAndLoad(); });
}

void Rockets::ArmPoolSaveAndLoad() {
  // The mine's post as scripts and the engine see it.
  auto expectPost = [&](TGameObjectMine* mine) {
    const std::string path = mine->GetPath();
    EXPECT_EQ(Eval("engine_IsVar('" + path + ".sh')"), "1");
    EXPECT_NE(Eval("engine_GetTable('" + path + "')").find("[[sh]]"), std::string::npos);
    auto* post = dynamic_cast<TGameDinamicTrigger*>(mine->Find("sh"));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(mine->standingHelper->Value(), post);
    EXPECT_EQ(post->parentShip->Value(), mine);
    ASSERT_NE(post->GetBRUHex(), nullptr);
    EXPECT_EQ(mine->PostUnit(), post->GetBRUHex());
    D3DXVECTOR3 at, own(0, 0, 0);
    post->GetBRUHex()->GetPosition(at);
    if (mine->GetBRUHex()) mine->GetBRUHex()->GetPosition(own);
    EXPECT_EQ(at, own);
  };
  {
    SCOPED_TRACE("armed");
    auto* mine = Launch<TGameObjectMine>(nullptr, 120);
    mine->activateTime->setValue(0);
    Tick(0);   // created
    Tick(30);  // ready at its post
    expectPost(mine);
    SCOPED_TRACE("saved");
    Lua("function saveData(path, file) savedSh = exec_table.sh ~= nil end");
    mine->SaveToFile("mine.lua");
    EXPECT_EQ(Eval("tostring(savedSh)"), "true");
    mine->Destroy();
    Tick(0);
  }
  {
    SCOPED_TRACE("pooled");
    Lua("function engine_AddRocketAdv() end");
    uint32_t first = 0;
    for (int use = 1; use <= 2; ++use) {
      SCOPED_TRACE(use);
      Lua("engine_AddCashedVar('obj', 'pooled', 'TGameObjectMine')");
      auto* mine = dynamic_cast<TGameObjectMine*>(obj->Find("pooled"));
      ASSERT_NE(mine, nullptr);
      mine->onReady->Event();
      expectPost(mine);
      int posts = 0;
      for (TBaseGameObject* c : *mine->Children()) posts += c && c->Name() == "sh";
      EXPECT_EQ(posts, 1);
      if (use == 2) EXPECT_NE(HandleRegistry().HandleOf(mine->Find("sh")), first);
      first = HandleRegistry().HandleOf(mine->Find("sh"));
      Lua("engine_DelVar('obj.pooled')");
      Tick(0);  // back to its pool
    }
  }
  {
    SCOPED_TRACE("loaded");
    auto* mine = Launch<TGameObjectMine>(nullptr, 60);
    mine->activateTime->setValue(100);
    Tick(0);
    // The load makes the saved trigger under the mine; the link and the
    // helper's point are no part of a save.
    Lua("engine_AddVar('obj.rocket', 'sh', 'TGameDinamicTrigger')");
    Tick(0);
    Lua("commands = {}");
    mine->returnToPost();
    expectPost(mine);
    EXPECT_EQ(Commands(), mine->Name() + "|stop||0;" + mine->Name() + "|goToHelperHex||" + HandleTextOf(mine->PostUnit()));
    mine->Destroy();
    Tick(0);
  }
}

}  // namespace
