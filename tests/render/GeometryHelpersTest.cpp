// Geometry helpers: closest points, segments against spheres and triangles,
// boxes on the screen, angles, bases, quaternions and unit groups, with the
// zero-length cases that must stay free of NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/RecordingDevice.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RecordingD3DD.h"
#include "support/ReportCapture.h"

namespace {

using V = D3DXVECTOR3;
using vlmath::kPi;

// Compares each component with an absolute tolerance. A NaN in either vector fails too, since no
// comparison with NaN holds.
void ExpectNear(const V& a, const V& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
bool Finite(const V& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { vltest::HaltAtOnceForReports(); }
};

// The parameter t is measured along p0 to p1 and is not clamped, so the point may lie beyond
// either end: for q = (-5, 1, 0) it is -50 / 100 = -0.5. Equal end points have no direction and
// give p0 with t = 0.5.
TEST_F(GeometryTest, ClosestPointOnLine) {
  const struct {
    V p0, p1, q, point;
    float t;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {3, 5, 0}, {3, 0, 0}, 0.3f},
      {{0, 0, 0}, {10, 0, 0}, {-5, 1, 0}, {-5, 0, 0}, -0.5f},
      {{0, 0, 0}, {0, 0, 4}, {1, 1, 8}, {0, 0, 8}, 2.0f},
      {{2, 2, 2}, {2, 2, 2}, {9, 9, 9}, {2, 2, 2}, 0.5f},  // p0 = p1
  };
  for (const auto& c : cases) {
    V point;
    float t = 0;
    ClosestPointOnLine(c.p0, c.p1, c.q, point, t);
    ExpectNear(point, c.point);
    EXPECT_NEAR(t, c.t, 1e-5f);
  }
  V p(1, 0, 0);
  float t = 0;
  // p is both the first end point and the result. Here t is 1 / 2 and the point is 1 + 0.5 * 2 =
  // 2, which comes out right only if p is not overwritten while still needed.
  ClosestPointOnLineCopy(p, V(3, 0, 0), V(2, 7, 0), p, t);  // the output aliases an input
  ExpectNear(p, V(2, 0, 0));
}

TEST_F(GeometryTest, SegmentAgainstSphere) {
  V point;
  float t = 0;
  bool inside = true;
  // Through the middle from outside: the surface point on p0's side.
  EXPECT_TRUE(IntersectSegmentSphere(V(-10, 0, 0), V(10, 0, 0), V(0, 0, 0), 2, &t, point, &inside));
  ExpectNear(point, V(-2, 0, 0));
  // The surface point at x = -2 is 8 units from p0 on a segment of 20, hence 0.4.
  EXPECT_NEAR(t, 0.4f, 1e-5f);
  EXPECT_FALSE(inside);
  // Starting inside: the point beyond p0, away from p1; t positive.
  EXPECT_TRUE(IntersectSegmentSphere(V(0, 0, 0), V(10, 0, 0), V(0, 0, 0), 2, &t, point, &inside));
  ExpectNear(point, V(-2, 0, 0));
  // The point is 2 units from p0 and the segment is 10 long, hence 0.2. The sign does not tell
  // that the point lies behind p0; the inside flag does.
  EXPECT_NEAR(t, 0.2f, 1e-5f);
  EXPECT_TRUE(inside);
  // A miss keeps the closest point.
  EXPECT_FALSE(IntersectSegmentSphere(V(-10, 5, 0), V(10, 5, 0), V(0, 0, 0), 2, &t, point, nullptr));
  ExpectNear(point, V(0, 5, 0));
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  // A segment without length.
  EXPECT_FALSE(IntersectSegmentSphere(V(1, 1, 1), V(1, 1, 1), V(0, 0, 0), 5, nullptr, point, nullptr));

  BRUSphereStruct s;
  // The line passes 1 unit below the centre, so radius 1.5 is hit and 0.9 is missed. With p1 at x
  // = 3 the closest point has t = 5 / 3, which is past the end.
  s.worldCenter = V(5, 1, 0);
  s.worldRadius = 1.5f;
  EXPECT_TRUE(SegmentHitsSphere(V(0, 0, 0), V(10, 0, 0), s));
  EXPECT_FALSE(SegmentHitsSphere(V(0, 0, 0), V(3, 0, 0), s));  // closest point beyond p1
  s.worldRadius = 0.9f;
  EXPECT_FALSE(SegmentHitsSphere(V(0, 0, 0), V(10, 0, 0), s));
}

TEST_F(GeometryTest, SegmentAgainstTriangle) {
  const V a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  // The first two rows cross in opposite directions, so both faces of the triangle count. (3, 3)
  // misses because the long edge is x + y = 4.
  const struct {
    V p0, p1;
    bool hit;
    V point;
  } cases[] = {
      {{1, 1, -5}, {1, 1, 5}, true, {1, 1, 0}},
      {{1, 1, 5}, {1, 1, -5}, true, {1, 1, 0}},
      {{3, 3, -5}, {3, 3, 5}, false, {}},     // outside the edge
      {{1, 1, 1}, {1, 1, 5}, false, {}},      // the plane is beyond the segment
      {{-5, 1, 0}, {5, 1, 0}, false, {}},     // parallel to the plane
      {{1, 1, 0}, {1, 1, 1e-9f}, false, {}},  // without length
  };
  for (const auto& k : cases) {
    // Filled with a marker value, because a miss must leave the caller's point untouched.
    V point(7, 7, 7);
    EXPECT_EQ(IntersectSegmentTriangle(k.p0, k.p1, a, b, c, point), k.hit);
    if (k.hit) ExpectNear(point, k.point);
    else ExpectNear(point, V(7, 7, 7));
  }
  V point;
  EXPECT_FALSE(IntersectSegmentTriangle(V(0, 0, -1), V(0, 0, 1), a, a, a, point));  // degenerate triangle
}

TEST_F(GeometryTest, BoxCornersAndScreenArea) {
  V corners[8];
  BoxCorners(V(-1, -2, -3), V(1, 2, 3), corners);
  // The corner numbering is not a plain bit pattern: 0 is the maximum, 1 the minimum and 7 the
  // minimum with the largest z. Code that indexes corners depends on this order, as do the 36
  // vertices (12 triangles) built below.
  ExpectNear(corners[0], V(1, 2, 3));
  ExpectNear(corners[1], V(-1, -2, -3));
  ExpectNear(corners[7], V(-1, -2, 3));
  V tris[36];
  BuildBoxTriangles(V(-1, -2, -3), V(1, 2, 3), tris);
  ExpectNear(tris[1], corners[4]);
  ExpectNear(tris[35], corners[1]);

  // An identity matrix maps x, y in -1 .. 1 onto the whole 1024 x 768 screen.
  D3DXMATRIX identity;
  V p;
  ProjectToScreen(V(0, 0, 0.5f), identity, p);
  ExpectNear(p, V(512, 384, 0.5f));
  // Screen y grows downwards, so y = 1 lands on row 0 while x = 1 lands on column 1024. Depth
  // passes through unchanged.
  ProjectToScreen(V(1, 1, 0), identity, p);
  ExpectNear(p, V(1024, 0, 0));
  // A cube of half size 0.5 seen along z covers a quarter of each axis.
  EXPECT_NEAR(ScreenAreaOfBox(V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f), identity), 512.0f * 384.0f, 1.0f);
  // A point in the eye plane stays finite.
  D3DXMATRIX flat;
  // With this element zero, w is 0 for the origin, and a plain perspective divide would divide by
  // zero.
  flat._44 = 0;
  ProjectToScreen(V(0, 0, 0), flat, p);
  EXPECT_TRUE(Finite(p));
}

TEST_F(GeometryTest, AnglesAndCosines) {
  float yaw = 0, pitch = 0;
  // Yaw runs from +x towards +z in the range 0 to 2 pi, so (0, 0, -1) gives 3 pi / 2 and not a
  // negative angle. Pitch is the angle above the horizontal plane.
  const struct {
    V v;
    float yaw, pitch;
  } cases[] = {
      {{1, 0, 0}, 0, 0},
      {{0, 0, 1}, kPi / 2, 0},
      {{0, 0, -1}, 2 * kPi - kPi / 2, 0},
      {{-1, 0, 0}, kPi, 0},
      {{0, 1, 0}, kPi / 2, kPi / 2},  // straight up: the horizontal part is zero
      {{0, 0, 0}, kPi / 2, 0},        // zero vector: defined, no NaN
  };
  for (const auto& c : cases) {
    Vec3DirectionAngles(c.v, &yaw, &pitch);
    EXPECT_NEAR(yaw, c.yaw, 1e-5f);
    EXPECT_NEAR(pitch, c.pitch, 1e-5f);
  }
  EXPECT_FLOAT_EQ(Vec3CosAngle(V(1, 0, 0), V(1, 1, 0)), std::sqrt(0.5f));
  // A zero vector has cosine 0, which is why the angle between a zero vector and any other comes
  // out as pi / 2 two lines further on.
  EXPECT_EQ(Vec3CosAngle(V(0, 0, 0), V(1, 1, 0)), 0.0f);
  EXPECT_NEAR(Vec3AngleBetween(V(1, 0, 0), V(-2, 0, 0)), kPi, 1e-5f);
  EXPECT_NEAR(Vec3AngleBetween(V(0, 0, 0), V(1, 0, 0)), kPi / 2, 1e-5f);
  // Lengths this small are returned as exactly 0, so callers can test for zero before they divide.
  EXPECT_EQ(Vec3dLength(Vec3dMake(1e-8, 0, 0)), 0.0);
  EXPECT_DOUBLE_EQ(Vec3dLength(Vec3dMake(3, 4, 0)), 5.0);
  V z(0, 0, 0);
  Vec3NormalizeInPlace(z);
  ExpectNear(z, V(0, 0, 0));

  float az = 0, polar = 0;
  // Unlike the yaw above, this azimuth lies in the xy plane, from +x towards +y, and the polar
  // angle is measured from +z: (1, 0, 1) gives 0 and pi / 4.
  CalcSphericAngles(V(0, -1, 0), &az, &polar);
  EXPECT_NEAR(az, 2 * kPi - kPi / 2, 1e-5f);
  EXPECT_NEAR(polar, kPi / 2, 1e-5f);
  CalcSphericAngles(V(1, 0, 1), &az, &polar);
  EXPECT_NEAR(az, 0, 1e-5f);
  EXPECT_NEAR(polar, kPi / 4, 1e-5f);
  // A vector of length 1e-5 already counts as zero and is reported.
  EXPECT_EQ(vltest::FirstReport([] { CalcSphericAngles(V(0, 0, 1e-5f), nullptr, nullptr); }),
            "CalcSphericAngles : v = 0");
  const V zero(0, 0, 0);
  EXPECT_EQ(vltest::FirstReport([&] { CalcSphericAngles(V(1, 0, 0), nullptr, nullptr, nullptr, &zero); }),
            "CalcSphericAngles : vJ = 0");
}

TEST_F(GeometryTest, BasisForDirection) {
  D3DXMATRIX m;
  m._44 = 7;  // left as it was
  // The direction need not have unit length. The side axis is up x direction: (0, 1, 0) x (0, 0,
  // 1) = (1, 0, 0).
  EXPECT_TRUE(MatrixGetBasisForDirVect(V(0, 0, 5), V(0, 1, 0), m));
  V d, side, up;
  MatrixGetAxes(m, &d, &side, &up);
  ExpectNear(d, V(0, 0, 1));
  ExpectNear(side, V(1, 0, 0));
  ExpectNear(up, V(0, 1, 0));
  EXPECT_EQ(m._44, 7.0f);
  // Up along the direction: built from (0, 1, 0), and false.
  EXPECT_FALSE(MatrixGetBasisForDirVect(V(0, 0, 1), V(0, 0, 1), m));
  MatrixGetAxes(m, &d, &side, &up);
  ExpectNear(side, V(1, 0, 0));
  // Direction and up both zero: the direction becomes (1, 0, 0).
  EXPECT_FALSE(MatrixGetBasisForDirVect(V(0, 0, 0), V(0, 0, 0), m));
  MatrixGetAxes(m, &d, nullptr, nullptr);
  ExpectNear(d, V(1, 0, 0));
}

TEST_F(GeometryTest, QuaternionsTurnLikeTheirMatrices) {
  D3DXQUATERNION q;
  QuaternionBetweenVectors(V(1, 0, 0), V(0, 1, 0), q);
  V out;
  QuaternionRotateVector(q, V(1, 0, 0), out);
  ExpectNear(out, V(0, 1, 0));
  D3DXMATRIX m;
  D3DXMatrixRotationQuaternion(&m, &q);
  V viaMatrix;
  // An arbitrary vector checked against the D3DX matrix pins the turning direction and the
  // multiplication order, which a single axis might not reveal.
  const V in(0.3f, 0.2f, 0.9f);
  D3DXVec3TransformCoord(&viaMatrix, &in, &m);
  QuaternionRotateVector(q, in, out);
  ExpectNear(out, viaMatrix);
  // Opposite vectors turn half way round; zero vectors give no turn.
  QuaternionBetweenVectors(V(0, 0, 2), V(0, 0, -1), q);
  QuaternionRotateVector(q, V(0, 0, 1), out);
  ExpectNear(out, V(0, 0, -1));
  QuaternionBetweenVectors(V(0, 0, 0), V(0, 0, 1), q);
  EXPECT_EQ(q, D3DXQUATERNION());
}

TEST_F(GeometryTest, PlaneProjectionAndRotation) {
  V out;
  // The projection (1, 1, 0) is returned with unit length. When the two plane vectors are
  // parallel, the input comes back as it was, not normalized.
  Vec3ProjectOntoPlane(V(1, 1, 1), V(1, 0, 0), V(0, 1, 0), out);
  ExpectNear(out, V(1, 1, 0) * (1 / std::sqrt(2.0f)));
  Vec3ProjectOntoPlane(V(1, 1, 1), V(1, 0, 0), V(2, 0, 0), out);  // no plane
  ExpectNear(out, V(1, 1, 1));
  // A positive angle about +z turns +x to -y here, the opposite of the right-hand rule. Keep this
  // in mind when mixing it with the quaternion helpers.
  Vec3RotateAroundAxis(V(1, 0, 0), V(0, 0, 1), kPi / 2, out);
  ExpectNear(out, V(0, -1, 0));
  float r = 0;
  V c;
  // The radius is the distance from the centroid (1, 1, 0) to the farthest corner: sqrt(2) to the
  // first and sqrt(5) to the other two.
  TriangleCentroidRadius(r, c, V(0, 0, 0), V(3, 0, 0), V(0, 3, 0));
  ExpectNear(c, V(1, 1, 0));
  EXPECT_NEAR(r, std::sqrt(5.0f), 1e-5f);
}

TEST_F(GeometryTest, MatrixAxesAndScale) {
  D3DXMATRIX m;
  MatrixScaleAxes(m, V(2, 3, 4));
  V s;
  MatrixGetScale(m, s);
  ExpectNear(s, V(2, 3, 4));
  MatrixNormalizeAxes(m);
  EXPECT_EQ(m, D3DXMATRIX());
  // Set replaces the translation and Add sums onto it: (1, 2, 3) + (1, 1, 1) = (2, 3, 4).
  MatrixSetTranslation(m, V(1, 2, 3));
  MatrixAddTranslation(m, V(1, 1, 1));
  MatrixGetTranslation(m, s);
  ExpectNear(s, V(2, 3, 4));
  MatrixClearTranslation(m);
  EXPECT_EQ(m, D3DXMATRIX());
  D3DXMATRIX look;
  MatrixLookAtInverse(V(5, 0, 0), V(5, 0, 10), V(0, 1, 0), 0, look);
  V third;
  MatrixGetAxes(look, nullptr, nullptr, &third);
  ExpectNear(third, V(0, 0, 1));
}

TEST_F(GeometryTest, RandomDirectionsKeepTheirAngle) {
  // Repeated because the results are random. The angle is the exact opening of the cone, not an
  // upper limit, and the axis (0, 3, 0) need not have unit length.
  for (int i = 0; i < 20; ++i) {
    V out;
    Vec3RandomConeDirection(V(0, 3, 0), out, 0.4f);
    EXPECT_NEAR(Vec3AngleBetween(out, V(0, 1, 0)), 0.4f, 1e-4f);
    Vec3RandomDirection(out);
    EXPECT_NEAR(D3DXVec3Length(&out), 1.0f, 1e-5f);
  }
  V out;
  Vec3RandomConeDirection(V(0, 0, 0), out, 0.4f);
  EXPECT_TRUE(Finite(out));
}

class GeometryDeviceTest : public vltest::RecordingD3DD {};

TEST_F(GeometryDeviceTest, ScreenPointToRay) {
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, kPi / 2, 1.0f, 1, 100);
  // The helper takes the field of view from the device's projection, so this must be set before
  // the first call.
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  V point;
  ASSERT_TRUE(ScreenPointToRay(point, V(0, 0, 0), V(0, 0, 2), 512, 384, V(0, 1, 0)));
  // The returned point lies 9999999 units along the ray, so dividing by that number gives the unit
  // direction. The pixel (512, 384) is the centre of the 1024 x 768 screen.
  ExpectNear(point / 9999999.0f, V(0, 0, 1));
  // The right edge at a 90-degree field of view is 45 degrees to the right.
  ASSERT_TRUE(ScreenPointToRay(point, V(0, 0, 0), V(0, 0, 1), 1024, 384, V(0, 1, 0)));
  ExpectNear(point / 9999999.0f, V(1, 0, 1) * (1 / std::sqrt(2.0f)));
  // The top edge is up.
  ASSERT_TRUE(ScreenPointToRay(point, V(0, 0, 0), V(0, 0, 1), 512, 0, V(0, 1, 0)));
  ExpectNear(point / 9999999.0f, V(0, 1, 1) * (1 / std::sqrt(2.0f)));
  // Without a device there is no projection to read, and the helper returns false.
  d3dd = nullptr;
  EXPECT_FALSE(ScreenPointToRay(point, V(0, 0, 0), V(0, 0, 1), 0, 0, V(0, 1, 0)));
}

TEST_F(GeometryDeviceTest, NearestUnitAndGroupCentre) {
  std::vector<TBaseRenderUnit*> units;
  // The distance 3 occurs at indices 1 and 3, and the first one wins. The centre is the plain
  // mean, (5 + 3 + 4 + 3) / 4 = 3.75.
  for (float x : {5.0f, 3.0f, 4.0f, 3.0f}) {
    TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    u->SetWorldPosition(V(x, 0, 0));
    units.push_back(u);
  }
  float largest = 0;
  EXPECT_EQ(CalcNearestBRU(V(0, 0, 0), units, &largest), 1);  // the first of equal distances
  EXPECT_FLOAT_EQ(largest, 5.0f);
  V centre;
  CalcBRUGroupCenter(centre, units);
  ExpectNear(centre, V(3.75f, 0, 0));
  for (auto* u : units) u->Free();
  const std::vector<TBaseRenderUnit*> none;
  // An empty list has neither a nearest unit nor a mean, so both helpers report it.
  EXPECT_EQ(vltest::FirstReport([&] { CalcNearestBRU(V(0, 0, 0), none, nullptr); }),
            "CalcNearestBRU: _BRUList.Count = 0");
  EXPECT_EQ(vltest::FirstReport([&] { CalcBRUGroupCenter(centre, none); }), "CalcBRUGroupCenter: _BRUList.Count = 0");
}

}  // namespace
