// The player flight model: jets, heading, strafe, the scripted turn and the
// afterburner, stepped with explicit times.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/PE_Matrix.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PE_Roll.h"
#include "support/ReportCapture.h"
#include "physics/PlayerTestSupport.h"

namespace {

// Flies one player component by calling its Tick with fixed time steps and checks the motion that
// comes out. The component works on the fixture's own orientation, velocity, angular velocity and
// position, so a test steers by setting the velocity or calling an input method, lets Run step the
// time, and reads the result from those same objects. Parameters and the four state objects must
// exist before Make builds the roll and the player on them.
float AngleDeg(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float c = D3DXVec3Dot(&a, &b) / (D3DXVec3Length(&a) * D3DXVec3Length(&b));
  // Rounding can push the cosine just past 1, where acos gives NaN. A zero vector makes c NaN,
  // which fmin replaces by 1, so the angle comes out as 0.
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
}

class PlayerFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    params = phtest::PlayerParams();
    Make();
  }
  void Make() {
    roll = new TRollComponent(orientation, &params);
    roll->SetAutoLevel(false);
    player = new TPlayerCollisionPhysicComponent(nullptr, &params, orientation, velocity, angular, &position, roll,
                                                 nullptr);
  }
  // The strafe test also calls this between its cases. The pointers dangle afterwards, so new
  // objects and Make must follow before the next Tick or TearDown.
  void TearDown() override {
    player->Free();
    roll->Free();
    orientation->Free();
    velocity->Free();
    angular->Free();
  }
  void Run(float seconds, float dt = 0.01f) {
    // Rounding keeps a quotient just under a whole number from losing a step: 0.17 s at 0.001 s
    // makes 170 ticks.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) player->Tick(dt);
  }
  D3DXVECTOR3 Nose() {
    D3DXVECTOR3 f;
    player->GetDirection(f);
    return f;
  }
  D3DXVECTOR3 Position() const {
    // Narrowing to float is fine enough here: near x = 300 the spacing is about 0.00003, against a
    // tolerance of 0.001.
    return {static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z)};
  }

  TShipPhysicParams params;
  MatrixClass* orientation = new MatrixClass();
  TPhVector* velocity = new TPhVector();
  TPhVector* angular = new TPhVector();
  TVec3d position{0, 0, 0};
  TRollComponent* roll = nullptr;
  TPlayerCollisionPhysicComponent* player = nullptr;
};

TEST_F(PlayerFlight, JetsSettleAtTheRotateVelocityAndHalveInAboutASixthOfASecond) {
  velocity->Set({100, 0, 0});
  player->SetRotateInput(1, 0);
  Run(2, 0.001f);
  EXPECT_NEAR(angular->Length(), 1.5f, 0.01f);
  float h = 0, v = 0;
  player->GetRotateInput(h, v);
  EXPECT_EQ(h, 1);
  player->SetRotateInput(0, 0);
  Run(0.17f, 0.001f);
  EXPECT_NEAR(angular->Length(), 0.75f, 0.03f);
  // With no input the nose settles on the velocity, which has turned.
  Run(4);
  EXPECT_LT(angular->Length(), 1e-3f);
  EXPECT_GT(AngleDeg(velocity->Vector(), D3DXVECTOR3(1, 0, 0)), 30);
  EXPECT_LT(AngleDeg(Nose(), velocity->Vector()), 1);
  // The turn changes the direction of the velocity, not its length.
  EXPECT_NEAR(velocity->Length(), 100, 1e-3f);
}

TEST_F(PlayerFlight, StrafeTiltsTheTravelButKeepsTheDistance) {
  const struct {
    const char* name;
    float speed, maxVelocity;
  } cases[] = {{"speed 100", 100, 200}, {"speed 0", 0, 200}, {"zero ph_MaxVelocity", 50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // The member initialisers ran once for the whole test, so each case makes its own objects.
    orientation = new MatrixClass();
    velocity = new TPhVector();
    angular = new TPhVector();
    position = {0, 0, 0};
    params.ph_MaxVelocity = c.maxVelocity;
    params.curMaxVelocity = c.speed;
    Make();
    velocity->Set({c.speed, 0, 0});
    player->SetStrafe(1);
    // Three seconds let the strafe settle, so the single step measured below has a constant tilt.
    Run(3);
    EXPECT_NEAR(player->StrafeCurrent(), 1, 1e-3f);
    const D3DXVECTOR3 before = Position();
    player->Tick(0.01f);
    const D3DXVECTOR3 step = Position() - before;
    EXPECT_NEAR(D3DXVec3Length(&step), c.speed * 0.01f, 1e-3f);
    // The sideways part is a quarter of the forward part, about 14 degrees. At speed 0 the step
    // has no direction to measure.
    if (c.speed > 0) { EXPECT_NEAR(AngleDeg(step, velocity->Vector()), std::atan(0.25f) * 57.29578f, 0.05f); }
    for (float x : {Nose().x, Nose().y, Nose().z, Position().x}) EXPECT_FALSE(std::isnan(x));
  }
}

TEST_F(PlayerFlight, ScriptedTurnTable) {
  velocity->Set({100, 0, 0});
  float h = 0, v = 0;
  // (3, -2) runs as (+1, -1).
  player->StartTurn180(3, -2);
  player->Tick(0.01f);
  player->GetRotateInput(h, v);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(v, -1);
  // A second start while it runs is ignored.
  player->StartTurn180(-1, 0);
  player->Tick(0.01f);
  player->GetRotateInput(h, v);
  EXPECT_EQ(h, 1);
  // It ends once the nose has turned to a cosine of 0.3 and lets go of the input.
  const D3DXVECTOR3 start(1, 0, 0);
  int steps = 0;
  // The step limit makes a turn that never ends fail the test instead of hanging it.
  while (player->TurnActive() && steps < 1000) {
    player->Tick(0.01f);
    ++steps;
  }
  EXPECT_FALSE(player->TurnActive());
  const D3DXVECTOR3 nose = Nose();
  const float cosine = D3DXVec3Dot(&start, &nose) / D3DXVec3Length(&nose);
  EXPECT_LE(cosine, 0.3f);
  // Together the bounds put the nose between about 72.5 and 90 degrees from its start.
  EXPECT_GT(cosine, 0.0f);
  player->GetRotateInput(h, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
  // (0, 0) is reported.
  EXPECT_EQ(vltest::FirstReport([&] { player->StartTurn180(0, 0); }),
            "TPlayerRotate180Control.CheckIntensity() : (c_HIntensity = 0) and (c_VIntensity = 0)");
}

TEST_F(PlayerFlight, AfterburnerRisesHoldsAndEndsAtTheMaximumVelocity) {
  params.curMaxVelocity = 200;
  velocity->Set({200, 0, 0});
  player->StopForsage();  // nothing without an active afterburner
  EXPECT_FALSE(player->IsForsage());
  player->StartForsage(400, 1, 1);
  EXPECT_TRUE(player->IsForsage());
  Run(0.25f);
  const float mid = velocity->Length();
  EXPECT_NEAR(mid, 300, 0.5f);
  // A second start restarts the ramp from the current speed.
  player->StartForsage(400, 1, 1);
  player->Tick(0.01f);
  // One tick adds 4, the same 400 per second that gave 100 in the first 0.25 s.
  EXPECT_NEAR(velocity->Length(), mid + 4, 0.5f);
  // The remaining 96 take about 0.24 s; the rest of the time shows that the top speed is held.
  Run(1.5f);
  EXPECT_NEAR(velocity->Length(), 400, 1e-3f);
  EXPECT_FLOAT_EQ(player->GetForsageTop(), 400);
  player->StopForsage();
  int steps = 0;
  while (player->IsForsage() && steps < 1000) {
    player->Tick(0.01f);
    ++steps;
  }
  EXPECT_FALSE(player->IsForsage());
  EXPECT_GE(velocity->Length(), 200);
  // The speed may end at most about one tick's change, 4, above the maximum of 200.
  EXPECT_LT(velocity->Length(), 200 + 4.01f);
}

}  // namespace
