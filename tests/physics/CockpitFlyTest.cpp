// The cockpit and chase camera components on a physics unit: head limits,
// eye shift and lean, head turning, the chase place and swing, and the
// engine camera's chase view started from the object's camera helper.
#include <cmath>

#include "PhysicsTestSupport.h"
#include "physics/CA_BaseCamera.h"
#include "physics/CA_CockpitFly.h"
#include "physics/PE_PhVector.h"

namespace {

using phtest::PhysicsUnitTest;

// Rounded as the component has it: 30 degrees give 0.52356 and not 0.52360, a difference the 1e-6
// tolerances would reject.
constexpr float kRoughDegree = 1.0f / 57.3f;

D3DXVECTOR3 Eye(const CameraClass& c) {
  D3DXVECTOR3 v;
  c.GetEyePosition(v);
  return v;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class CockpitFly : public PhysicsUnitTest {
 protected:
  void SetUp() override {
    PhysicsUnitTest::SetUp();
    ship = MakeUnit();
    ship->SetPosition(D3DXVECTOR3(100, 200, 300));
    TShipPhysicParams& p = ship->Params();
    p.ph_MaxVelocity = 200;
    // The speed the eye shift is measured against; the top speed of 200 is what the excess is
    // divided by.
    p.curMaxVelocity = 100;
    p.ph_MaxRotateVelocity = 2;
    eyeUnit = phtest::RoundUnitAt(D3DXVECTOR3(10, 20, 30), 1);
    // Taken once for the whole test: no test here steps the ship, so its axes stay as they are
    // even with a turn rate set.
    ship->GetBasis(&forward, &side, &up);
  }
  void TearDown() override {
    eyeUnit->Free();
    PhysicsUnitTest::TearDown();
  }
  void SetSpeed(float s) { ship->SetVelocityVector(forward * s); }
  void SetTurn(const D3DXVECTOR3& w) {
    D3DXVECTOR3 v = w;
    ship->GetAngularVelocityVector()->Set(v);
  }

  CameraClass camera{"test"};
  BaseAIUnitClass* ship = nullptr;
  TBaseRenderUnit* eyeUnit = nullptr;
  D3DXVECTOR3 forward, side, up;
};

TEST_F(CockpitFly, HeadTargetsFollowTheLimitsWithInputsHeldToZeroToOne) {
  struct Case {
    const char* name;
    void (TCockpitComponent::*look)(float);
    float x;
    // Expected targets: the limit times the input held to 0 .. 1, with down and left negative.
    // LookUp(2) counts as 1 and gives 30 degrees; LookLeft(-1) counts as 0 and does not turn the
    // head right.
    float pitch, yaw;
  };
  const Case cases[] = {{"LookUp(2)", &TCockpitComponent::LookUp, 2, 30 * kRoughDegree, 0},
                        {"LookUp(0.5)", &TCockpitComponent::LookUp, 0.5f, 15 * kRoughDegree, 0},
                        {"LookDown(1)", &TCockpitComponent::LookDown, 1, -10 * kRoughDegree, 0},
                        {"LookLeft(-1)", &TCockpitComponent::LookLeft, -1, 0, 0},
                        {"LookLeft(1)", &TCockpitComponent::LookLeft, 1, 0, -30 * kRoughDegree},
                        {"LookRight(3)", &TCockpitComponent::LookRight, 3, 0, 30 * kRoughDegree}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew so no target carries over. It is not started: the look calls set targets that Step
    // would later move toward.
    TCockpitComponent cockpit(&camera);
    (cockpit.*c.look)(c.x);
    EXPECT_NEAR(cockpit.PitchTarget(), c.pitch, 1e-6);
    EXPECT_NEAR(cockpit.YawTarget(), c.yaw, 1e-6);
    cockpit.LookReset();
    EXPECT_EQ(cockpit.PitchTarget(), 0);
    EXPECT_EQ(cockpit.YawTarget(), 0);
  }
}

TEST_F(CockpitFly, TheEyeSitsAtItsHelperAtTargetSpeedAndShiftsWithAcceleration) {
  struct Case {
    const char* name;
    float speed, maxVelocity;
    bool shifted;
  };
  // At the target speed, or with no top speed at all, the eye stays at its
  // helper; faster than the target it moves along the heading.
  const Case cases[] = {{"target speed", 100, 200, false}, {"faster", 200, 200, true}, {"no top speed", 200, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ship->Params().ph_MaxVelocity = c.maxVelocity;
    SetSpeed(c.speed);
    // No turn, so no lean is mixed into the shift along the heading.
    SetTurn(D3DXVECTOR3(0, 0, 0));
    TCockpitComponent cockpit(&camera);
    cockpit.Start(ship, eyeUnit, nullptr, 2.0f, 0.5f);
    // 1.5 s of steps give the smoothed shift time to grow past the lower bound of 0.1.
    for (int i = 0; i < 50; ++i) cockpit.Step(0.03f);
    const D3DXVECTOR3 shift = Eye(camera) - D3DXVECTOR3(10, 20, 30);
    // With a top speed of 0 the quotient (200 - 100) / 0 would be infinite; that row must come out
    // as no shift.
    EXPECT_TRUE(std::isfinite(shift.x) && std::isfinite(shift.y) && std::isfinite(shift.z));
    if (c.shifted) {
      // k = (200 - 100) / 200 = 0.5, smoothed toward it: 0.5 x 0.5 at most.
      EXPECT_GT(D3DXVec3Dot(&shift, &forward), 0.1f);
      EXPECT_LE(D3DXVec3Dot(&shift, &forward), 0.25f);
    } else {
      ExpectNear(shift, D3DXVECTOR3(0, 0, 0));
    }
    cockpit.Reset();
    EXPECT_FALSE(cockpit.Active());
  }
}

TEST_F(CockpitFly, TheEyeLeansWithTheTurnRateOnlyWhenTheShipTurnsAndHasARateLimit) {
  // The target speed, so the shift along the heading stays 0 and the lean is the one movement.
  SetSpeed(100);
  struct Case {
    const char* name;
    D3DXVECTOR3 turn;
    float maxRotate;
    float lean;  // along (turn axis x forward)
  };
  // lean = unit(w) x dir x lean factor 2 x |w| / max rate.
  const Case cases[] = {{"no turn", {0, 0, 0}, 2, 0}, {"turning", up * 1.0f, 2, 1.0f}, {"no rate limit", up, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ship->Params().ph_MaxRotateVelocity = c.maxRotate;
    SetTurn(c.turn);
    TCockpitComponent cockpit(&camera);
    cockpit.Start(ship, eyeUnit, nullptr, 2.0f, 0.5f);
    // One short step must give the full lean, 2 x 1 / 2 = 1: the lean is not smoothed as the
    // forward shift is.
    cockpit.Step(0.03f);
    D3DXVECTOR3 leanAxis;
    D3DXVec3Cross(&leanAxis, &up, &forward);
    const D3DXVECTOR3 shift = Eye(camera) - D3DXVECTOR3(10, 20, 30);
    EXPECT_NEAR(D3DXVec3Dot(&shift, &leanAxis), c.lean, 1e-4);
  }
}

TEST_F(CockpitFly, TheHeadTurnsTowardItsTargetAndStopsThere) {
  SetSpeed(100);
  TCockpitComponent cockpit(&camera);
  cockpit.Start(ship, eyeUnit, nullptr, 2.0f, 0.5f);
  cockpit.LookRight(1);
  cockpit.Step(0.1f);
  // One step moves by (target - current) x dt x 4.
  EXPECT_NEAR(cockpit.Yaw(), 30 * kRoughDegree * 0.4f, 1e-5);
  // Each step of 0.1 leaves 0.6 of the remaining turn, so after 100 nothing measurable is left.
  for (int i = 0; i < 100; ++i) cockpit.Step(0.1f);
  EXPECT_NEAR(cockpit.Yaw(), 30 * kRoughDegree, 1e-4);
  // A step longer than the rest of the turn stops at the target.
  cockpit.Step(1.0f);
  EXPECT_NEAR(cockpit.Yaw(), 30 * kRoughDegree, 1e-4);
  D3DXVECTOR3 dir;
  camera.GetDirection(dir);
  // The dot product below is a cosine only for unit vectors.
  D3DXVec3Normalize(&dir, &dir);
  EXPECT_NEAR(D3DXVec3Dot(&dir, &forward), std::cos(30 * kRoughDegree), 1e-3);
  EXPECT_NEAR(D3DXVec3Dot(&dir, &up), 0, 1e-4);
}

TEST_F(CockpitFly, TheChaseViewSitsBehindAndAboveAndSwingsOnlyWhileTheShipTurns) {
  SetSpeed(100);
  TFlyComponent2 fly(&camera);
  fly.Start(ship, nullptr, 25);
  // Without a turn the first step already puts the eye at its place, 149 behind and 40 above.
  fly.Step(0.03f);
  const D3DXVECTOR3 behind = D3DXVECTOR3(100, 200, 300) + forward * -149.0f + up * 40.0f;
  ExpectNear(Eye(camera), behind);
  D3DXVECTOR3 dir;
  camera.GetDirection(dir);
  ExpectNear(dir, forward * 100.0f);
  SetTurn(up * 1.0f);
  // 3 s of steps for the smoothed turn term; the tolerance of 0.5 allows for the 2 percent it may
  // still lack.
  for (int i = 0; i < 100; ++i) fly.Step(0.03f);
  const D3DXVECTOR3 swing = Eye(camera) - behind;
  // The smoothed turn term settles at up . (-w) = -1: side x -1 x 25.
  EXPECT_NEAR(D3DXVec3Dot(&swing, &side), -25.0f, 0.5f);
  fly.Stop();
  EXPECT_FALSE(fly.Active());
}

TEST_F(CockpitFly, TheEngineCameraStartsTheChaseViewFromTheObjectsCameraHelper) {
  TBaseRenderUnit* owner = ship->GetOwnerBRU();
  owner->AddHelper("cam_from", D3DXVECTOR3(-10, 0, 3));
  camera.AddObject(owner);
  SetSpeed(100);
  camera.StartAlignToObjOri(nullptr, nullptr, nullptr);
  EXPECT_TRUE(camera.HasMode(CAM_FLY2));
  // Below 30 ms the frame runs as one step of its own length, enough to place the chase eye.
  camera.Update(25);
  // The place the fly component gives by itself: the helper at (-10, 0, 3) is not where the eye
  // stands.
  ExpectNear(Eye(camera), D3DXVECTOR3(100, 200, 300) + forward * -149.0f + up * 40.0f);
}

}  // namespace
