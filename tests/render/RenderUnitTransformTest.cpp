// Transforms through the tree, billboards, bounding spheres, view tests and
// the projection of units to the screen.
#include <cmath>

#include "render/RE_FrameCounter.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

// Places units in the tree, runs SmartTransform from the top and compares the world matrices,
// spheres, view tests and screen points that follow with values worked out by hand. Bounding
// spheres are kept per frame, so tests advance RenderFrameNumber when they need fresh ones. World
// centres also depend on the last RenderBegin. The view and projection tests first call Look,
// which places the camera and applies the viewport. Units added below the root are cleaned up by
// the fixture.
D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

D3DXVECTOR3 PositionOf(const TBaseRenderUnit* u) {
  D3DXVECTOR3 p;
  u->GetPosition(p);
  return p;
}

// Compares each component on its own; the default tolerance leaves room for float rounding through
// chained matrices.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

using TransformTest = RenderUnitTest;

TEST_F(TransformTest, WorldMatrixThroughThreeLevels) {
  TestUnit* a = Unit(root, "a");
  TestUnit* b = Unit(a, "b");
  TestUnit* c = Unit(b, "c");
  a->SetTransformMatrix(Translation(10, 0, 0));
  D3DXMATRIX rot;
  D3DXMatrixRotationZ(&rot, 3.14159265f / 2);
  // Rows are multiplied from the left, so the rotation acts before the shift. The point (1,0,0) of
  // c turns to (0,1,0), moves to (0,6,0) through b and to (10,6,0) through a.
  b->SetTransformMatrix(rot * Translation(0, 5, 0));
  c->SetTransformMatrix(Translation(1, 0, 0));
  root->SmartTransform(nullptr);
  ExpectNear(PositionOf(a), D3DXVECTOR3(10, 0, 0));
  ExpectNear(PositionOf(b), D3DXVECTOR3(10, 5, 0));
  ExpectNear(PositionOf(c), D3DXVECTOR3(10, 6, 0));
  // The innermost transform comes first and the outermost parent last; another order would give a
  // different matrix.
  D3DXMATRIX expected = Translation(1, 0, 0) * (rot * Translation(0, 5, 0)) * Translation(10, 0, 0);
  D3DXMATRIX world;
  c->GetWorldMatrix(world);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(world.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << i;

  // Children of a unit with identity children ignore its placement.
  b->_Include2(BRUO_IDENTITYCHILDREN);
  root->SmartTransform(nullptr);
  // Only the unit's own shift is left; neither b nor a contributes.
  ExpectNear(PositionOf(c), D3DXVECTOR3(1, 0, 0));
}

TEST_F(TransformTest, RootWithoutParentMatrixKeepsItsTransform) {
  TestUnit* u = Unit(nullptr, "u");
  u->SetBaseMatrix(Translation(1, 2, 3));
  u->SmartTransform(nullptr);
  EXPECT_EQ(u->WorldMatrix(), Translation(1, 2, 3));
  // Moves the unit in the world and leaves its base matrix as it was, which the check below shows.
  u->SetPosition(D3DXVECTOR3(4, 5, 6));
  D3DXMATRIX base;
  u->GetBaseMatrix(base);
  EXPECT_EQ(base, Translation(1, 2, 3));
  u->SetWorldPosition(D3DXVECTOR3(7, 8, 9));
  ExpectNear(PositionOf(u), D3DXVECTOR3(7, 8, 9));
  // Without a parent the unit is outside the root's child list, so the fixture does not release
  // it.
  u->Free();
}

TEST_F(TransformTest, BoundingSphereOncePerFrameFromTheLastRender) {
  TestUnit* u = Unit(root, "u");
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 2, 2, 2);
  u->SetTransformMatrix(s * Translation(5, 0, 0));
  root->SmartTransform(nullptr);
  // A sphere is computed once per frame number, so a new number is needed before a fresh result
  // can be expected.
  ++RenderFrameNumber();
  float r = 0;
  D3DXVECTOR3 wc;
  u->CalcBoundingSphere(nullptr, &wc, &r);
  // The radius is the square root of 3 at scale 1, half the diagonal of a box from -1 to 1, and
  // the scale of 2 doubles it.
  EXPECT_NEAR(r, 2 * std::sqrt(3.0f), 1e-5f);
  // Not rendered yet: the world centre lags behind the move.
  ExpectNear(wc, D3DXVECTOR3(0, 0, 0));
  // Fixes the world centre at the current place, x = 5. The move to 9 comes after it and does not
  // show in the centre, even in the next frame.
  u->RenderBegin();
  u->SetTransformMatrix(Translation(9, 0, 0));
  u->CalcBoundingSphere(nullptr, &wc, &r);
  EXPECT_NEAR(r, 2 * std::sqrt(3.0f), 1e-5f);  // the first answer of this frame
  ExpectNear(wc, D3DXVECTOR3(0, 0, 0));
  ++RenderFrameNumber();
  u->CalcBoundingSphere(nullptr, &wc, &r);
  // The new frame takes the radius from the new unscaled matrix, while the centre is still the one
  // from the last RenderBegin.
  EXPECT_NEAR(r, std::sqrt(3.0f), 1e-5f);
  ExpectNear(wc, D3DXVECTOR3(5, 0, 0));
  EXPECT_FLOAT_EQ(u->GetRadiusF(), r);
}

TEST_F(TransformTest, BoxOfTheFirstRenderObject) {
  TestUnit* u = Unit(root, "u");
  auto* ro = new FakeRO("hull", {10});
  ro->boxMin = D3DXVECTOR3(-3, -4, 0);
  ro->boxMax = D3DXVECTOR3(3, 4, 0);
  u->AddRenderObject(ro);
  ++RenderFrameNumber();
  float r = 0;
  u->CalcBoundingSphere(nullptr, nullptr, &r);
  // Half the diagonal of the object's box: the square root of 3 * 3 + 4 * 4 is 5.
  EXPECT_NEAR(r, 5.0f, 1e-5f);
  EXPECT_EQ(u->boxMax, D3DXVECTOR3(3, 4, 0));
  delete ro;
}

TEST_F(TransformTest, MainSphereIsComputedOnceAndExtraSpheresFollowTheUnit) {
  TestUnit* u = Unit(root, "u");
  u->boxMin = D3DXVECTOR3(0, 0, 0);
  u->boxMax = D3DXVECTOR3(2, 0, 0);
  u->SetTransformMatrix(Translation(10, 0, 0));
  root->SmartTransform(nullptr);
  u->RenderBegin();
  ++RenderFrameNumber();
  BRUSphereStruct* main = u->GetMainBSphere();
  // The centre is the middle of the box from 0 to 2, and the shift by 10 puts it at 11.
  ExpectNear(main->center, D3DXVECTOR3(1, 0, 0));
  EXPECT_NEAR(main->radius, 1.0f, 1e-5f);
  ExpectNear(main->worldCenter, D3DXVECTOR3(11, 0, 0));
  u->SetTransformMatrix(Translation(20, 0, 0));
  root->SmartTransform(nullptr);
  u->RenderBegin();
  ++RenderFrameNumber();
  EXPECT_EQ(u->GetMainBSphere(), main);
  // Still 11 after the unit has moved to 20, been rendered and entered a new frame: without the
  // sphere flag the first result is kept.
  ExpectNear(u->GetMainBSphere()->worldCenter, D3DXVECTOR3(11, 0, 0));

  u->AddBoundingSphere(D3DXVECTOR3(0, 5, 0), 1, 0);
  u->_Include2(BRUO_TRANSFORMSPHERES);
  ++RenderFrameNumber();
  // Asking for the list brings the spheres up to date once the flag is set, so the main centre
  // moves to 20 + 1 = 21 and the extra one to (20,5,0).
  ASSERT_NE(u->GetBSphereList(), nullptr);
  ExpectNear(main->worldCenter, D3DXVECTOR3(21, 0, 0));
  ExpectNear(u->GetBSphereList()->at(0).worldCenter, D3DXVECTOR3(20, 5, 0));
  // A segment through the main sphere but past the extra sphere misses.
  EXPECT_FALSE(u->IntersectsBSpheres(D3DXVECTOR3(21.5f, -10, 0), D3DXVECTOR3(21.5f, -5, 0)));
  // At x = 21.5 the line passes 0.5 from the main centre, inside its radius of 1, but 1.5 from the
  // extra centre. With extra spheres present, hitting the main one is not enough.
  EXPECT_FALSE(u->IntersectsBSpheres(D3DXVECTOR3(21.5f, -10, 0), D3DXVECTOR3(21.5f, 10, 0)));
  // 0.8 from the main centre and 0.2 from the extra one, so both are hit.
  EXPECT_TRUE(u->IntersectsBSpheres(D3DXVECTOR3(20.2f, -10, 0), D3DXVECTOR3(20.2f, 10, 0)));
}

TEST_F(TransformTest, SpheresTakeThePhysicRadiusFromThePhysicUnit) {
  class Ph : public TEngineObject, public IBRUPhysicUnit {
   public:
    void OnOwnerRelease() override {}
    void SetOwnerBRU(TBaseRenderUnit*) override {}
    float GetCollDistFactor() override { return 1.5f; }
    void UpdateOwnerMatrix() override {}
  };
  TestUnit* u = Unit(root, "u");
  auto* ph = new Ph();
  u->SetPhysicUnit(ph);
  BRUSphereStruct s;
  s.radius = 2;
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 1, 3, 2);
  u->TransformBSphere(s, m);
  // The largest of the three axis scales counts: 2 * 3 = 6. The physic unit's factor of 1.5 then
  // makes the physic radius 9.
  EXPECT_FLOAT_EQ(s.worldRadius, 6);
  EXPECT_FLOAT_EQ(s.physicRadius, 9);
}

TEST_F(TransformTest, ViewAnglesAndInView) {
  camera->SetFOV(60);
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  // The angles column says whether view angles can be found at all; they cannot for a point
  // straight above the camera. With a field of view of 60 degrees the limits are 30 degrees
  // sideways and 0.375 * 60 = 22.5 degrees up, so 21.8 passes and 26.6 does not.
  const struct {
    D3DXVECTOR3 at;
    float radius;
    bool angles, inView;
  } cases[] = {
      {{100, 0, 0}, 0, true, true},      // straight ahead
      {{100, 20, 0}, 0, true, true},     // 11 degrees aside
      {{100, 100, 0}, 0, true, false},   // 45 degrees aside: past half the field of view
      {{100, 0, 40}, 0, true, true},     // 22 degrees up: within 0.375 of it
      {{100, 0, 50}, 0, true, false},    // 27 degrees up: past it
      {{-100, 0, 0}, 0, true, false},    // behind
      {{-100, 0, 0}, 200, true, true},   // behind, but the camera is inside its sphere
      {{0, 0, 100}, 0, false, false},    // straight above
  };
  for (const auto& k : cases) {
    TestUnit* u = Unit(root, "u");
    u->SetTransformMatrix(Translation(k.at.x, k.at.y, k.at.z));
    D3DXMATRIX s;
    // The unscaled sphere has a radius of the square root of 3, so dividing by it gives the wanted
    // radius along the largest axis. Rows with radius 0 keep the unscaled matrix set above.
    D3DXMatrixScaling(&s, k.radius / std::sqrt(3.0f) + 1e-9f, 1, 1);
    if (k.radius > 0) u->SetTransformMatrix(s * Translation(k.at.x, k.at.y, k.at.z));
    root->SmartTransform(nullptr);
    ++RenderFrameNumber();
    // Run after the new frame number, so that the view test uses this unit's own sphere.
    u->CalcBoundingSphere(nullptr, nullptr, nullptr);
    D3DXMATRIX view;
    u->GetViewMatrix(view);
    float f, l, es, d, az;
    EXPECT_EQ(u->GetViewAngles(view, f, l, es, d, &az, nullptr), k.angles) << k.at.x << "," << k.at.y;
    EXPECT_EQ(u->IsInView(), k.inView) << k.at.x << "," << k.at.y << "," << k.at.z;
    u->MarkForRelease();
  }
}

TEST_F(TransformTest, ProjectionOfKnownPointsIntoAnOffsetViewport) {
  camera->SetFOV(60);
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 100, 50);
  // x scale -cot(30)/(1024/768), y scale cot(30): the first element is negative.
  const struct {
    D3DXVECTOR3 at;
    float sx, sy;
  } cases[] = {
      {{100, 0, 0}, 612, 434},
      {{100, 10, 0}, 100 + (1 - 0.1299038f) * 512, 434},
      {{100, 0, 10}, 612, 50 + (1 - 0.1732051f) * 384},
  };
  for (const auto& k : cases) {
    TestUnit* u = Unit(root, "u");
    u->SetTransformMatrix(Translation(k.at.x, k.at.y, k.at.z));
    root->SmartTransform(nullptr);
    D3DXVECTOR4 clip;
    D3DXVECTOR3 screen;
    u->ProjectToScreen(&clip, &screen, nullptr, nullptr, nullptr);
    EXPECT_NEAR(screen.x, k.sx, 0.01f) << k.at.y;
    EXPECT_NEAR(screen.y, k.sy, 0.01f) << k.at.z;
    // The clip w is the distance along the view direction, 100 in each row.
    EXPECT_NEAR(clip.w, 100, 1e-3f);
    // Without the clip output the same point.
    D3DXVECTOR3 again;
    u->ProjectToScreen(nullptr, &again, nullptr, nullptr, nullptr);
    EXPECT_NEAR(again.x, k.sx, 0.01f);
    EXPECT_NEAR(again.y, k.sy, 0.01f);
    u->MarkForRelease();
  }
}

TEST_F(TransformTest, PointInTheEyePlaneAndBehindTheCamera) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  TestUnit* u = Unit(root, "u");
  u->SetTransformMatrix(Translation(0, 10, 0));
  root->SmartTransform(nullptr);
  D3DXVECTOR4 clip;
  D3DXVECTOR3 screen;
  u->ProjectToScreen(&clip, &screen, nullptr, nullptr, nullptr);
  // A point level with the eye has w = 0, which cannot be divided by. The result must stay finite
  // and falls on the viewport centre, 512 and 384.
  EXPECT_EQ(clip.w, 0.0f);
  EXPECT_TRUE(std::isfinite(screen.x) && std::isfinite(screen.y));
  EXPECT_FLOAT_EQ(screen.x, 512);
  EXPECT_FLOAT_EQ(screen.y, 384);

  u->SetTransformMatrix(Translation(-100, 10, 0));
  root->SmartTransform(nullptr);
  u->CalcScreenPosition();
  D3DXVECTOR3 pos;
  u->GetScreenPosition(pos);
  // The stored depth is negative for a point behind the camera, and a caller can tell it from one
  // in front by the sign.
  EXPECT_LT(u->GetScreenDepth(), 0);
  u->ProjectToScreen(&clip, &screen, nullptr, nullptr, nullptr);
  // The stored position has both signs turned round for a point behind the camera, while
  // ProjectToScreen gives the plain result for the same point.
  EXPECT_FLOAT_EQ(pos.x, -screen.x);
  EXPECT_FLOAT_EQ(pos.y, -screen.y);

  u->SetTransformMatrix(Translation(100, 0, 0));
  root->SmartTransform(nullptr);
  u->CalcScreenPosition();
  EXPECT_GT(u->GetScreenDepth(), 0);
}

TEST_F(TransformTest, BillboardFacesTheCameraAndKeepsScaleAndPosition) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  TestUnit* u = Unit(root, "u", BRU_BILLBOARD);
  D3DXMATRIX s, r;
  D3DXMatrixScaling(&s, 2, 2, 2);
  D3DXMatrixRotationX(&r, 0.7f);
  // The rotation about x is there to be dropped: only the scale of 2 and the position at x = 50
  // may survive.
  u->SetTransformMatrix(s * r * Translation(50, 0, 0));
  root->SmartTransform(nullptr);
  const D3DXMATRIX& b = u->BillboardMatrix();
  D3DXMATRIX cam;
  camera->GetCameraWorldMatrix(cam);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(b.m[row][col], 2 * cam.m[row][col], 1e-4f) << row << col;
  EXPECT_NEAR(b._41, 50, 1e-3f);
  EXPECT_NEAR(b._42, 0, 1e-3f);
  EXPECT_NEAR(b._43, 0, 1e-3f);
}

TEST_F(TransformTest, CameraRelations) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  TestUnit* u = Unit(root, "u");
  u->SetTransformMatrix(Translation(0, 30, 40));
  root->SmartTransform(nullptr);
  // 30 and 40 are the short sides of a right triangle with a long side of 50.
  EXPECT_FLOAT_EQ(u->DistanceToCamera(), 50);
  D3DXMATRIX f;
  u->GetFacingCameraMatrix(f);
  // The third row is the unit direction from the camera to the unit, (0,30,40) / 50. The fourth
  // row is zero, so the matrix turns without moving.
  ExpectNear(D3DXVECTOR3(f._31, f._32, f._33), D3DXVECTOR3(0, 0.6f, 0.8f));
  ExpectNear(D3DXVECTOR3(f._41, f._42, f._43), D3DXVECTOR3(0, 0, 0));
  EXPECT_FLOAT_EQ(u->ScaleForDistance(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 6), 2, -1.5f), 1.5f);
}

}  // namespace
}  // namespace rutest
