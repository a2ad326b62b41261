// Game objects taking damage and being destroyed: indestructible ships,
// friendly and enemy kills by the player, the player's share of damage and
// its camera shake, destroy effects delaying "onDeleted", damage effects
// switched by their gauge, effect lists, and wrecks.
#include <algorithm>

#include "GameTestSupport.h"
#include "core/SErrorLog.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "game/ge_fractions.h"
#include "game/ge_fxlinks.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_statistics.h"
#include "game/ge_world.h"
#include "physics/PhysicsTestSupport.h"
#include "platform/Platform.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/ReadmeParts.h"

namespace {

using gametest::FirstReport;
using gametest::Reports;
using gametest::GameTree;

// A damage of fixed values that takes its "damage" off the hull when applied.
class TestDamage : public TGameObjectEffect, public IGameDamageApply {
 public:
  TestDamage(const std::string& name, TBaseGameObject* parent) : TGameObjectEffect(name, parent) {
    for (const char* n : {"damage", "shieldDamage", "armorDamage"}) new TGameObjectSubParam(n, this);
  }
  void apply(TGameObject* target) override {
    auto* hull = dynamic_cast<TGameObjectParam*>(target->param->Find("durability"));
    hull->cur->setValue(hull->cur->Value() - Find("damage")->singleValue());
  }
};

// The effect objects the tests make come from pools of their own: one left
// in a shared pool by an earlier test would keep that test's lists.
class GameObjectDamage : public gametest::PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    SpVars().Put("cam.fov", 60.0f);
    savedCamera_ = GameCamera();
    GameCamera() = &camera;
    camera.Init();
    for (const char* f : {"player", "pirates", "traders"}) Lua(std::string("engine_AddVar('fractions', '") + f + "', 'TFraction')");
    Lua("engine_SetVar('fractions.player.attitudes.pirates', '20') engine_SetVar('fractions.player.attitudes.traders', '70')");
    Lua("failed = 0 ingame = { MissionFailed = function(n) failed = failed + n end }");
    // The player's links as the player keeps them.
    TPlayer* player = GameGlobals().player;
    shipLink = new TGameObjectLinkParam("ship", player);
    shipLink->linkTable = obj;
    stats = new TGameStatistics("statistics", player);
    pship = Ship("pship", "player", 1000);
    shipLink->setValue(pship);
  }
  void TearDown() override {
    GameCamera() = savedCamera_;
    PooledGameTree::TearDown();
  }
  TGameObject* Ship(const char* name, const char* fraction, float hull) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();  // not placed in a world
    s->fraction->stringUpdate(fraction);
    s->displayName->setValue(name);
    auto* d = dynamic_cast<TGameObjectParam*>(s->param->Find("durability"));
    d->max->setValue(hull);
    d->cur->setValue(hull);
    return s;
  }
  float Hull(TGameObject* s) { return dynamic_cast<TGameObjectParam*>(s->param->Find("durability"))->cur->Value(); }
  // Fires the ship's "onDamaged" with a damage of the value, shot by the initiator.
  void Hit(TGameObject* target, float damage, TBaseGameObject* by) {
    auto* e = new TestDamage("hit", target->effects);
    e->Find("damage")->stringUpdate(std::to_string(damage));
    e->initiatorLink->setValue(by);
    target->onDamaged->SetEventData(e);
    target->onDamaged->Event();
  }

  TGameCamera camera;
  TGameObjectLinkParam* shipLink = nullptr;
  TGameStatistics* stats = nullptr;
  TGameObject* pship = nullptr;
  TGameCamera* savedCamera_ = nullptr;
};

TEST_F(GameObjectDamage, HitsByFriendsEnemiesAndThePlayerFollowTheAttitudes) {
  struct Case {
    const char* fraction;
    float indestructable;
    bool byPlayer;
    float hull;
    int destroyed, missionFailed, friendHits, enemyHits, enemyKills;
  } cases[] = {
      // Indestructible, hit for 2000 by an enemy: kept whole.
      {"pirates", 1, false, 1000, 0, 0, 0, 0, 0},
      // The same hit by the player at attitude 70: destroyed, the mission fails.
      {"traders", 1, true, 0, 1, 1, 1, 0, 0},
      // An enemy of the player: destroyed and counted.
      {"pirates", 0, true, 0, 1, 0, 0, 1, 1},
      // Hit by someone else: destroyed, nothing counted.
      {"traders", 0, false, 0, 1, 0, 0, 0, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    Lua("failed = 0");
    TGameObject* other = Ship(("other" + std::to_string(i)).c_str(), "pirates", 100);
    TGameObject* s = Ship(("ship" + std::to_string(i++)).c_str(), c.fraction, 1000);
    s->indestructable->setValue(c.indestructable);
    const int32_t friendBefore = stats->damageFriendCounter->Value(), enemyBefore = stats->damageEnemyCounter->Value(),
                  killsBefore = stats->destroyedEnemyCounter->Value();
    Hit(s, 2000, c.byPlayer ? static_cast<TBaseGameObject*>(pship) : other);
    EXPECT_EQ(Hull(s), c.hull);
    EXPECT_EQ(s->isDestroyed->Value(), c.destroyed);
    EXPECT_EQ(Eval("failed"), std::to_string(c.missionFailed));
    EXPECT_EQ(stats->damageFriendCounter->Value() - friendBefore, c.friendHits);
    EXPECT_EQ(stats->damageEnemyCounter->Value() - enemyBefore, c.enemyHits);
    EXPECT_EQ(stats->destroyedEnemyCounter->Value() - killsBefore, c.enemyKills);
  }
  // The enemy killed by the player is in the destroyed list by name.
  ASSERT_NE(stats->destroyedEnemyes->Children(), nullptr);
  EXPECT_EQ(stats->destroyedEnemyes->ChildCount(), 1);
}

TEST_F(GameObjectDamage, ThePlayersShipTakesItsShareAndTheCameraShakesForTheDamage) {
  struct Case {
    float share, damage, hullLost, quakeSeconds;
  } cases[] = {
      {100, 110, 110, 3},  // (110 - 20) / 30 = 3
      {100, 30, 30, 1},    // below 1: 1
      {100, 500, 500, 3},  // above 3: 3
      {50, 100, 50, 1},    // half of 100; (50 - 20) / 30 = 1
      {50, 200, 100, 2.6666667f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    GameGlobals().bal->Find("playerShipDamagedProcent")->stringUpdate(std::to_string(c.share));
    const float before = Hull(pship);
    Hit(pship, c.damage, nullptr);
    EXPECT_FLOAT_EQ(before - Hull(pship), c.hullLost);
    EXPECT_FLOAT_EQ(camera.Camera()->QuakeDuration(), c.quakeSeconds);
    EXPECT_FLOAT_EQ(camera.Camera()->QuakeFrequency(), 60);
    EXPECT_FLOAT_EQ(camera.Camera()->QuakeAmplitude(), 1);
    pship->param->Find("durability")->stringUpdate("1000");
  }
}

// The chase view behind the player's ship: a hit shakes the view direction
// (the eye stays where it is) while the quake runs, and once it is over the
// view is back on the ship's heading. Driven by 20 ms camera ticks.
TEST_F(GameObjectDamage, ADamageQuakeShakesTheChaseViewAndTheViewSettlesAfterIt) {
  phtest::SceneMakers makers;
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
  unit->AddHelper("cam_from", D3DXVECTOR3(0, -15, 4));
  TBaseGameObjectList* type = phtest::MakeMeshType("ship", phtest::ShipValues());
  auto* config = new PhConfigObjClass(type, unit);
  auto* physics = new BaseAIUnitClass(unit, config);
  config->Free();
  physics->SetPosition(D3DXVECTOR3(100, 200, 300));
  pship->SetBRUHex(unit);
  camera.SetLookAtObject(unit);
  camera.StartAlignToObjOri({});
  ASSERT_TRUE(camera.Camera()->HasMode(CAM_FLY2));
  for (int i = 0; i < 5; ++i) camera.Tick(20);
  D3DXVECTOR3 forward, side, up, eye, dir;
  physics->GetBasis(&forward, &side, &up);
  const D3DXVECTOR3 heading = forward * 100.0f;
  camera.GetPosition(eye);
  const D3DXVECTOR3 steadyEye = eye;
  auto offHeading = [&] {
    camera.GetDirection(dir);
    const D3DXVECTOR3 d = dir - heading;
    return D3DXVec3Length(&d);
  };
  EXPECT_LT(offHeading(), 1e-3f);

  Hit(pship, 50, nullptr);  // (50 - 20) / 30: one second, amplitude 1
  ASSERT_TRUE(camera.Camera()->HasMode(CAM_QUAKE));
  float most = 0;
  for (int i = 0; i < 25; ++i) {  // the first half second
    camera.Tick(20);
    most = std::max(most, offHeading());
    camera.GetPosition(eye);
    EXPECT_EQ(eye, steadyEye);
  }
  EXPECT_GT(most, 0.3f);
  for (int i = 0; i < 26; ++i) camera.Tick(20);  // past the second (sums of 0.02 s fall short of it)
  EXPECT_FALSE(camera.Camera()->HasMode(CAM_QUAKE));
  camera.Tick(20);
  EXPECT_LT(offHeading(), 1e-3f);
  camera.GetPosition(eye);
  EXPECT_EQ(eye, steadyEye);

  pship->SetBRUHex(nullptr);
  physics->Free();
  unit->Free();
  type->FreeSubtree();
}

// The chase view holds the ship it follows by handle. When the ship goes
// (its physics unit freed as a destroyed ship's is, the unit taken from the
// camera, or the unit freed outright) the view ends: the next camera steps
// leave the eye where it was and never read the freed ship.
TEST_F(GameObjectDamage, TheChaseViewEndsWhenTheShipItFollowsIsGone) {
  enum class Gone { PhysicsFreed, RemovedFromCamera, UnitFreed };
  const struct {
    const char* name;
    Gone how;
  } cases[] = {{"physics unit freed", Gone::PhysicsFreed},
               {"removed from the camera", Gone::RemovedFromCamera},
               {"unit freed", Gone::UnitFreed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phtest::SceneMakers makers;
    TBaseRenderUnit* unit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
    unit->AddHelper("cam_from", D3DXVECTOR3(0, -15, 4));
    TBaseGameObjectList* type = phtest::MakeMeshType("ship", phtest::ShipValues());
    auto* config = new PhConfigObjClass(type, unit);
    auto* physics = new BaseAIUnitClass(unit, config);
    config->Free();
    physics->SetPosition(D3DXVECTOR3(100, 200, 300));
    camera.SetLookAtObject(unit);
    camera.StartAlignToObjOri({});
    ASSERT_TRUE(camera.Camera()->HasMode(CAM_FLY2));
    camera.Tick(20);
    D3DXVECTOR3 eye, after;
    camera.GetPosition(eye);
    switch (c.how) {
      case Gone::PhysicsFreed:
        physics->Free();
        break;
      case Gone::RemovedFromCamera:
        camera.Camera()->RemoveObject(unit);
        EXPECT_FALSE(camera.Camera()->HasMode(CAM_FLY2));
        physics->Free();
        break;
      case Gone::UnitFreed:
        physics->Free();
        unit->Free();
        unit = nullptr;
        break;
    }
    for (int i = 0; i < 3; ++i) camera.Tick(20);
    camera.GetPosition(after);
    EXPECT_EQ(after, eye);
    if (c.how == Gone::UnitFreed) {
      EXPECT_FALSE(camera.Camera()->HasMode(CAM_FLY2));
      EXPECT_TRUE(camera.Camera()->Objects().empty());
    }
    if (unit) {
      camera.Camera()->RemoveObject(unit);
      unit->Free();
    }
    type->FreeSubtree();
  }
}

TEST_F(GameObjectDamage, DestroyedOnceAndDeletedAfterTheLongestDestroyEffect) {
  // A mesh type with destroy effects of 2 and 5 seconds.
  auto* templ = new gametest::Watcher();
  Lua("fx = { boom = { hex = '" + HandleTextOf(templ) + "' } }");
  Lua("engine_AddVar('mesh', 'hulk', 'TGameMesh') "
      "engine_AddVar('mesh.hulk.destroyFx', 'a', 'TDestroyFxLink') engine_SetVar('mesh.hulk.destroyFx.a.time', '2') "
      "engine_AddVar('mesh.hulk.destroyFx', 'b', 'TDestroyFxLink') engine_SetVar('mesh.hulk.destroyFx.b.time', '5') "
      "engine_SetVar('mesh.hulk.destroyFx.a.fx', 'boom') engine_SetVar('mesh.hulk.destroyFx.b.fx', 'boom')");
  Tick(30);
  TGameObject* s = Ship("victim", "pirates", 100);
  s->mesh->stringUpdate("hulk");
  // Its mesh type as the world asks for it.
  void* meshed = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IGameMeshedObject, &meshed), S_OK);
  EXPECT_EQ(static_cast<IGameMeshedObject*>(meshed)->GetMesh(), GameGlobals().mesh->Find("hulk"));
  void* marked = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IGameObject, &marked), S_OK);
  Hit(s, 150, pship);
  Hit(s, 150, pship);  // hit again at zero durability: nothing runs twice
  EXPECT_EQ(s->isDestroyed->Value(), 1);
  EXPECT_EQ(stats->destroyedEnemyCounter->Value(), 1);
  // Two delayed effects were made under "obj".
  int effects = 0;
  for (TBaseGameObject* c : *obj->Children())
    if (c && std::string(c->ClassName()) == "TGameObjectDestroyFx") ++effects;
  EXPECT_EQ(effects, 2);
  for (int second = 1; second <= 4; ++second) Tick(1000);
  EXPECT_FALSE(s->onDeleted->fired);
  Tick(1000);
  EXPECT_TRUE(s->onDeleted->fired);
  templ->Free();
}

TEST_F(GameObjectDamage, DamageEffectsShowAtOrBelowTheirShareOfTheGauge) {
  auto* templ = new gametest::Watcher();
  Lua("fx = { smoke = { hex = '" + HandleTextOf(templ) + "' } }");
  TGameObject* s = Ship("smoker", "pirates", 100);
  auto* link = new TGameObjectDamageFxLink("smoke", s->damageFx);
  link->fx->setValue("smoke");
  link->procent->setValue(50);
  EXPECT_EQ(link->param->Value(), "armor");
  auto* armor = dynamic_cast<TGameObjectParam*>(s->param->Find("armor"));
  struct Case {
    float max, cur;
    bool running;
  } cases[] = {
      {100, 80, false}, {100, 50, true}, {100, 20, true}, {100, 51, false},
      {0, 0, true},  // a gauge without a range counts as 0 %
  };
  Tick(30);  // the link finds its template
  EXPECT_EQ(link->fxPointer->Value(), templ);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cur);
    armor->max->setValue(c.max);
    armor->cur->setValue(c.cur);
    s->onTickFunc(nullptr, nullptr);
    EXPECT_EQ(link->IsRunning(), c.running);
    EXPECT_EQ(s->RunningDamageFx(), c.running ? 1 : 0);
    if (c.running) {
      auto* fx = dynamic_cast<TGameObjectFx*>(link->fxLink->Value());
      ASSERT_NE(fx, nullptr);
      EXPECT_EQ(fx->fxLink->Value(), templ);
      EXPECT_EQ(fx->objId->getValue(), s);
      EXPECT_EQ(fx->Name().rfind("fx_", 0), 0u);
    }
  }
  // The owner has no render unit: its effect spawns nothing.
  Tick(30);
  auto* fx = dynamic_cast<TGameObjectFx*>(link->fxLink->Value());
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetBRUHex(), nullptr);
  // A wrong entry is reported.
  new TGameObjectSubParam("odd", s->damageFx);
  EXPECT_EQ(FirstReport([&] { s->onTickFunc(nullptr, nullptr); }),
            "TGameObject.onTickFunc error: в таблице \"damageFx\" корабля ->smoker->obj->_G найден обьект типа "
            "TGameObjectSubParam , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ");
  Lua("fx = nil");
  templ->Free();
}

TEST_F(GameObjectDamage, EffectListsStartEachLinkOnceAndNothingWithPoorEffects) {
  TGameObject* s = Ship("ghost", "pirates", 100);
  auto* a = new TGameObjectFxLink("a", s->halfStealthFx);
  auto* b = new TGameObjectFxLink("b", s->halfStealthFx);
  struct Step {
    const char* poorfx;
    bool enable;
    bool running;
  } steps[] = {
      {"1", true, false},  // poor effects: nothing
      {"0", true, true},  {"0", true, true},   // twice: still one effect each
      {"1", false, true},  // poor effects: nothing stops either
      {"0", false, false},
  };
  TEngineObject* first = nullptr;
  for (const Step& st : steps) {
    GameGlobals().ini->SetParam("poorfx", st.poorfx);
    if (st.enable)
      TGameObjectFxLinkList::enableAllFx(s->halfStealthFx);
    else
      TGameObjectFxLinkList::DisableAllFx(s->halfStealthFx);
    EXPECT_EQ(a->IsRunning(), st.running);
    EXPECT_EQ(b->IsRunning(), st.running);
    if (st.running && !first) first = a->fxLink->Value();
    if (st.running) {
      EXPECT_EQ(a->fxLink->Value(), first);
    }
  }
  EXPECT_EQ(a->objId->getValue(), s);
  new TDestroyFxLink("c", s->halfStealthFx);
  EXPECT_EQ(FirstReport([&] { TGameObjectFxLinkList::enableAllFx(s->halfStealthFx); }),
            "TGameObjectFxLinkList.enableAllFx error: в таблице \"halfStealthFx\" корабля ->halfStealthFx->ghost->obj->_G "
            "найден обьект типа TDestroyFxLink , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ");
  EXPECT_EQ(FirstReport([] {
              auto* link = new TDestroyFxAbandonedLink("w", GameGlobals().obj);
              link->startFx();
            }),
            "TDestroyFxAbandonedLink.startFx error: not use");
  // Templates missing from the fx table.
  auto* link = new TGameObjectFxLink("l", s->halfStealthFx);
  link->fx->setValue("nope");
  EXPECT_EQ(FirstReport([&] { link->onCreated->Event(); }),
            "ads2i: _str=\"\": TGameObjectFxLink.onCreatedFunc error: (obj.ghost.halfStealthFx.l) визуального "
            "эффекта \"nope\" не существует");
  auto* fx = new TGameObjectFx("fx", obj);
  fx->fxId->setValue("nope");
  EXPECT_EQ(FirstReport([&] { fx->onCreated->Event(); }),
            "TGameObjectFx.CreateBru error:obj.fx визуального эффекта \"nope\"] не существует");
}

TEST_F(GameObjectDamage, StealthShowsHalfOrFullEffectsByDetectionAndAttitude) {
  struct Case {
    const char* fraction;
    int active, detected;
    bool half, full;
  } cases[] = {
      {"pirates", 0, 0, false, false},
      {"pirates", 1, 1, true, false},
      {"pirates", 1, 0, false, true},
      {"traders", 1, 0, true, false},  // friends of the player see the half effect
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    TGameObject* s = Ship(("s" + std::to_string(i++)).c_str(), c.fraction, 100);
    auto* half = new TGameObjectFxLink("h", s->halfStealthFx);
    auto* full = new TGameObjectFxLink("f", s->fullStealthFx);
    s->invisible->active->setValue(c.active);
    s->invisible->detected->setValue(c.detected);
    s->UpdateStealthFx();
    EXPECT_EQ(half->IsRunning(), c.half);
    EXPECT_EQ(full->IsRunning(), c.full);
  }
}

TEST_F(GameObjectDamage, TheDetectorSwitchRegistersTheObjectAmongTheDetectors) {
  TGameObject* s = Ship("eye", "pirates", 100);
  s->isDetector->setValue(1);
  EXPECT_TRUE(s->detectorsLink->IsActive());
  EXPECT_EQ(s->detectorsLink->GetEventObject(), s);
  s->isDetector->setValue(0);
  EXPECT_FALSE(s->detectorsLink->IsActive());
}

TEST_F(GameObjectDamage, AWreckDestroyedTwiceSpawnsItsDestroyEffectsOnce) {
  auto* templ = new gametest::Watcher();
  Lua("fx = { boom = { hex = '" + HandleTextOf(templ) + "' } }");
  Lua("engine_AddVar('mesh', 'scrap', 'TGameMesh') "
      "engine_AddVar('mesh.scrap.destroyFx', 'a', 'TDestroyFxLink') engine_SetVar('mesh.scrap.destroyFx.a.time', '0') "
      "engine_SetVar('mesh.scrap.destroyFx.a.fx', 'boom')");
  Tick(30);
  auto* wreck = new TAbandonedDestroyFx("wreck", obj);
  wreck->mesh->stringUpdate("scrap");
  auto count = [&] {
    int n = 0;
    for (TBaseGameObject* c : *obj->Children())
      if (c && std::string(c->ClassName()) == "TGameObjectDestroyFx") ++n;
    return n;
  };
  wreck->onDestroyed->Event();
  wreck->onDestroyed->Event();
  EXPECT_EQ(wreck->isDeleted->Value(), 1);
  EXPECT_EQ(count(), 1);
  // Its destroy effect of time 0 fires at the next tick, the wreck goes after 0 s.
  Tick(30);
  Tick(30);
  EXPECT_EQ(obj->Find("wreck"), nullptr);
  templ->Free();
}

TEST_F(GameObjectDamage, TheFinalBoomShakesThePlayerWithinItsRange) {
  auto* control = new TGameObjectIntParam("selfShipControl", GameGlobals().player);
  GameGlobals().bal->Find("lastBoomRangeKoeff")->stringUpdate("20");
  TBaseRenderUnit* mine = phtest::RoundUnitAt(D3DXVECTOR3(0, 0, 0), 50);
  TGameObject* boom = Ship("boom", "pirates", 2000);  // strength 200
  boom->SetBRUHex(mine);                               // radius 50: range 1000
  struct Case {
    float playerAt;  // the player's centre on the x axis (radius 50)
    int32_t selfControl;
    float duration, amplitude;  // 0: no shake
  } cases[] = {
      {110, 1, 2, 0.5f},   // 10 apart: q = 1
      {90, 1, 0, 0},       // overlapping: q = 0
      {1100, 1, 0, 0},     // 1000 apart: out of range
      {400, 1, 3, 2},      // 300 apart: q = 30, both capped
      {110, 0, 0, 0},      // the player does not fly the ship
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerAt);
    TBaseRenderUnit* theirs = phtest::RoundUnitAt(D3DXVECTOR3(c.playerAt, 0, 0), 50);
    pship->SetBRUHex(theirs);
    control->setValue(c.selfControl);
    camera.Camera()->StopQuake();
    boom->finalBoom->Event();
    EXPECT_FLOAT_EQ(camera.Camera()->QuakeDuration(), c.duration);
    if (c.duration > 0) {
      EXPECT_FLOAT_EQ(camera.Camera()->QuakeAmplitude(), c.amplitude);
      EXPECT_FLOAT_EQ(camera.Camera()->QuakeFrequency(), 60);
    }
    pship->SetBRUHex(nullptr);
    theirs->Free();
  }
  boom->hex->setValue(nullptr);
  mine->Free();
}

TEST_F(GameObjectDamage, ACollisionHeatsAndShakesOnlyThePlayersShip) {
  GameGlobals().bal->Find("t_damage_crash")->stringUpdate("7");
  Lua("engine_AddVar('bal', 'collisionQuakeAmplitude', 'TGameObjectSubParam') "
      "engine_SetVar('bal.collisionQuakeAmplitude', '2.5')");
  TGameObject* rock = Ship("rock", "pirates", 100);
  auto heat = [](TGameObject* s) {
    return dynamic_cast<TGameObjectParam*>(s->param->Find("temperature"))->cur->Value();
  };
  const float before = heat(pship);
  camera.Camera()->StopQuake();
  rock->onCollisionFunc(rock, pship);  // not the player's ship: nothing
  EXPECT_FLOAT_EQ(camera.Camera()->QuakeDuration(), 0);
  EXPECT_FLOAT_EQ(heat(rock), 0);
  pship->onCollisionFunc(pship, rock);
  EXPECT_FLOAT_EQ(heat(pship), before + 7);
  EXPECT_FLOAT_EQ(camera.Camera()->QuakeDuration(), 0.5f);
  EXPECT_FLOAT_EQ(camera.Camera()->QuakeAmplitude(), 2.5f);
  EXPECT_FLOAT_EQ(camera.Camera()->QuakeFrequency(), 120);
}

TEST_F(GameObjectDamage, DroppingAntirocketsUsesTheSlottedAntirocketItemsOnce) {
  Lua("engine_AddVar('items', 'flare', 'TGameItem') engine_AddVar('items', 'gun', 'TGameItem')");
  auto* flare = dynamic_cast<TGameItem*>(GameList("items")->Find("flare"));
  auto* gun = dynamic_cast<TGameItem*>(GameList("items")->Find("gun"));
  ASSERT_NE(flare, nullptr);
  flare->functionalType->setValue(4);
  int starts = 0, ends = 0;
  for (TGameItem* item : {flare, gun}) {
    item->status->setValue(1);
    item->onStartUse->SetCallback([&](TEngineObject*, TEngineObject*) { ++starts; });
    item->onEndUse->SetCallback([&](TEngineObject*, TEngineObject*) { ++ends; });
  }
  for (TGameItem* item : {flare, gun}) {
    auto* slot = new TGameSlot(item->Name(), pship->slots);
    slot->item->setLinkValue(item);
  }
  pship->onShipDropAntirocket->Event();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  flare->status->setValue(0);
  pship->onShipDropAntirocket->Event();
  EXPECT_EQ(starts, 1);
}

// The damage the player's ship takes passes its main regime, never a second
// one; other ships' damage passes no regime.
TEST_F(GameObjectDamage, OnlyThePlayerShipsMainRegimeChangesTheDamageItTakes) {
  GameGlobals().player->ship->setValue(pship);
  GameGlobals().bal->Find("playerShipDamagedProcent")->stringUpdate("100");
  GameGlobals().bal->Find("defenceRegimeDamageCoeff")->stringUpdate("50");
  TGameObject* other = Ship("other", "pirates", 1000);
  struct Case {
    bool player;
    const char* regime;  // where a defence regime sits on the struck ship
    float hullLost;
  };
  const Case cases[] = {
      {true, "pshipRegime", 50},    // halved by the defence regime
      {true, "pshipRegime2", 100},  // a second regime never sees it
      {false, "pshipRegime", 100},  // not the player's ship
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.regime) + (c.player ? " player" : " other"));
    TGameObject* struck = c.player ? pship : other;
    new TPlayerShipDefenceRegime(c.regime, struck->effects);
    const float before = Hull(struck);
    Hit(struck, 100, nullptr);
    EXPECT_FLOAT_EQ(before - Hull(struck), c.hullLost);
    for (const char* r : {"pshipRegime", "pshipRegime2"})
      if (TBaseGameObject* regime = struck->effects->Find(r)) regime->Destroy();
    GameGlobals().deleted->Tick(0);
  }
}

// A physics step that puts objects under "obj" while the world walks it, as
// the player's collision does with its helper: every unit there when the
// walk began is stepped once, and the walk survives the list growing.
class SpawningUnit : public BaseAIUnitClass {
 public:
  using BaseAIUnitClass::BaseAIUnitClass;
  void Tick(float) override {
    ++ticks;
    for (int i = 0; i < 64; ++i) new TBaseGameObjectList("made", GameGlobals().obj);
  }
  int ticks = 0;
};

TEST_F(GameObjectDamage, TheWorldsPhysicsStepSurvivesObjectsMadeDuringIt) {
  phtest::SceneMakers makers;
  TBaseGameObjectList* type = phtest::MakeMeshType("ship", phtest::ShipValues());
  std::vector<SpawningUnit*> units;
  std::vector<TBaseRenderUnit*> renderUnits;
  const std::vector<TGameObject*> ships = {pship, Ship("other", "pirates", 100)};
  for (TGameObject* s : ships) {
    renderUnits.push_back(TBaseRenderUnit::Create<phtest::JetUnit>(nullptr));
    auto* config = new PhConfigObjClass(type, renderUnits.back());
    units.push_back(new SpawningUnit(renderUnits.back(), config));
    config->Free();
    s->ph->setValue(units.back());
  }
  Env()->TickPhys(30);
  for (SpawningUnit* u : units) EXPECT_EQ(u->ticks, 1);
  Env()->TickPhys(30);
  for (SpawningUnit* u : units) EXPECT_EQ(u->ticks, 2);

  for (TGameObject* s : ships) s->ph->setValue(nullptr);
  for (SpawningUnit* u : units) u->Free();
  for (TBaseRenderUnit* r : renderUnits) r->Free();
  type->FreeSubtree();
}

// What the README's row of ingame.MissionFailed says: the player's ship
// destroying a friend (attitude above 50) calls it with 1, the player's own
// ship destroyed calls it not, and a game without it meets a Lua error, told
// once however many friends the player destroys, and goes on.
TEST_F(GameObjectDamage, MissionFailedIsCalledAsTheReadmesRowSaysAndItsLackIsOneLuaError) {
  const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(vltest::Readme(), "ingame.MissionFailed");
  ASSERT_TRUE(says.found) << "the README's table has no row of ingame.MissionFailed";
  EXPECT_TRUE(says.luaError && says.goesOn && !says.ends);
  GameGlobals().bal->Find("playerShipDamagedProcent")->stringUpdate("100");
  Hit(Ship("friend", "traders", 100), 2000, pship);
  Hit(Ship("foe", "pirates", 100), 2000, pship);
  EXPECT_EQ(Eval("failed"), "1");
  Hit(pship, 5000, Ship("killer", "pirates", 100));
  ASSERT_EQ(pship->isDestroyed->Value(), 1);
  EXPECT_EQ(Eval("failed"), "1");
  Lua("ingame.MissionFailed = nil");
  bool ended = false;
  platform::SetHaltHandler([&](int code) {
    ended = true;
    throw vltest::HaltCalled{code};
  });
  const size_t before = QueuedErrors().size();
  testing::internal::CaptureStderr();
  try {
    for (const char* name : {"friend2", "friend3"}) Hit(Ship(name, "traders", 100), 2000, pship);
  } catch (const vltest::HaltCalled&) {
  }
  const std::string out = testing::internal::GetCapturedStderr();
  vltest::ThrowOnHalt();
  EXPECT_FALSE(ended);
  EXPECT_EQ(QueuedErrors().size(), before);
  const std::string luaError = "attempt to call a nil value (ingame.MissionFailed)";
  EXPECT_NE(out.find(luaError), std::string::npos) << out;
  EXPECT_EQ(out.find(luaError), out.rfind(luaError)) << out;
}

}  // namespace

namespace {

// An effect link finds its effect at the next tick whether the script made it
// anew or took it from its class's pool, the first time the pool hands it out
// and again after it went back.
TEST_F(GameObjectDamage, AnEffectLinkTakenFromAPoolFindsItsEffectAsOneMadeAnew) {
  auto* templ = new gametest::Watcher();
  Lua("fx = { gun_hit = { hex = '" + HandleTextOf(templ) + "' } }");
  const struct {
    const char* add;
    const char* cls;
  } cases[] = {
      {"engine_AddVar", "TGameObjectFxLink"},
      {"engine_AddCashedVar", "TGameObjectFxLink"},
      {"engine_AddVar", "TGameObjectDamageFxLink"},
      {"engine_AddCashedVar", "TGameObjectDamageFxLink"},
  };
  for (const auto& c : cases)
    for (int use = 1; use <= 2; ++use) {
      SCOPED_TRACE(std::string(c.add) + " " + c.cls + " use " + std::to_string(use));
      Lua(std::string(c.add) + "('', 'x', '" + c.cls + "') engine_SetVar('x.fx', 'gun_hit')");
      EXPECT_EQ(Reports([&] { Tick(30); }), std::vector<std::string>{});
      auto* link = dynamic_cast<TGameObjectFxLink*>(root->Find("x"));
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(link->fxPointer->Value(), templ);
      Lua("engine_DelVar('x')");
      Tick(30);  // back to its pool
    }
  templ->Free();
}

}  // namespace
