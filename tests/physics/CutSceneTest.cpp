// One cut-scene shot: the near object and the radii its offsets are measured
// in, the eye's way over the animation time, the middle look's distance, the
// end event, and the reports of a shot that cannot be flown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/CA_CutScene.h"
#include "physics/PE_PhVector.h"
#include "physics/PhysicsTestSupport.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/ReportCapture.h"

namespace {

class EyeLog : public ICameraPosition {
 public:
  void GetEyePosition(D3DXVECTOR3& out) const override { out = eye; }
  void GetDirection(D3DXVECTOR3& out) const override { out = dir; }
  void GetUpVector(D3DXVECTOR3& out) const override { out = up; }
  void GetTarget(D3DXVECTOR3& out) const override { out = eye + dir; }
  void GetVelocity(D3DXVECTOR3& out) const override { out = D3DXVECTOR3(0, 0, 0); }
  void SetEyePosition(const D3DXVECTOR3& v) override { eye = v; }
  void SetDirection(const D3DXVECTOR3& v) override { dir = v; }
  void SetTarget(const D3DXVECTOR3& v) override { dir = v - eye; }
  void SetUpVector(const D3DXVECTOR3& v) override { up = v; }
  float GetDistance() const override { return 0; }
  float GetFOV() const override { return 60; }
  D3DXVECTOR3 eye{0, 0, 0}, dir{1, 0, 0}, up{0, 0, 1};
};

// An end event that counts how often it fired.
class CountingEvent : public TEngineObject, public IGameEvent {
 public:
  void Event() override { ++fired; }
  void SetEventData(TEngineObject*) override {}
  TEngineObject* GetEventObject() override { return nullptr; }
  int fired = 0;
};

class CutSceneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TBaseRenderUnit* u : units_) u->Free();
    event->Free();
  }
  TBaseRenderUnit* Ball(float x, float r) {
    units_.push_back(phtest::RoundUnitAt(D3DXVECTOR3(x, 0, 0), r));
    return units_.back();
  }
  // A far-near lock from the near object at 0 (radius 10) to the far one at 100.
  TCutSceneParams Lock(float time, uint8_t nearBasisAuto) {
    TCutSceneParams p;
    p.mode = CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_LOCKED;
    p.farObj = Ball(100, 5);
    p.nearFrom = D3DXVECTOR3(0, 0, 1);
    p.nearFromDist = 2;
    p.nearTo = D3DXVECTOR3(0, 0, 1);
    p.nearToDist = 4;
    p.animationTime = time;
    p.nearBasisAuto = nearBasisAuto;
    return p;
  }
  EyeLog camera;
  TCutSceneComponent shot{&camera};
  CountingEvent* event = new CountingEvent();
  std::vector<TBaseRenderUnit*> units_;
};

struct EyeCase {
  const char* what;
  float time;
  uint8_t nearBasisAuto;
  std::vector<float> steps;
  float eyeZ;  // the eye stands above the near object at 0
  int fired;
};

TEST_F(CutSceneTest, TheEyeMovesBetweenTheOffsetsOverTheAnimationTime) {
  const EyeCase cases[] = {
      // No time: the shot ends on its first step, with t held at 0.
      {"animation time 0", 0, 1, {0.03f}, 20, 1},
      // Half the time: halfway from 2 to 4 radii of 10.
      {"half the time", 2, 1, {1}, 30, 0},
      {"all the time", 2, 1, {1, 1}, 40, 1},
      // The eye keeps the shot's end after the end.
      {"after the end", 2, 1, {1, 1, 1}, 40, 1},
      // The near basis off: the offsets are plain units.
      {"near basis off", 2, 0, {1}, 3, 0},
  };
  for (const EyeCase& c : cases) {
    SCOPED_TRACE(c.what);
    event->fired = 0;
    TBaseRenderUnit* nearObj = Ball(0, 10);
    shot.SetCutSceneParams(event, {nearObj}, Lock(c.time, c.nearBasisAuto));
    EXPECT_TRUE(shot.Running());
    for (float dt : c.steps) shot.Step(dt);
    EXPECT_NEAR(camera.eye.x, 0, 1e-3f);
    EXPECT_NEAR(camera.eye.z, c.eyeZ, 1e-3f);
    EXPECT_EQ(event->fired, c.fired);
    EXPECT_EQ(shot.Running(), c.fired == 0);
  }
}

TEST_F(CutSceneTest, OfSeveralNearObjectsTheOneNearestTheirMeanIsFollowed) {
  // Mean 36.7: the object at 10 is nearest; the farthest is 63.3 away, which
  // becomes the unit of the offsets.
  std::vector<TBaseRenderUnit*> group = {Ball(0, 1), Ball(10, 1), Ball(100, 1)};
  shot.SetCutSceneParams(event, group, Lock(2, 1));
  EXPECT_EQ(shot.NearObject(), group[1]);
  EXPECT_NEAR(shot.NearOffset().z, 2 * (100 - 110.0f / 3), 0.01f);
}

TEST_F(CutSceneTest, AMiddleLookNearlyFillingTheScreenStandsFarBack) {
  // Objects at 0 and 100 (the middle at 50); a fraction of 0.49 leaves a
  // sliver of the field of view, so the eye stands far above the middle.
  struct {
    float fraction, distance;
  } const cases[] = {
      {0.3f, 50 / std::tan(0.4f * 40 * 0.0174533f)},
      {0.49f, 50 / std::tan(0.02f * 40 * 0.0174533f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    TCutSceneParams p;
    p.mode = CA_CUTMODE_MIDDLELOOK | CA_CUTMODE_LOCKED;
    p.farObj = Ball(100, 5);
    p.screenPercent = c.fraction;
    p.animationTime = 1;
    shot.SetCutSceneParams(event, {Ball(0, 5)}, p);
    shot.Step(0.03f);
    EXPECT_NEAR(camera.eye.x, 50, 0.01f);
    EXPECT_NEAR(camera.eye.z, c.distance, c.distance * 1e-3f);
    EXPECT_GT(camera.eye.z, 0.3f * 50);
  }
}

TEST_F(CutSceneTest, AShotThatCannotBeFlownIsReported) {
  vltest::HaltAtOnceForReports();
  TCutSceneParams moveTo;
  moveTo.mode = CA_CUTMODE_FIXEDDIR | CA_CUTMODE_MOVETOOBJ;
  TCutSceneParams fixedNoDirection = moveTo;
  fixedNoDirection.farObj = Ball(100, 5);
  struct {
    std::vector<TBaseRenderUnit*> objects;
    TCutSceneParams params;
    const char* report;
  } const cases[] = {
      {{}, Lock(1, 1), "TCutSceneComponent.SetCutSceneParams : BRUList.Count = 0"},
      {{Ball(0, 1)}, moveTo, "TCutSceneComponent.SetCutSceneParams : Mode = CA_CUTMODE_MOVETOOBJ, but AIMObj = nil"},
      {{Ball(0, 1)}, fixedNoDirection,
       "TCutSceneComponent.SetCutSceneParams: ivalid param for move_to_obj mode: Ori = 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vltest::FirstReport([&] { shot.SetCutSceneParams(event, c.objects, c.params); }), c.report);
}

// Position inertia: the eye's reference point trails the near object while
// the shot's own speed, rising or falling by the inertia each second, falls
// short of the object's speed, and leads it while it is above.
class CutSceneInertiaTest : public phtest::PhysicsUnitTest {
 protected:
  void TearDown() override {
    event->Free();
    phtest::PhysicsUnitTest::TearDown();
  }
  EyeLog camera;
  TCutSceneComponent shot{&camera};
  CountingEvent* event = new CountingEvent();
};

TEST_F(CutSceneInertiaTest, TheEyesReferencePointTrailsThenLeadsTheNearObjectBySpeedNotYetTaken) {
  phtest::JetUnit* nearUnit = nullptr;
  BaseAIUnitClass* nearPhysics = MakeUnit(phtest::ShipValues(), &nearUnit);
  TCutSceneParams p;
  p.mode = CA_CUTMODE_MOVEWITHOBJ | CA_CUTMODE_POSINERTIA;
  // The eye stands one unit above its reference point throughout.
  p.nearFrom = p.nearTo = D3DXVECTOR3(0, 0, 1);
  p.animationTime = 100;
  p.inertPos = 10;  // the shot's speed changes by 10 a second at most
  shot.SetCutSceneParams(event, {nearUnit}, p);
  const struct {
    float x, speed;  // the object's place and speed along x this step
    float eyeX;      // place + (the shot's speed - the object's) x 2
  } steps[] = {
      {0, 0, 0},        // at rest: the shot has no speed either
      {50, 50, -30},    // 10 of 50 taken: 40 short, trailing by 80
      {100, 50, 40},    // 20 taken: trailing by 60
      {105, 5, 115},    // slowed to 5: the shot's 10 leads by 10
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.x);
    nearUnit->SetWorldPosition(D3DXVECTOR3(s.x, 0, 0));
    nearPhysics->GetVelocityVector()->Set(D3DXVECTOR3(s.speed, 0, 0));
    shot.Step(1);
    EXPECT_NEAR(camera.eye.x, s.eyeX, 1e-3f);
    EXPECT_NEAR(camera.eye.y, 0, 1e-3f);
    EXPECT_NEAR(camera.eye.z, 1, 1e-3f);
  }
}

}  // namespace
