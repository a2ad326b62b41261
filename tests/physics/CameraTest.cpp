// The engine camera: its sub-steps, orbit, zooms, quake, free look and the
// reports of its faults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/VarManager.h"
#include "physics/CA_BaseCamera.h"
#include "physics/PhysicsTestSupport.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "support/ReportCapture.h"

namespace {

using vlmath::kPi;

// Records the step times a component is given.
struct StepRecorder {
  std::vector<float> steps;
};

// Stands in for the cockpit component and records the seconds passed to Step. The camera owns it
// through a unique_ptr, while the recorder is a local of the test body, gone before TearDown frees
// the camera, so no call made at teardown may touch r_.
class RecordingCockpit : public ICameraCockpit {
 public:
  explicit RecordingCockpit(StepRecorder* r) : r_(r) {}
  void Start(IPhObjInfo*, TBaseRenderUnit*, TBaseRenderUnit*, float, float) override {}
  void Reset() override {}
  void LookUp(float) override {}
  void LookDown(float) override {}
  void LookLeft(float) override {}
  void LookRight(float) override {}
  void LookReset() override {}
  void Step(float dt) override { r_->steps.push_back(dt); }

 private:
  StepRecorder* r_;
};

class RecordingFly : public ICameraFly {
 public:
  explicit RecordingFly(StepRecorder* r) : r_(r) {}
  void Start(IPhObjInfo*, TBaseRenderUnit*, float) override {}
  void Stop() override {}
  void Step(float dt) override { r_->steps.push_back(dt); }

 private:
  StepRecorder* r_;
};

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    IeVars().Put("sensitivity", 1.0f);
    camera = new CameraClass("test");
    camera->SetViewportSize(1024, 768);
  }
  void TearDown() override {
    // The camera goes first, while the units in its object list still exist.
    camera->Free();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  // A unit at (x, y, z) of radius r, heading along +X.
  TBaseRenderUnit* Ball(float x, float y, float z, float r) {
    TBaseRenderUnit* u = phtest::RoundUnitAt(D3DXVECTOR3(x, y, z), r);
    units.push_back(u);
    return u;
  }
  D3DXVECTOR3 Eye() const {
    D3DXVECTOR3 e;
    camera->GetEyePosition(e);
    return e;
  }
  // Comes back with whatever length the camera holds, not as a unit vector: the tests below meet
  // lengths of 1, 10 and 100.
  D3DXVECTOR3 Dir() const {
    D3DXVECTOR3 d;
    camera->GetDirection(d);
    return d;
  }

  CameraClass* camera = nullptr;
  std::vector<TBaseRenderUnit*> units;
};

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(CameraSubSteps, StepsOfThirtyAndTheRemainderDropped) {
  const struct {
    float ms;
    std::vector<float> steps;
    // What the call returns. A frame of up to 30 ms runs as one step of its own length, zero
    // included, and returns that length; 70 ms runs 30 and 30 and returns the 10 that did not run.
    float left;
  } cases[] = {
      {25, {25}, 25}, {30, {30}, 30}, {45, {30}, 15}, {50, {30}, 20}, {70, {30, 30}, 10}, {0, {0}, 0},
  };
  for (const auto& c : cases) {
    std::vector<float> steps;
    const float left = CameraSubSteps(c.ms, [&](float x) { steps.push_back(x); });
    EXPECT_EQ(steps, c.steps) << c.ms;
    EXPECT_EQ(left, c.left) << c.ms;
  }
}

TEST_F(CameraTest, DefaultsOfANewCamera) {
  EXPECT_EQ(camera->GetFOV(), 75.0f);
  EXPECT_EQ(camera->GetDistance(), 650.0f);
  EXPECT_TRUE(camera->HasMode(CAM_MOUSE));
  EXPECT_TRUE(camera->HasMode(CAM_WOBBLE));
  EXPECT_FALSE(camera->HasMode(~(CAM_MOUSE | CAM_WOBBLE)));
  EXPECT_EQ(camera->AlignHelperName(), "cam_from2");
  EXPECT_EQ(Dir(), D3DXVECTOR3(1, 0, 0));
  D3DXVECTOR3 up;
  camera->GetUpVector(up);
  EXPECT_EQ(up, D3DXVECTOR3(0, 0, 1));
  void* p = nullptr;
  EXPECT_EQ(camera->QueryInterface(IID_ICameraPosition, &p), S_OK);
  EXPECT_EQ(p, static_cast<ICameraPosition*>(camera));
  EXPECT_EQ(camera->QueryInterface(IID_IMatrixSource, &p), S_OK);
  EXPECT_EQ(p, static_cast<IMatrixSource*>(camera));
}

TEST_F(CameraTest, ACockpitFrameOf45MsRunsOneStepOf30Ms) {
  StepRecorder r;
  camera->SetCockpitComponent(std::make_unique<RecordingCockpit>(&r));
  camera->IncludeMode(CAM_COCKPIT);
  camera->Update(45);
  // 45 ms gives one step of 30, passed on as seconds; the 15 ms left do not reach the cockpit in
  // this frame. The vectors compare exactly, so the conversion must yield 0.03f itself.
  EXPECT_EQ(r.steps, std::vector<float>{0.03f});
}

TEST_F(CameraTest, AnOrbitFrameOf50MsRunsThirtyOfFly2ThenTwentyOfOrbit) {
  StepRecorder r;
  camera->SetFlyComponent(std::make_unique<RecordingFly>(&r));
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->ExcludeMode(CAM_WOBBLE);
  camera->IncludeMode(CAM_FLY2 | CAM_LOOKAROUND);
  camera->SetYawPitch(0, 1);
  camera->Update(50);
  EXPECT_EQ(r.steps, std::vector<float>{0.03f});
  // One orbit step: the look-around turns the yaw by 0.00025 per step.
  EXPECT_FLOAT_EQ(camera->Yaw(), 0.00025f);
  // A frame of 70 ms: two fly2 steps, the 10 ms left run one orbit step.
  camera->Update(70);
  EXPECT_EQ(r.steps, (std::vector<float>{0.03f, 0.03f, 0.03f}));
  // The 10 ms step adds the same 0.00025 as the 20 ms step before it: the turn counts steps, not
  // time.
  EXPECT_FLOAT_EQ(camera->Yaw(), 0.0005f);
}

TEST_F(CameraTest, TheMouseOrbitTurnsByItsAccumulatorAndDamps) {
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->ExcludeMode(CAM_WOBBLE);
  // Pitch is the angle from +Z, so 1 lies well inside its bounds of 0.01 and 3.14, and the eye's
  // height is distance x cos(1).
  camera->SetYawPitch(0, 1);
  camera->SetLookButtons(0, 1);  // look
  camera->MouseMove(100, 0, 20);  // mouse dx := -100 x 0.0005
  camera->Update(30);
  // acc = -0.05 x (0.03 x 80 x 1) x 1 = -0.12; yaw += acc x 0.25.
  EXPECT_NEAR(camera->Yaw(), -0.03f, 1e-6f);
  // The next step has no new motion: acc x (0.8 - 0.3^5) x 0.25 more.
  camera->Update(30);
  // 0.3^5 = 0.00243, so this turn is 0.79757 of the last one: -0.0239, which brings the yaw to
  // about -0.0539.
  EXPECT_NEAR(camera->Yaw(), -0.03f - 0.03f * (0.8f - 0.00243f), 1e-6f);
  // The eye sits on the orbit: distance from the object, placed by yaw and pitch.
  const D3DXVECTOR3 e = Eye();
  EXPECT_NEAR(D3DXVec3Length(&e), camera->GetDistance(), 1e-2f);
  EXPECT_NEAR(e.z, camera->GetDistance() * std::cos(1.0f), 1e-2f);
}

TEST_F(CameraTest, PitchAndYawStayInTheirBounds) {
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->SetLookButtons(0, 1);
  for (int dy : {100000, -100000, 3000, -3000}) {
    for (int dx : {100000, -100000, 7777}) {
      camera->MouseMove(dx, dy, 20);
      camera->Update(30);
      // Both pitch bounds stop short of the vertical, 0 and pi, where the view would be parallel
      // to the up vector and no side axis could be made from the two.
      EXPECT_GE(camera->Pitch(), 0.01f) << dx << " " << dy;
      EXPECT_LE(camera->Pitch(), 3.14f) << dx << " " << dy;
      EXPECT_GT(camera->Yaw(), -kPi - 1e-6f) << dx << " " << dy;
      EXPECT_LE(camera->Yaw(), kPi + 1e-6f) << dx << " " << dy;
    }
  }
}

// The speed is 0.25 in the middle and falls to 0 at both ends, by the share of the half range
// still left to the nearer end, to the power 0.7. For 300 in 100 .. 900 that share is 200 / 400,
// so the speed is 0.25 x 0.6156 = 0.154.
TEST_F(CameraTest, TheDragZoomSpeedByDistance) {
  const struct {
    float lo, hi, d, speed;
  } cases[] = {
      {100, 900, 500, 0.25f},  // the middle
      {100, 900, 100, 0},      // the ends
      {100, 900, 900, 0},
      {100, 900, 50, 0},       // below counts as the minimum
      {100, 900, 5000, 0},     // above as the maximum
      {550, 550, 550, 0},      // no range: no speed (not NaN)
      {550, 550, 650, 0},
  };
  // EXPECT_NEAR fails on NaN as well, which is what 0 / 0 would give in the rows whose range has
  // no width.
  for (const auto& c : cases) EXPECT_NEAR(camera->DragZoomSpeed(c.lo, c.hi, c.d), c.speed, 1e-6f) << c.d;
  // A quarter from an end: 0.25 x (1/2)^0.7.
  EXPECT_NEAR(camera->DragZoomSpeed(100, 900, 300), 0.25f * std::pow(0.5f, 0.7f), 1e-4f);
}

TEST_F(CameraTest, ADistanceBeyondAnyRangeIsACriticalError) {
  camera->AddObject(Ball(1, 2, 3, 10));
  const std::string r = vltest::FirstReport([&] { camera->DragZoomSpeed(100, 900, 2e9f); });
  EXPECT_EQ(r.rfind("LADist=", 0), 0u) << r;
  EXPECT_NE(r.find(", GetMinDist=100, EndDist=900, ObjsBRUList.Count=1, obj name="), std::string::npos) << r;
  EXPECT_NE(r.find(", mat: "), std::string::npos) << r;
  EXPECT_NE(r.find(", CurMat: "), std::string::npos) << r;
}

TEST_F(CameraTest, TheDragZoomIgnoresNewMotionTowardTheObjectBelowOnePointThreeOfTheMinimum) {
  camera->SetObject(Ball(0, 0, 0, 10));  // range 10 .. 100
  camera->SetLookButtons(0, 1);
  camera->SetLookButtons(1, 1);  // drag zoom
  const struct {
    float distance;
    int dy;
    bool moves;
  } cases[] = {
      {12, -500, false},  // toward, below 13: ignored
      {12, 500, true},    // away: moves
      {40, -500, true},   // toward, above 13: moves
      {10, 500, false},   // at the minimum: F = 0
      {100, -500, false}, // at the maximum: F = 0
  };
  for (const auto& c : cases) {
    // This accumulator lives outside the camera and carries over between moves; left as it was,
    // one row's motion could move the next row's camera.
    CameraMouse().zoom = 0;
    camera->SetDistance(c.distance);
    camera->MouseMove(0, c.dy, 20);
    EXPECT_EQ(camera->GetDistance() != c.distance, c.moves) << c.distance << " " << c.dy;
  }
}

TEST_F(CameraTest, TheDistanceRangeReadsTheMaximumUpToTheMinimum) {
  camera->SetObject(Ball(0, 0, 0, 10));
  // The range is in percent of the object's radius of 10. 900 makes 90; the maximum of 100 would
  // make 10, below the minimum, so it is raised to 90 and the range is empty, not reversed.
  camera->SetDistanceRange(900, 100);
  EXPECT_FLOAT_EQ(camera->GetMinDist(), 90);
  EXPECT_FLOAT_EQ(camera->GetMaxDist(), 90);
  camera->SetDistanceRange(100, 900);
  EXPECT_FLOAT_EQ(camera->GetMaxDist(), 90);
}

TEST_F(CameraTest, TheStepZoomMovesAtATenthAtTheEndsAndKeepsAnEmptyRange) {
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->ExcludeMode(CAM_WOBBLE);
  camera->SetLookButtons(0, 1);
  camera->SetDistanceRange(100, 900);  // 10 .. 90
  camera->SetDistance(10);
  // Unlike the drag zoom, whose speed is 0 at the minimum, the step zoom still gets away from it,
  // if only at a tenth of its speed.
  camera->Zoom(-10);  // speed +8 units per second
  EXPECT_TRUE(camera->HasMode(CAM_STEPZOOM));
  camera->Update(30);
  // k = 0.1 at the end: 10 + 0.1 x 8 x 0.03.
  EXPECT_NEAR(camera->GetDistance(), 10.024f, 1e-4f);
  // A range that collapsed under a running zoom: the distance stays finite.
  camera->SetDistanceRange(550, 550);
  camera->SetDistance(60);
  camera->Zoom(-10);
  camera->Update(30);
  EXPECT_TRUE(std::isfinite(camera->GetDistance()));
  // 550 percent of 10 is 55 at both ends, so the 60 set above is brought to 55.
  EXPECT_FLOAT_EQ(camera->GetDistance(), 55);
  EXPECT_TRUE(Finite(Eye()));
  // The drag zoom too.
  camera->SetLookButtons(1, 1);
  camera->MouseMove(0, 800, 20);
  EXPECT_FLOAT_EQ(camera->GetDistance(), 55);
}

TEST_F(CameraTest, AZeroMillisecondUpdateLeavesAZeroVelocity) {
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->SetLookButtons(0, 1);
  // The velocity is movement over frame time; with no time that quotient must not be formed, and
  // the exact comparison below would fail on a NaN.
  camera->Update(0);
  D3DXVECTOR3 v;
  camera->GetVelocity(v);
  EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
}

TEST_F(CameraTest, TheVelocityIsTheEyeMovementPerSecond) {
  TBaseRenderUnit* ball = Ball(0, 0, 0, 10);
  camera->SetObject(ball);
  camera->SetDistance(50);
  camera->ExcludeMode(CAM_WOBBLE);
  camera->SetLookButtons(0, 1);
  // Places the eye on its orbit first, so the next frame's movement is the ball's alone: 4 units
  // in 0.02 s, 200 a second.
  camera->Update(20);
  ball->SetWorldPosition(D3DXVECTOR3(4, 0, 0));
  camera->Update(20);
  D3DXVECTOR3 v;
  camera->GetVelocity(v);
  EXPECT_NEAR(v.x, 200, 1e-2f);
  EXPECT_NEAR(v.y, 0, 1e-2f);
}

TEST_F(CameraTest, QuakeCases) {
  EXPECT_EQ(vltest::FirstReport([&] { camera->StartQuake(0, 0, 1, 6); }), "CameraClass.StartQuake: _fTime = 0");
  camera->StopQuake();

  // Two objects: no shake.
  camera->SetObject(Ball(0, 0, 0, 10));
  camera->AddObject(Ball(50, 0, 0, 10));
  camera->SetEyePosition(D3DXVECTOR3(-100, 0, 0));
  // Makes target minus eye (100, 0, 0), the unshaken direction the checks below compare with.
  camera->SetTarget(D3DXVECTOR3(0, 0, 0));
  camera->StartQuake(0, 1, 5, 6);
  camera->Update(20);
  EXPECT_EQ(Dir(), D3DXVECTOR3(100, 0, 0));

  // One object: the view direction shakes, the eye stays; it ends after its time.
  camera->SetObject(units[0]);
  camera->StartQuake(1, 0.1f, 5, 6);
  camera->Update(20);
  EXPECT_NE(Dir(), D3DXVECTOR3(100, 0, 0));
  EXPECT_EQ(Eye(), D3DXVECTOR3(-100, 0, 0));
  // 20 ms are a fifth of the 0.1 s, so the amplitude of 5 has faded to 4.
  EXPECT_NEAR(camera->QuakeAmplitude(), 5 * (1 - 0.2f), 1e-4f);  // fading
  // Makes 120 ms in total, one frame past the quake's end, so rounding of the summed time does not
  // matter.
  for (int i = 0; i < 5; ++i) camera->Update(20);
  EXPECT_FALSE(camera->HasMode(CAM_QUAKE));
}

TEST_F(CameraTest, FreeLookKeepsTheUpVectorWithARollAndFliesAlongItsAxes) {
  camera->StartFreeLook();
  camera->SetYawPitch(0, kPi / 2);
  camera->SetFreeLookRotVelocity(1.5f);
  camera->SetFreeLookVelocity(D3DXVECTOR3(100, 0, 0));
  camera->Update(100);
  D3DXVECTOR3 up;
  camera->GetUpVector(up);
  EXPECT_EQ(up, D3DXVECTOR3(0, 0, 1));
  const D3DXVECTOR3 d = Dir();
  EXPECT_NEAR(D3DXVec3Length(&d), 10, 1e-4f);
  // The whole 100 ms count. Cut into steps of 30 with the rest dropped, the frame would move the
  // eye by 9.
  EXPECT_NEAR(Eye().x, 10, 1e-3f);  // 100 units/s along the view for 0.1 s
}

TEST_F(CameraTest, AFreeLookDirectionSetsTheAngles) {
  camera->StartFreeLook();
  camera->SetDirection(D3DXVECTOR3(0, 3, 0));
  EXPECT_NEAR(camera->Yaw(), kPi / 2, 1e-5f);
  EXPECT_NEAR(camera->Pitch(), kPi / 2, 1e-5f);
  camera->SetDirection(D3DXVECTOR3(0, 0, 2));
  // Straight up: the orbit's lower bound of 0.01 does not hold in free look. The yaw has no
  // meaning there and is left unchecked.
  EXPECT_NEAR(camera->Pitch(), 0, 1e-5f);
}

TEST_F(CameraTest, NothingIsBuiltBeforeTheDevice) {
  ASSERT_EQ(d3dd, nullptr);
  camera->SetEyePosition(D3DXVECTOR3(5, 6, 7));
  camera->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
  D3DXMATRIX v, identity;
  D3DXMatrixIdentity(&identity);
  camera->GetViewMatrix(v);
  // A matrix built for the eye at (5, 6, 7) would carry a translation, so identity shows none was
  // built.
  EXPECT_EQ(v, identity);
}

TEST_F(CameraTest, NaNPositionsAreReported) {
  const D3DXVECTOR3 nan(std::nanf(""), 0, 0);
  D3DXVECTOR3 eye, dir;
  EXPECT_EQ(vltest::FirstReport([&] { camera->CalcPosByLAParams(D3DXVECTOR3(0, 0, 0), &eye, dir, std::nanf(""), 0, 1); }),
            "CameraClass.CalcPosByLAParams: IsNAN(_pvPos^)");
  EXPECT_EQ(vltest::FirstReport([&] { camera->CalcPosByLAParams(nan, nullptr, dir, 1, 0, 1); }),
            "CameraClass.CalcPosByLAParams: IsNAN(_pvDir^)");
}

TEST_F(CameraTest, TheOrbitTargetIsSeenFromFortyFiveDegreesAtTheStartDistance) {
  TBaseRenderUnit* ball = Ball(10, 20, 30, 10);
  camera->SetObject(ball);
  camera->SetDistancePercent(550);
  camera->SetOrbitTarget(ball);
  EXPECT_FLOAT_EQ(camera->Pitch(), kPi / 4);
  EXPECT_FLOAT_EQ(camera->Yaw(), 0);  // heading along +X
  EXPECT_FLOAT_EQ(camera->GetDistance(), 55);
  const D3DXVECTOR3 e = Eye() - D3DXVECTOR3(10, 20, 30);
  EXPECT_NEAR(e.x, 55 * std::sin(kPi / 4), 1e-3f);
  EXPECT_NEAR(e.z, 55 * std::cos(kPi / 4), 1e-3f);
  EXPECT_EQ(camera->Objects(), std::vector<TBaseRenderUnit*>{ball});
}

TEST_F(CameraTest, LookAroundHoldsTheFixedPitchAndStopRestoresTheRange) {
  TBaseRenderUnit* ball = Ball(0, 0, 0, 10);
  camera->SetFOV(60);
  camera->StartLookAround(ball, 40, 200, 400);
  EXPECT_TRUE(camera->HasMode(CAM_LOOKAROUND));
  EXPECT_EQ(camera->GetFOV(), 40);
  // 65 degrees from +Z, turned into radians by the rounded 57.3: 1.13438. The exact factor gives
  // 1.13446, which this tolerance rejects.
  EXPECT_NEAR(camera->Pitch(), 65 / 57.3f, 1e-5f);
  EXPECT_FLOAT_EQ(camera->GetDistance(), 25);
  camera->StopLookAround();
  EXPECT_FALSE(camera->HasMode(CAM_LOOKAROUND));
  EXPECT_EQ(camera->GetFOV(), 60);
  EXPECT_FLOAT_EQ(camera->GetMinDist(), 55);
  EXPECT_FLOAT_EQ(camera->GetMaxDist(), 55);
}

TEST_F(CameraTest, TheCameraMatrixHasTheViewAxesAndTheEye) {
  camera->SetEyePosition(D3DXVECTOR3(1, 2, 3));
  camera->SetDirection(D3DXVECTOR3(0, 5, 0));
  D3DXMATRIX m;
  // The rows are forward, side, up and eye. The direction's length of 5 is divided out, and the
  // side is up x forward: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
  camera->GetCameraMatrix(m);
  EXPECT_EQ(D3DXVECTOR3(m._11, m._12, m._13), D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(D3DXVECTOR3(m._21, m._22, m._23), D3DXVECTOR3(-1, 0, 0));
  EXPECT_EQ(D3DXVECTOR3(m._31, m._32, m._33), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), D3DXVECTOR3(1, 2, 3));
}

TEST_F(CameraTest, LookButtonStates) {
  const struct {
    uint8_t a, b, drag, look;
  } steps[] = {{0, 1, 0, 1}, {1, 1, 1, 1}, {0, 1, 1, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}};
  // One camera goes through the rows in order, since the result depends on the past: {0, 1} gives
  // no drag in the first row but keeps it in the third, after {1, 1}. In {1, 0} the drag ends
  // while the look goes on until both buttons are up.
  for (const auto& s : steps) {
    camera->SetLookButtons(s.a, s.b);
    EXPECT_EQ(camera->DragZoomState(), s.drag) << int(s.a) << int(s.b);
    EXPECT_EQ(camera->LookState(), s.look) << int(s.a) << int(s.b);
  }
}

TEST_F(CameraTest, SetZoomStoresATargetFieldOfView) {
  camera->SetZoom(2);
  // 70 divided by the zoom factor, and not the 75 a new camera starts with; a factor of 0 is not
  // divided by and gives the full 70.
  EXPECT_EQ(camera->ZoomTargetFOV(), 35);
  camera->SetZoom(0);
  EXPECT_EQ(camera->ZoomTargetFOV(), 70);
}

TEST_F(CameraTest, TheViewMatricesNeedAnEye) {
  D3DXMATRIX v, p, w;
  EXPECT_EQ(vltest::FirstReport([&] { camera->CalcViewProjMatrices(v, p, w, nullptr, D3DXVECTOR3(1, 0, 0)); }),
            "CameraClass.CalcViewProjMatrices: ");
  const D3DXVECTOR3 eye(0, 0, 0);
  // Degrees, measured vertically: _22 is 1 / tan(45 degrees) = 1, and _11 is that times the
  // viewport's 768 / 1024, negated.
  camera->SetFOV(90);
  ASSERT_TRUE(camera->CalcViewProjMatrices(v, p, w, &eye, D3DXVECTOR3(1, 0, 0)));
  EXPECT_NEAR(p._22, 1, 1e-5f);
  EXPECT_NEAR(p._11, -768.0f / 1024.0f, 1e-5f);  // mirrored
}

}  // namespace
