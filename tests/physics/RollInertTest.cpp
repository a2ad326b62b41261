// Banking toward a turn rate, auto-levelling, and directions turned with inertia.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/PE_Matrix.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PE_Roll.h"
#include "support/ReportCapture.h"

namespace {

using vlmath::kPi;

class RollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    params.ph_MaxRotateVelocity = 1.0f;
    params.ph_MaxRollAngle = 0.6f;
    params.ph_RollForceMultiply = 8;
    params.ph_RollFading = 4;
  }
  void TearDown() override {
    roll->Free();
    orientation->Free();
  }
  // The angle after two simulated minutes of 30 ms steps at a constant turn rate.
  float Settle(float turn) {
    for (int i = 0; i < 4000; ++i) roll->SetTurn(0.03f, turn);
    return roll->GetRollAngle();
  }
  TShipPhysicParams params;
  MatrixClass* orientation = new MatrixClass();
  TRollComponent* roll = new TRollComponent(orientation, &params);
};

TEST_F(RollTest, TheBankSettlesAtTheTurnRatesShareOfTheMaximumRollLimited) {
  struct Case {
    float turn;
    bool fullRoll;
    float angle;
  } cases[] = {
      {0, true, 0},
      {0.5f, true, 0.3f},     // half the rotate velocity: half the roll angle
      {-0.25f, true, -0.15f},
      {3, true, 0.6f},        // limited
      {0.5f, false, 0.1f},    // a third of the roll angle
      {-9, false, -0.2f},
  };
  for (const Case& c : cases) {
    roll->Reset();
    roll->SetFullRoll(c.fullRoll);
    EXPECT_NEAR(Settle(c.turn), c.angle, 1e-3f) << c.turn << " full " << c.fullRoll;
  }
  // The banked up of the ship: the reference up turned about the nose.
  D3DXVECTOR3 up;
  orientation->GetAxes(nullptr, nullptr, &up);
  EXPECT_NEAR(std::fabs(std::asin(up.y)), 0.2f, 1e-3f);
  D3DXVECTOR3 refUp;
  roll->GetAxes(nullptr, nullptr, &refUp);
  EXPECT_NEAR(refUp.z, 1, 1e-4f);  // the reference stays level
  // Without a rotate velocity there is nothing to bank into.
  params.ph_MaxRotateVelocity = 0;
  roll->Reset();
  EXPECT_EQ(Settle(2), 0.0f);
}

TEST_F(RollTest, TheReferenceLevelsTowardWorldUpUnlessTheNosePointsStraightUp) {
  // Free roll tilts the reference; auto-level brings it back with a time
  // constant of about a second.
  roll->SetAutoLevel(false);
  roll->RollLeft(0);
  for (int i = 0; i < 20; ++i) roll->SetTurn(0.03f, 0);
  D3DXVECTOR3 refUp;
  roll->GetAxes(nullptr, nullptr, &refUp);
  const float tilted = std::fabs(std::asin(refUp.y));
  EXPECT_GT(tilted, 0.05f);
  roll->StopRoll();
  roll->SetAutoLevel(true);
  for (int i = 0; i < 100; ++i) roll->SetTurn(0.03f, 0);
  roll->GetAxes(nullptr, nullptr, &refUp);
  const float levelled = std::fabs(std::asin(refUp.y));
  EXPECT_GT(levelled, 0.0f);
  EXPECT_LT(levelled, tilted * std::exp(-2.5f));

  // Nose straight up: no world up across it, the reference stays.
  orientation->SetDirection(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
  roll->SetAutoLevel(false);
  roll->SetTurn(0.03f, 0);
  D3DXVECTOR3 before, after;
  roll->GetAxes(nullptr, nullptr, &before);
  roll->SetAutoLevel(true);
  roll->SetTurn(0.03f, 0);
  roll->GetAxes(nullptr, nullptr, &after);
  EXPECT_NEAR(after.x, before.x, 1e-5f);
  EXPECT_NEAR(after.y, before.y, 1e-5f);
  EXPECT_NEAR(after.z, before.z, 1e-5f);
}

TEST_F(RollTest, FreeRollTurnsTheReferenceAtUpToNinetyDegreesPerSecond) {
  roll->SetAutoLevel(false);
  struct Case {
    bool left;
    float value, target;
  } cases[] = {{true, 0, 90 / 57.3f}, {true, 0.5f, 45 / 57.3f}, {false, 0, -90 / 57.3f}, {false, 0.5f, -45 / 57.3f}};
  for (const Case& c : cases) {
    if (c.left)
      roll->RollLeft(c.value);
    else
      roll->RollRight(c.value);
    EXPECT_FLOAT_EQ(roll->FreeRollTarget(), c.target);
  }
  roll->StopRoll();
  EXPECT_EQ(roll->FreeRollTarget(), 0.0f);
}

TEST(InertVector, DampingKeepsFortyPercentPerThirtyMillisecondsAtFadingTwenty) {
  TInertVector inert(0, 10, 20, 180);
  inert.SetAngularVelocity(D3DXVECTOR3(0, 0, 2));
  // Current and target equal: no force, only the damping.
  inert.CalcValue(D3DXVECTOR3(3, 0, 0), D3DXVECTOR3(1, 0, 0), 0.03f);
  EXPECT_NEAR(inert.AngularVelocity().z, 0.8f, 1e-5f);
  inert.CalcValue(D3DXVECTOR3(3, 0, 0), D3DXVECTOR3(1, 0, 0), 0.03f);
  EXPECT_NEAR(inert.AngularVelocity().z, 0.32f, 1e-5f);
}

TEST(InertVector, TheDirectionTurnsTowardTheTargetAtItsLengthWithinTheCapAndLimit) {
  struct Case {
    D3DXVECTOR3 target;
    float cap, limitDeg;
    bool turns;
  } cases[] = {
      {{0, 1, 0}, 0, 180, true},
      {{0, 1, 0}, 0.5f, 180, true},
      {{0, 1, 0}, 0, 80, false},     // 90 degrees is beyond the limit
      {{-1, 0, 0}, 0, 180, false},   // straight behind, at the limit: no force
  };
  for (const Case& c : cases) {
    TInertVector inert(c.cap, 10, 1, c.limitDeg);
    D3DXVECTOR3 v(5, 0, 0);
    for (int i = 0; i < 20; ++i) v = inert.CalcValue(v, c.target, 0.03f);
    EXPECT_NEAR(D3DXVec3Length(&v), 5, 1e-4f);
    EXPECT_EQ(v.y > 0.01f, c.turns) << c.target.x << "," << c.target.y << " cap " << c.cap;
    if (c.cap > 0) {
      EXPECT_LE(D3DXVec3Length(&inert.AngularVelocity()), c.cap);
    }
  }
}

}  // namespace
