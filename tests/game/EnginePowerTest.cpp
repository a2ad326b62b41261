// The engine power and versatility gauges of a ship hand a changed "cur" to
// the ship's physics unit: the player's ship through its mesh type's ranges
// and a speed percent, any other object as a target speed from its top speed.
#include <tuple>

#include "GameTestSupport.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using gametest::GameTree;

// What a ship is made of for one case.
struct Ship {
  bool player = false;          // the player's ship, flying under the player's flight model
  bool renderUnit = true;       // the scene object has a render unit
  bool physicsUnit = true;      // which carries a physics unit
  bool meshType = true;         // with the sample ship's values and the ranges below
  float ownMaxVelocity = 0;     // its own "physic_params.ph_MaxVelocity" when not 0
  bool alreadyApplied = false;  // both gauges' values were applied before
};

class EnginePower : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    type = phtest::MakeMeshType("ship", phtest::ShipValues());  // ph_MaxVelocity 200, ph_AccelerateTime 4
    auto* ranges = new TGameMinMaxPhysicParams("minmax_ph_param", type);
    const std::tuple<const char*, float, float> lines[] = {
        {"maxVelocity", 50, 150}, {"accelerateTime", 8, 4}, {"rollAngle", 0, 57.3f},
        {"rotateVelocity", 57.3f, 114.6f}, {"rotateMass", 0.5f, 1.5f}, {"rollFading", 1, 3},
        {"rollForceMultiply", 2, 4}};
    for (const auto& [name, lo, hi] : lines) {
      auto* r = dynamic_cast<TGameMinMaxParam*>(ranges->Get(name));
      r->min->setValue(lo);
      r->max->setValue(hi);
    }
  }
  void TearDown() override {
    Drop();
    GameTree::TearDown();
    type->FreeSubtree();
  }
  // The ship's gauges stop, it is no longer the player's and its units go.
  void Drop() {
    if (!scene) return;
    engine->onTick->Deactivate();
    versatility->onTick->Deactivate();
    GameGlobals().player->ship->setValue(nullptr);
    scene->SetBRUHex(nullptr);
    if (physics) physics->Free();
    if (unit) unit->Free();
    scene = nullptr;
    physics = nullptr;
    unit = nullptr;
  }

  // The ship with engine power max 80, cur 40 and versatility cur 50, both
  // gauges ticking.
  void Make(const Ship& s) {
    scene = new TBaseGameSceneObject("ship" + std::to_string(++made), obj);
    auto* params = new TGameObjectParams("param", scene);
    engine = dynamic_cast<TGameObjectParamP_engine*>(params->Find("p_engine"));
    versatility = dynamic_cast<TGameObjectParamP_versatility*>(params->Find("versatility"));
    engine->max->setValue(80);
    engine->cur->setValue(40);
    versatility->max->setValue(100);
    versatility->cur->setValue(50);
    if (s.alreadyApplied) {
      engine->lastApplied = 40;
      versatility->lastApplied = 50;
    }
    engine->onTick->Activate();
    versatility->onTick->Activate();
    if (s.meshType) {
      auto* mesh = new TGameObjectLinkParam("mesh", scene);
      mesh->linkTable = obj;
      mesh->setValue(type);
    }
    if (s.ownMaxVelocity != 0)
      (new TGameObjectSubParam("ph_MaxVelocity", new TBaseGameObjectList("physic_params", scene)))
          ->setValue(s.ownMaxVelocity);
    if (s.renderUnit) {
      unit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
      scene->SetBRUHex(unit);
    }
    if (s.renderUnit && s.physicsUnit) {
      auto* config = new PhConfigObjClass(type, unit);
      physics = new BaseAIUnitClass(unit, config);
      config->Free();
      if (s.player) physics->SetPlayerPhType();
      // A target speed no gauge value gives: still there when nothing was applied.
      physics->Params().curMaxVelocity = 7;
    }
    if (s.player) GameGlobals().player->ship->setValue(scene);
  }

  phtest::SceneMakers makers;
  TBaseGameObjectList* type = nullptr;
  TBaseGameSceneObject* scene = nullptr;
  TGameObjectParamP_engine* engine = nullptr;
  TGameObjectParamP_versatility* versatility = nullptr;
  TBaseRenderUnit* unit = nullptr;
  BaseAIUnitClass* physics = nullptr;
  int made = 0;
};

TEST_F(EnginePower, AChangedSettingReachesThePhysicsUnitOfItsShip) {
  struct Case {
    const char* name;
    Ship ship;
    // The unit's record after one tick: top speed, acceleration time, target
    // speed, roll angle (radians) and rotation mass.
    float maxVelocity, accelerateTime, target, rollAngle, rotateMass;
  };
  const float kRollAt50 = DegToRad(57.3f * 0.5f);
  const Case cases[] = {
      // Power 80 on 50..150 gives the top speed 130 (time 4.8 on 8..4), and
      // 40 percent of it is the target; versatility 50 sits half way.
      {"the player's ship", {.player = true}, 130, 4.8f, 52, kRollAt50, 1.0f},
      // No ranges to map the power onto: only the percent of the top speed.
      {"the player's ship without a mesh type", {.player = true, .meshType = false}, 200, 4, 80, DegToRad(45), 0.25f},
      // 40 x 0.01 x its own 150; versatility is the player's ship's alone.
      {"another ship with its own top speed", {.ownMaxVelocity = 150}, 200, 4, 60, DegToRad(45), 0.25f},
      // 40 x 0.01 x the 200 of its mesh type.
      {"another ship", {}, 200, 4, 80, DegToRad(45), 0.25f},
      // No top speed to take a share of: it keeps the speed it had.
      {"another ship without a top speed", {.meshType = false}, 200, 4, 7, DegToRad(45), 0.25f},
      {"values applied before", {.player = true, .alreadyApplied = true}, 200, 4, 7, DegToRad(45), 0.25f},
      {"the player's ship without a physics unit", {.player = true, .physicsUnit = false}, 0, 0, 0, 0, 0},
      {"another ship without a render unit", {.renderUnit = false}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.ship);
    EXPECT_TRUE(vltest::Reports([&] { Tick(30); }).empty());
    // The value counts as applied whether or not a unit took it.
    EXPECT_EQ(engine->lastApplied, 40);
    EXPECT_EQ(versatility->lastApplied, c.ship.player ? 50 : 0);
    if (physics) {
      const TShipPhysicParams& p = physics->Params();
      EXPECT_FLOAT_EQ(p.ph_MaxVelocity, c.maxVelocity);
      EXPECT_FLOAT_EQ(p.ph_AccelerateTime, c.accelerateTime);
      EXPECT_FLOAT_EQ(p.curMaxVelocity, c.target);
      EXPECT_FLOAT_EQ(p.ph_MaxRollAngle, c.rollAngle);
      EXPECT_FLOAT_EQ(p.rotateMass, c.rotateMass);
    }
    Drop();
  }
}

// A setting that changes again is applied again; one that stays is not.
TEST_F(EnginePower, OnlyAChangeIsAppliedAgain) {
  Make({.player = true});
  Tick(30);
  physics->Params().curMaxVelocity = 7;
  Tick(30);
  EXPECT_FLOAT_EQ(physics->Params().curMaxVelocity, 7);
  engine->cur->setValue(80);
  Tick(30);
  EXPECT_FLOAT_EQ(physics->Params().curMaxVelocity, 104);  // 80 percent of 130
}

// A pooled gauge taken again applies its first value as a new one does.
TEST_F(EnginePower, APooledGaugeForgetsWhatItApplied) {
  Make({});
  Tick(30);
  engine->InitFromPool("p_engine", engine->Parent());
  versatility->InitFromPool("versatility", versatility->Parent());
  EXPECT_EQ(engine->lastApplied, 0);
  EXPECT_EQ(versatility->lastApplied, 0);
}

}  // namespace
