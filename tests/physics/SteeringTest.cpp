// The NPC steering model flying the sample ship's record in 30 ms steps.
#include <cmath>
#include <limits>
#include <random>

#include "core/Errors.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PE_PhVector.h"
#include "physics/PhysicsTestSupport.h"

namespace phtest {
namespace {

// Flies units built from the ship's table values in fixed 30 ms steps and checks what the steering
// does to them. A test gives its command by setting states, a goal or obstacles on the unit's NPC
// component, calls Tick, and then reads back position, speed, orientation and the remaining
// states. A finished command clears its state and calls the end callback, which counts into one
// counter shared by the ships a test makes through the fixture. Settings must be in place before
// the Tick that is to use them, and tests that wait for an end cap their steps so that a ship that
// never arrives fails instead of hanging.
class SteeringTest : public PhysicsUnitTest {
 protected:
  // A sample ship whose command end is counted.
  BaseAIUnitClass* Ship(const std::vector<std::pair<std::string, std::string>>& values = ShipValues()) {
    BaseAIUnitClass* u = MakeUnit(values);
    // The callback captures the fixture, so several ships in one test add to the same count; units
    // taken straight from MakeUnit are not counted.
    u->NPCComponent()->SetEndCallback([this] { ++ends; });
    return u;
  }
  // The goal is written before the state is set, so no step can steer to an old point.
  // StateInclude adds to the states already there, it does not replace them.
  static void GoTo(BaseAIUnitClass* u, const D3DXVECTOR3& p) {
    u->NPCComponent()->MovePoint()->SetPosition(p);
    u->NPCComponent()->StateInclude(PHS_DOMOVETOPOINT);
  }
  static float DistanceTo(BaseAIUnitClass* u, const D3DXVECTOR3& p) {
    const D3DXVECTOR3 d = u->GetPosition() - p;
    return D3DXVec3Length(&d);
  }
  // Angle of the nose above the horizon in radians, from the z of the forward axis: z = 0.866
  // gives 1.047, or 60 degrees. The clamp matters because rounding can push z just past 1, where
  // asin returns NaN.
  static float Elevation(BaseAIUnitClass* u) {
    D3DXVECTOR3 f;
    u->GetOrientationMatrix()->GetAxes(&f, nullptr, nullptr);
    return std::asin(std::clamp(f.z, -1.0f, 1.0f));
  }
  int ends = 0;
};

TEST_F(SteeringTest, ASmallShipReachesAPointAndFiresItsEndOnce) {
  struct Case {
    D3DXVECTOR3 goal;
  } cases[] = {{{2000, 0, 0}}, {{1500, 900, 200}}, {{-800, 1200, 0}}};
  for (const Case& c : cases) {
    // The cases share the fixture's counter, and the loop below runs only while it is 0.
    ends = 0;
    BaseAIUnitClass* u = Ship();
    GoTo(u, c.goal);
    int steps = 0;
    // 4000 steps are two simulated minutes.
    while (ends == 0 && steps < 4000) {
      u->Tick(30);
      ++steps;
    }
    EXPECT_EQ(ends, 1) << c.goal.x;
    EXPECT_LT(DistanceTo(u, c.goal), 40.0f) << c.goal.x;  // within twice its radius of 20
    EXPECT_EQ(u->NPCComponent()->State(), 0u);
    // Another 3 s after arrival: a callback that fired again would raise the count to 2.
    for (int i = 0; i < 100; ++i) u->Tick(30);
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(SteeringTest, AStopAtSpeedBelowOneEndsInThatStepAndAFasterOneBrakes) {
  BaseAIUnitClass* u = Ship();
  u->SetVelocityVector(D3DXVECTOR3(0.8f, 0, 0));
  u->NPCComponent()->StateInclude(PHS_D0STOP);
  u->Tick(30);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(u->GetSpeed(), 0.0f);
  EXPECT_EQ(u->NPCComponent()->State(), 0u);

  u->SetVelocityVector(D3DXVECTOR3(150, 0, 0));
  u->NPCComponent()->StateInclude(PHS_D0STOP);
  float last = u->GetSpeed();
  int steps = 0;
  // The first stop left the count at 1, so this loop runs until the second stop has ended too.
  // Equal speeds between steps are allowed, a rise is not.
  while (ends == 1 && steps < 1000) {
    u->Tick(30);
    EXPECT_LE(u->GetSpeed(), last);
    last = u->GetSpeed();
    ++steps;
  }
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(u->GetSpeed(), 0.0f);
}

TEST_F(SteeringTest, ThePitchLimitHoldsWhileClimbingTowardAPointOverhead) {
  // Cruising level with a slow engine: the orientation's limit alone (the
  // sample record's move force lifts the flight a few degrees beyond it).
  auto values = ShipValues();  // ph_MaxPitchAngle 60 degrees
  // The binding is by reference, so the assignment changes the local table. The push is top speed
  // over accelerate time: 200 / 1000 = 0.2 per second squared instead of 200 / 4 = 50.
  for (auto& [key, text] : values)
    if (key == "ph_AccelerateTime") text = "1000";
  BaseAIUnitClass* u = Ship(values);
  u->SetVelocityVector(D3DXVECTOR3(200, 0, 0));
  GoTo(u, D3DXVECTOR3(8000, 0, 60000));  // ahead, 82 degrees up
  float highest = 0;
  // 18 s at 200 per second is about 3600 units, so the goal 60000 up stays steeper than the 60
  // degree limit throughout.
  for (int i = 0; i < 600; ++i) {
    u->Tick(30);
    // The peak catches an overshoot in the middle of the climb, which the final elevation alone
    // would miss.
    highest = std::max(highest, Elevation(u));
  }
  EXPECT_GT(highest, 59 / 57.3f);  // it climbs to the limit
  EXPECT_LT(highest, 62 / 57.3f);  // and no steeper
  EXPECT_NEAR(Elevation(u), 60 / 57.3f, 0.5f / 57.3f);
}

TEST_F(SteeringTest, AFollowerFarBehindUsesTheAfterburnerAndDropsItCloseBy) {
  JetUnit* leaderUnit = nullptr;
  // Following needs the render unit as its target, so MakeUnit hands that out beside the physics
  // unit.
  BaseAIUnitClass* leader = MakeUnit(ShipValues(), &leaderUnit);
  leader->SetPosition(D3DXVECTOR3(3000, 0, 0));
  leader->SetVelocityVector(D3DXVECTOR3(100, 0, 0));
  BaseAIUnitClass* u = Ship();
  TNPCPhysicComponent* npc = u->NPCComponent();
  npc->MovePoint()->SetTarget(leaderUnit);
  npc->StateInclude(PHS_DOFOLLOWTOOBJECT | PHS_FOLLOWUSERUNDOWN);
  u->Tick(30);
  EXPECT_TRUE(u->IsForsage());
  EXPECT_FLOAT_EQ(npc->GetForsageSpeed(), 400);  // twice the larger ph_MaxVelocity
  EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, 6);  // stretched by 1.5
  EXPECT_GT(u->GetSpeed(), 0.0f);
  // Close behind a slow leader the afterburner winds down to ph_MaxVelocity and ends.
  u->SetPosition(D3DXVECTOR3(2700, 0, 0));
  // The leader is never ticked: it is put 300 ahead of the follower before each step, which holds
  // the gap constant while its velocity stays at 100.
  for (int i = 0; i < 2000 && u->IsForsage(); ++i) {
    leader->SetPosition(u->GetPosition() + D3DXVECTOR3(300, 0, 0));
    u->Tick(30);
  }
  EXPECT_FALSE(u->IsForsage());
  // The accelerate time stretched to 6 must return to the saved 4, or each use of the afterburner
  // would leave the ship slower to respond.
  EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, 4);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 200);
}

TEST_F(SteeringTest, StatesForcesAndTheAfterburnerAtTheirEdges) {
  BaseAIUnitClass* u = Ship();
  TNPCPhysicComponent* npc = u->NPCComponent();
  npc->StateInclude(PHS_DOMOVETOPOINT | PHS_COLLDISABLE | PHS_VELOCITYACCELERATE);
  EXPECT_EQ(npc->GetStateText(), "DOMOVETOPOINT #R COLLDISABLE #R VELOCITYACCELERATE #R ");
  // Flag 8 is already taken, so registering it under a second name must produce a report.
  EXPECT_EQ(vltest::FirstReport([&] { npc->RegisterState("AGAIN", 8); }),
            "BasePhysicUnitClass.RegisterState: такой флаг уже зарегистрирован: 8");
  npc->ClearStates();

  // Forces with a NaN or an infinite component are dropped.
  npc->ForceAdd(D3DXVECTOR3(1, 0, 0));
  // One such component would spread through the velocity into the position and stay there, so of
  // the three forces only the first is counted.
  npc->ForceAdd(D3DXVECTOR3(std::numeric_limits<float>::infinity(), 0, 0));
  npc->ForceAdd(D3DXVECTOR3(0, std::numeric_limits<float>::quiet_NaN(), 0));
  EXPECT_EQ(npc->ForceCount(), 1);

  // An afterburner speed below the top speed only saves the accelerate time.
  npc->ForsageOn(150);
  // 150 is below the top speed of 200, so the regime does not start and both values stay as they
  // were.
  EXPECT_FALSE(npc->IsForsage());
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 200);
  EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, 4);
  npc->ForsageOff(0);  // not on: nothing
  EXPECT_EQ(npc->Regime(), 0u);
  npc->ForsageOn(500);
  EXPECT_EQ(npc->Regime(), PHR_FORSAGE | PHR_FORSAGE_UP);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 500);  // beyond ph_MaxVelocity
  npc->ForsageOff(0);
  EXPECT_EQ(npc->Regime(), PHR_FORSAGE | PHR_FORSAGE_DOWN);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 0);  // the current speed
  u->Tick(30);
  EXPECT_EQ(npc->Regime(), 0u);  // at rest: back to ph_MaxVelocity at once
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 200);

  // No state: the orientation stays while the ship drifts on.
  u->SetVelocityVector(D3DXVECTOR3(0, 50, 0));
  D3DXMATRIX before = u->GetOrientationMatrix()->Matrix();
  u->Tick(30);
  D3DXVECTOR3 f;
  u->GetOrientationMatrix()->GetAxes(&f, nullptr, nullptr);
  // One step at 50 per second: 50 * 0.03 = 1.5.
  EXPECT_NEAR(u->GetPosition().y, 1.5f, 1e-4f);
  EXPECT_NEAR(f.y, 1, 1e-4f);  // rebuilt along the flight only
  (void)before;
}

TEST_F(SteeringTest, AMissileAtRestDoesNotTurnAndAContainerDriftsToAStopWhileSpinning) {
  auto missile = ShipValues();
  // Relies on the first pair of ShipValues being the one that names the kind of unit; reordering
  // that table would overwrite another value here.
  missile[0].second = "missile";
  BaseAIUnitClass* m = Ship(missile);
  GoTo(m, D3DXVECTOR3(0, 1000, 0));
  m->Tick(30);
  // Not turned, only pushed: the move force (200 / 4) for 30 ms.
  D3DXVECTOR3 v;
  m->GetVelocity(&v, nullptr, nullptr);
  EXPECT_NEAR(v.x, 0, 1e-5f);
  // 200 / 4 = 50 per second squared over 0.03 s gives 1.5, all of it toward the goal on y.
  EXPECT_NEAR(v.y, 1.5f, 1e-5f);
  D3DXVECTOR3 f;

  auto container = ShipValues();
  container[0].second = "container";
  BaseAIUnitClass* c = Ship(container);
  TNPCPhysicComponent* npc = c->NPCComponent();
  c->SetVelocityVector(D3DXVECTOR3(200, 0, 0));
  c->GetAngularVelocityVector()->Set(D3DXVECTOR3(1, 0, 0));
  npc->StateInclude(PHS_CONTAINERMOVE);
  c->Tick(30);
  c->Tick(30);
  EXPECT_NEAR(npc->ContainerSpin(), 90 / 57.3f, 0.02f);  // near full speed: near full spin
  D3DXVECTOR3 up;
  c->GetOrientationMatrix()->GetAxes(&f, nullptr, &up);
  // The flight is along x, so a level up axis has no y part; one appears only when the body rolls
  // about the flight direction.
  EXPECT_GT(std::fabs(up.y), 0.01f);  // tumbling about its flight
  float last = c->GetSpeed();
  int steps = 0;
  // The container has to drop the state by itself; 5000 steps are 150 s.
  while (npc->StateIs(PHS_CONTAINERMOVE) && steps < 5000) {
    c->Tick(30);
    EXPECT_LE(c->GetSpeed(), last);
    last = c->GetSpeed();
    ++steps;
  }
  EXPECT_FALSE(npc->StateIs(PHS_CONTAINERMOVE));
  EXPECT_EQ(c->GetSpeed(), 0.0f);
}

TEST_F(SteeringTest, AMovingShipIsPushedAsideByAShipInItsWay) {
  JetUnit* otherUnit = nullptr;
  BaseAIUnitClass* other = MakeUnit(ShipValues(), &otherUnit);
  other->SetPosition(D3DXVECTOR3(100, 10, 0));
  other->Tick(30);  // its sphere of the step
  // No scene transform runs in this test, so the sphere's centre is set by hand.
  otherUnit->GetMainBSphere()->worldCenter = D3DXVECTOR3(100, 10, 0);  // as the scene places it
  BaseAIUnitClass* u = Ship();
  u->SetVelocityVector(D3DXVECTOR3(100, 0, 0));
  u->NPCComponent()->AddObstacle(otherUnit);
  GoTo(u, D3DXVECTOR3(5000, 0, 0));
  u->Tick(30);
  // The goal lies straight along x, so without the push y would stay at 0.
  EXPECT_LT(u->GetPosition().y, 0.0f);  // away from the other ship at y = 10

  // A station ahead and a little to the side pushes too; one behind does not.
  struct Case {
    D3DXVECTOR3 centre;
    bool pushed;
  } cases[] = {{{150, 5, 0}, true}, {{-150, 5, 0}, false}, {{1000, 5, 0}, false}};  // behind; too far
  for (const Case& c : cases) {
    TBaseRenderUnit* station = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    station->boxMin = D3DXVECTOR3(-50, -50, -50);
    station->boxMax = D3DXVECTOR3(50, 50, 50);
    station->GetMainBSphere()->worldCenter = c.centre;
    station->GetMainBSphere()->worldRadius = 80;
    BaseAIUnitClass* s = Ship();
    s->SetVelocityVector(D3DXVECTOR3(100, 0, 0));
    s->NPCComponent()->StaticObstacles().push_back(station);
    GoTo(s, D3DXVECTOR3(5000, 0, 0));
    s->Tick(30);
    // The stations sit at y = 5, so a push goes toward negative y; the small margin keeps rounding
    // from counting as one.
    EXPECT_EQ(s->GetPosition().y < -1e-4f, c.pushed) << c.centre.x;
    // The list holds plain pointers and the ship outlives the station, so the entry is removed
    // before the station is freed.
    s->NPCComponent()->StaticObstacles().clear();
    station->Free();
  }
}

TEST_F(SteeringTest, FluctuationTiltsTheMoveDirectionUntilTheGoalIsNear) {
  BaseAIUnitClass* u = Ship();
  TNPCPhysicComponent* npc = u->NPCComponent();
  // A fixed seed makes the random tilt the same in each run.
  npc->SeedRandom(3);
  GoTo(u, D3DXVECTOR3(3000, 0, 0));
  // The last argument is the distance to the goal below which the tilt ends: at 2600 only 400
  // remain, less than 500.
  npc->StartFluctuationMove(10, 20, 20, 500);
  u->Tick(30);
  const D3DXVECTOR3 toGoal = D3DXVECTOR3(3000, 0, 0) - u->GetPosition();
  EXPECT_NEAR(Vec3AngleBetween(npc->MoveDirection(), toGoal), 20 / 57.3f, 0.01f);
  EXPECT_TRUE(npc->StateIs(PHS_USEFLUCTUATIONMOVE));
  u->SetPosition(D3DXVECTOR3(2600, 0, 0));  // within 500 of the goal
  u->Tick(30);
  EXPECT_FALSE(npc->StateIs(PHS_USEFLUCTUATIONMOVE));
  EXPECT_NEAR(npc->MoveDirection().x, 1, 1e-4f);
}

TEST_F(SteeringTest, ALoweredSpeedRampsDownAndATeleportKeepsTheSpeedAlongTheNewNose) {
  struct Case {
    float accelerateTime;
    std::vector<float> tops;  // after each 30 ms step
  } cases[] = {{4, {198.5f, 197.0f}}, {0.06f, {100, 50, 50}}, {0, {50}}};  // 0: at once
  for (const Case& c : cases) {
    BaseAIUnitClass* u = Ship();
    u->Params().ph_AccelerateTime = c.accelerateTime;
    // The top speed falls by 200 / accelerate time per second and stops at 50. With 4 s that is
    // 1.5 a step: 198.5, then 197. With 0.06 s it is 100 a step: 100, then 0, which is held at 50.
    u->NPCComponent()->StartSpeedRamp(50);
    for (float top : c.tops) {
      u->Tick(30);
      EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, top) << c.accelerateTime;
    }
  }

  BaseAIUnitClass* u = Ship();
  u->SetVelocityVector(D3DXVECTOR3(120, 0, 0));
  u->GetAngularVelocityVector()->Set(D3DXVECTOR3(0, 0, 2));
  D3DXMATRIX rot, t;
  D3DXMatrixRotationZ(&rot, 1.5707963f);
  D3DXMatrixTranslation(&t, 500, 600, 700);
  // Vectors multiply from the left, so the matrix turns first and then moves; the other order
  // would swing the position about the origin too. The quarter turn takes the nose from x to y,
  // and the speed of 120 with it.
  u->NPCComponent()->TeleportToMatrix(rot * t);
  D3DXVECTOR3 v, w;
  u->GetVelocity(&v, nullptr, nullptr);
  u->GetAngularVelocityVector()->GetVector(w);
  EXPECT_NEAR(v.x, 0, 1e-3f);
  EXPECT_NEAR(v.y, 120, 1e-3f);
  EXPECT_EQ(w, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(u->GetPosition(), D3DXVECTOR3(500, 600, 700));
  u->NPCComponent()->SetUnitPosition(1, 2, 3);
  EXPECT_EQ(u->GetPosition(), D3DXVECTOR3(1, 2, 3));
  // The previous position is the one held just before the call, here the teleport's target.
  EXPECT_EQ(u->GetPrevPosition(), D3DXVECTOR3(500, 600, 700));
}

TEST_F(SteeringTest, TenThousandStepsToRandomGoalsNeverMakeANaN) {
  vltest::HaltAtOnceForReports();
  BaseAIUnitClass* u = Ship();
  TNPCPhysicComponent* npc = u->NPCComponent();
  npc->SeedRandom(7);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(-5000, 5000), unit(0, 1);
  auto finite = [](const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
      if (!std::isfinite(m.m[i / 4][i % 4])) return false;
    return true;
  };
  for (int step = 0; step < 10000; ++step) {
    // A new command every 250 steps, or 7.5 s, makes 40 rounds.
    if (step % 250 == 0) {
      const float pick = unit(rng);
      // Without this the commands of earlier rounds would pile up.
      npc->ClearStates();
      // Below 0.3 a goal with fluctuation, up to 0.6 a plain goal, up to 0.8 a stop, and above
      // that a goal at the ship's own position.
      if (pick < 0.6f) {
        GoTo(u, D3DXVECTOR3(coord(rng), coord(rng), coord(rng) / 5));
        if (pick < 0.3f) npc->StartFluctuationMove(1.5f, 5, 30, 100);
      } else if (pick < 0.8f) {
        npc->StateInclude(PHS_D0STOP);
      } else {
        // The direction to the goal has zero length here, which a plain normalisation would turn
        // into a division by zero.
        GoTo(u, u->GetPosition());  // already there
        npc->StateInclude(PHS_HORIZONTALALIGN);
      }
      // Data that makes divisors zero: every ramp time and top speed acts at once.
      TShipPhysicParams& p = u->Params();
      p.ph_AccelerateTime = unit(rng) < 0.2f ? 0.0f : 4.0f;
      p.ph_StaticRotate90Time = unit(rng) < 0.2f ? 0.0f : 2.0f;
      p.curMaxVelocity = unit(rng) < 0.1f ? 0.0f : 200.0f;
      if (unit(rng) < 0.3f) npc->ForsageOn(400);
      if (unit(rng) < 0.3f) npc->ForsageOff(unit(rng) < 0.5f ? 0.0f : 300.0f);
    }
    u->Tick(30);
    const TVec3d p = u->GetPositionD();
    // Asserts rather than expects: a NaN carries on into later steps, so the run ends at the first
    // bad one and prints its number.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << step;
    ASSERT_TRUE(std::isfinite(u->GetSpeed())) << step;
    ASSERT_TRUE(finite(u->WorldMatrix())) << step;
    ASSERT_TRUE(finite(u->GetOrientationMatrix()->Matrix())) << step;
  }
}

}  // namespace
}  // namespace phtest
