// Turrets: the angles they see, what they can reach, how they turn toward a
// target within their limits and speeds, and the aimed callback.
#include <cmath>

#include "scene/RE_LOD.h"
#include "scene/RE_Turret.h"
#include "scene/SceneTestFixture.h"
#include "support/ReportCapture.h"

namespace {

using vlmath::kPi;

class TurretTest : public scenetest::SceneTest {
 protected:
  TurretClass* Turret() {
    auto* t = TBaseRenderUnit::Create<TurretClass>(root);
    t->SetBaseMatrix(D3DXMATRIX());
    root->AddChild(t);
    auto* barrel = TBaseRenderUnit::Create<MeshClass>(t);
    barrel->SetName("burel");
    barrel->SetBaseMatrix(D3DXMATRIX());
    t->AddChild(barrel);
    Transform();
    return t;
  }
  // A target at the yaw (degrees) and height, 100 units out.
  TBaseRenderUnit* Target(float yawDeg, float z = 0) {
    auto* u = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    const float a = yawDeg / 180.0f * kPi;
    u->SetPosition(D3DXVECTOR3(100 * std::cos(a), 100 * std::sin(a), z));
    root->AddChild(u);
    Transform();
    return u;
  }
  static D3DXVECTOR3 Pos(TBaseRenderUnit* u) {
    D3DXVECTOR3 p;
    u->GetPosition(p);
    return p;
  }
  // Ticks until aimed or the step limit; answers the number of steps.
  static int TurnUntilAimed(TurretClass* t, int limit = 400) {
    int n = 0;
    while (!t->Aimed() && n < limit) t->Tick(50), ++n;
    return n;
  }
};

TEST_F(TurretTest, AnglesAndReachOfPoints) {
  TurretClass* t = Turret();
  const struct {
    const char* what;
    D3DXVECTOR3 point;
    float yaw, pitch;
    bool reach;
  } cases[] = {
      {"ahead and left", {10, 10, 0}, kPi / 4, 0, true},
      {"right and up", {10, -10, std::sqrt(200.0f)}, -kPi / 4, kPi / 4, true},
      {"below the down limit", {10, 0, -5}, 0, -std::atan(0.5f), false},
      {"behind", {-10, 0.2f, 0}, kPi - std::atan(0.02f), 0, true},
      // 180 / 57.3 falls just short of pi: straight behind is past the limit.
      {"straight behind", {-10, 0.001f, 0}, kPi, 0, false},
      // Straight above: the yaw is the current one, not undefined; 90 / 57.3
      // falls just short of a right angle, so the default limits miss it.
      {"straight up", {0, 0, 10}, 0, kPi / 2, false},
  };
  for (const auto& c : cases) {
    TurretAngles a;
    ASSERT_TRUE(t->GetObjSphericalCoord(c.point, a)) << c.what;
    EXPECT_NEAR(a.yaw, c.yaw, 1e-3) << c.what;
    EXPECT_NEAR(a.pitch, c.pitch, 1e-3) << c.what;
    EXPECT_NEAR(a.distance, D3DXVec3Length(&c.point), 1e-3) << c.what;
    EXPECT_EQ(t->CanAimAt(c.point), c.reach) << c.what;
  }
}

TEST_F(TurretTest, TurningTakesTheShortWayOnlyWhenTheTurretTurnsFullCircle) {
  const struct {
    const char* what;
    float limitDeg;  // symmetric yaw limits
    float fromDeg, toDeg;
    bool fullCircle;
    float firstStepSign;  // the direction of the first turn toward the second target
  } cases[] = {
      {"default limits wrap through 180", 180, 150, -150, true, +1},
      {"limited to 170 turns back through 0", 170, 150, -150, false, -1},
      {"inside the limits the short way is the direct one", 180, 30, -30, true, -1},
  };
  for (const auto& c : cases) {
    TurretClass* t = Turret();
    t->SetLimits(-c.limitDeg / 57.3f, c.limitDeg / 57.3f, 0, 1.5f);
    EXPECT_EQ(t->FullCircle(), c.fullCircle) << c.what;
    t->AimAtTarget(Target(c.fromDeg), nullptr);
    TurnUntilAimed(t);
    ASSERT_TRUE(t->Aimed()) << c.what;
    const float before = t->Yaw();
    t->AimAtTarget(Target(c.toDeg), nullptr);
    t->Tick(100);
    EXPECT_EQ(t->Yaw() > before ? 1.0f : -1.0f, c.firstStepSign) << c.what;
    TurnUntilAimed(t);
    EXPECT_TRUE(t->Aimed()) << c.what;
    EXPECT_NEAR(t->Yaw(), c.toDeg / 180.0f * kPi, 0.011) << c.what;
    // Never through the forbidden sector.
    if (!c.fullCircle) { EXPECT_LE(std::fabs(t->Yaw()), c.limitDeg / 57.3f) << c.what; }
  }
}

TEST_F(TurretTest, ATurretTurnsNoFasterThanItsSpeed) {
  TurretClass* t = Turret();
  t->AimAtTarget(Target(120), nullptr);
  for (int i = 0; i < 20; ++i) t->Tick(50);  // one second of frames
  EXPECT_NEAR(t->Yaw(), 50 / 57.3f, 1e-4);
}

TEST_F(TurretTest, TheAimedCallbackFiresOncePerTarget) {
  TurretClass* t = Turret();
  TBaseRenderUnit* target = Target(40, 30);
  int fired = 0;
  t->AimAtTarget(target, [&] { ++fired; });
  TurnUntilAimed(t);
  for (int i = 0; i < 10; ++i) t->Tick(50);
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(t->Pitch(), -std::atan(0.3f), 0.011);  // the barrel turns the other way round Y
  t->AimAtTarget(target, [&] { ++fired; });
  TurnUntilAimed(t);
  EXPECT_EQ(fired, 2);
}

TEST_F(TurretTest, ATargetOutOfReachIsNotFollowedAndTheTurretReturnsToRest) {
  TurretClass* t = Turret();
  t->AimAtTarget(Target(60), nullptr);
  for (int i = 0; i < 10; ++i) t->Tick(50);
  EXPECT_GT(t->Yaw(), 0.1f);
  t->AimAtTarget(Target(60, -40), [] { FAIL() << "out of reach"; });
  for (int i = 0; i < 100; ++i) t->Tick(50);
  EXPECT_FALSE(t->Returning());
  EXPECT_NEAR(t->Yaw(), 0, 1e-3);
}

// The turret's helpers follow the barrel: the container is transformed with
// the pitch rotation (about Y by the barrel's pitch, the negative of the
// target's elevation) x the turret's world matrix, so a muzzle 10 units
// ahead rises with the barrel, and turns with the turret's yaw.
TEST_F(TurretTest, TheHelpersFollowTheBarrelsPitch) {
  const struct {
    float yawDeg, pitchDeg;
  } cases[] = {{0, 0}, {0, 30}, {0, 80}, {90, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yawDeg << ", pitch " << c.pitchDeg);
    TurretClass* t = Turret();
    t->AddHelper("weapon", D3DXVECTOR3(10, 0, 0));
    const float pitch = c.pitchDeg / 180.0f * kPi;
    t->AimAtTarget(Target(c.yawDeg, 100 * std::tan(pitch)), nullptr);
    TurnUntilAimed(t);
    ASSERT_TRUE(t->Aimed());
    // The turret keeps turning to within the angles' float steps.
    for (int i = 0; i < 10; ++i) t->Tick(50);
    Transform();
    ASSERT_NEAR(t->Pitch(), -pitch, 1e-3);
    D3DXMATRIX m;
    t->GetHelperWorldMatrix("weapon", m);
    // (10, 0, 0) rotated about Y by -pitch is (10 cos, 0, 10 sin), then
    // about Z by the yaw.
    const float yaw = c.yawDeg / 180.0f * kPi, ahead = 10 * std::cos(pitch);
    EXPECT_NEAR(m._41, ahead * std::cos(yaw), 0.02f);
    EXPECT_NEAR(m._42, ahead * std::sin(yaw), 0.02f);
    EXPECT_NEAR(m._43, 10 * std::sin(pitch), 0.02f);
  }
}

TEST_F(TurretTest, WithoutABarrelEachUseIsReported) {
  auto* t = TBaseRenderUnit::Create<TurretClass>(root);
  root->AddChild(t);
  TurretAngles a;
  EXPECT_EQ(vltest::FirstReport([&] { t->GetObjSphericalCoord(D3DXVECTOR3(1, 0, 0), a); }),
            "TurretClass.GetObjSphericalCoord: ChildBurrel = nil");
  EXPECT_EQ(vltest::FirstReport([&] { t->Tick(10); }), "TurretClass.TransformTurret: ChildBurrel = nil");
  EXPECT_EQ(vltest::FirstReport([&] { t->OnAttach(root); }), "TurretClass.OnAttach: not FindChildBRU(burel)");
}

TEST_F(TurretTest, MuzzleHelpersMoveOutByTheMountsScaleUpToTheFirstMissingName) {
  auto* part = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(part);
  for (const char* name : {"weapon", "weapon_out", "weapon2"}) part->AddHelper(name, D3DXVECTOR3(1, 1, 1));
  D3DXMATRIX mount;
  D3DXMatrixScaling(&mount, 2, 3, 4);
  ScaleMuzzleHelpers(part, mount);
  const struct {
    const char* helper;
    float x;
  } cases[] = {{"weapon", 2}, {"weapon_out", 2}, {"weapon2", 1}};  // no weapon1: the walk stops
  for (const auto& c : cases) {
    TBaseRenderUnit* h = nullptr;
    ASSERT_TRUE(part->GetHelper(c.helper, h));
    D3DXMATRIX m;
    h->GetTransformMatrix(m);
    EXPECT_FLOAT_EQ(m._41, c.x) << c.helper;
  }
}

TEST_F(TurretTest, IsTurretTurgetAnswersWhetherTheUnitIsInReach) {
  TurretClass* t = Turret();
  EXPECT_TRUE(TurretClass::IsTurretTurget(t, Target(30)));
  EXPECT_FALSE(TurretClass::IsTurretTurget(t, Target(30, -40)));  // below the down limit
  EXPECT_EQ(vltest::FirstReport([&] { TurretClass::IsTurretTurget(nullptr, Target(30)); }),
            "IsTurretTurget : _turret = nil");
}

}  // namespace
