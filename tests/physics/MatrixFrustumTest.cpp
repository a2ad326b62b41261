// Matrix objects, planes, view frusta and the angle of a sine and cosine.
#include <gtest/gtest.h>

#include <cmath>

#include "core/misc.h"
#include "physics/PE_Matrix.h"
#include "support/ReportCapture.h"

namespace {

using vlmath::kPi;
// Multiplying by it turns degrees into radians, and dividing by it turns radians back into
// degrees, as the wide-aspect frustum case does.
constexpr float kDeg = kPi / 180.0f;

TEST(AngleFromSinCos, EachQuadrantGivesTheAngleBetweenZeroAndTwoPi) {
  struct Case {
    float s, c, angle;
  } cases[] = {
      {0, 1, 0},
      {1, 0, kPi / 2},
      {0, -1, kPi},
      {-1, 0, 3 * kPi / 2},
      {std::sin(30 * kDeg), std::cos(30 * kDeg), 30 * kDeg},
      {std::sin(150 * kDeg), std::cos(150 * kDeg), 150 * kDeg},
      {std::sin(210 * kDeg), std::cos(210 * kDeg), 210 * kDeg},
      {std::sin(330 * kDeg), std::cos(330 * kDeg), 330 * kDeg},
      // Rounding past 1 stays on the circle instead of giving NaN.
      {1.0000001f, 0, kPi / 2},
  };
  // The cases cover both axes and the inside of all four quadrants, so a result folded into -pi to
  // pi would fail, for example at (-1, 0), where 3*pi/2 is expected and not -pi/2.
  for (const Case& c : cases) EXPECT_NEAR(AngleFromSinCos(c.s, c.c), c.angle, 1e-4f) << c.s << ", " << c.c;
}

TEST(MatrixMultiplySafe, AnOutputThatIsOneOfTheInputsGetsTheSameProduct) {
  D3DXMATRIX a, b, r, t, expected;
  D3DXMatrixRotationZ(&r, 0.7f);
  D3DXMatrixTranslation(&t, 1, 2, 3);
  // With row vectors this rotates first and then translates, so a has both a rotation and a
  // position. b is a non-uniform scale followed by a rotation, so the two do not commute and a
  // product taken in the wrong order would show.
  a = r * t;
  D3DXMatrixScaling(&b, 2, 3, 4);
  D3DXMatrixRotationX(&r, -0.4f);
  b = b * r;
  MatrixMultiplySafe(a, b, expected);
  // Each in-place call overwrites its own copy. a and b must stay unchanged, because the direct
  // product and the point check below still read them.
  D3DXMATRIX intoA = a, intoB = b;
  MatrixMultiplySafe(intoA, b, intoA);
  MatrixMultiplySafe(a, intoB, intoB);
  D3DXMATRIX direct;
  MatrixMultiplyD3DX(a, b, direct);
  // i runs over the elements row by row: i = 6 is row 1, column 2.
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(intoA.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << i;
    EXPECT_FLOAT_EQ(intoB.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << i;
    EXPECT_FLOAT_EQ(direct.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << i;
  }
  // a x b: a point is moved by a first (row vectors).
  D3DXVECTOR3 p(1, 0, 0), viaProduct, viaSteps;
  D3DXVec3TransformCoord(&viaProduct, &p, &expected);
  D3DXVec3TransformCoord(&viaSteps, &p, &a);
  // The output is also the input here, which D3DXVec3TransformCoord allows.
  D3DXVec3TransformCoord(&viaSteps, &viaSteps, &b);
  EXPECT_NEAR(viaProduct.x, viaSteps.x, 1e-5f);
  EXPECT_NEAR(viaProduct.y, viaSteps.y, 1e-5f);
  EXPECT_NEAR(viaProduct.z, viaSteps.z, 1e-5f);
}

TEST(Frustum, AtFov75TheSidesOpenFiftyDegreesAtFourThirdsAndTheViewportsOwnAngleWhenWider) {
  struct Case {
    float aspect;
    float sideDeg;  // expected sideways half-angle
  } cases[] = {
      {4.0f / 3.0f, 50.0f},  // 4/3 of 37.5: wider than the viewport's 45.65
      {16.0f / 9.0f, std::atan(16.0f / 9.0f * std::tan(37.5f * kDeg)) / kDeg},  // 53.76
  };
  const D3DXVECTOR3 eye(10, 20, 30), forward(1, 0, 0), up(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    FrustumClass f;
    // The forward vector has length 5, so the angles must not depend on its length. 75 is the full
    // vertical angle, which gives the 37.5 degree half-angle tested below. At 16:9 the viewport's
    // own 53.76 exceeds 50 and is expected. Scaling 37.5 by the aspect would give 66.7, which the
    // test rejects.
    f.Build(eye, forward * 5.0f, 75.0f, up, c.aspect);
    auto at = [&](float yawDeg, float pitchDeg) {
      // A point 100 units out, turned sideways (toward +y) and up.
      const D3DXVECTOR3 d(std::cos(pitchDeg * kDeg) * std::cos(yawDeg * kDeg),
                          std::cos(pitchDeg * kDeg) * std::sin(yawDeg * kDeg), std::sin(pitchDeg * kDeg));
      return f.ContainsPoint(eye + d * 100.0f);
    };
    EXPECT_TRUE(at(0, 0));
    // The 0.2 degree margin is about 0.35 units at a distance of 100, far above float rounding,
    // yet tight enough to pin the angle on both sides.
    EXPECT_TRUE(at(c.sideDeg - 0.2f, 0));
    EXPECT_TRUE(at(-(c.sideDeg - 0.2f), 0));
    EXPECT_FALSE(at(c.sideDeg + 0.2f, 0));
    EXPECT_FALSE(at(-(c.sideDeg + 0.2f), 0));
    EXPECT_TRUE(at(0, 37.3f));
    EXPECT_TRUE(at(0, -37.3f));
    EXPECT_FALSE(at(0, 37.7f));
    EXPECT_FALSE(at(0, -37.7f));
    // No near plane is needed to reject a point straight behind the eye: with half-angles below 90
    // degrees it lies behind each of the four planes.
    EXPECT_FALSE(at(180, 0));
    // The eye lies on all four planes: not inside.
    EXPECT_FALSE(f.ContainsPoint(eye));
  }
}

TEST(Plane, APointOnThePlaneIsNotInFront) {
  PlaneClass p;
  // The first argument is a point on the plane and the second its direction, which is normalized:
  // (0, 0, 3) becomes a normal with z = 1.
  p.Set(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 0, 3));
  EXPECT_FLOAT_EQ(p.normal.z, 1.0f);
  // The plane is z = 5, so x and y do not matter. The distance is 0 here, and only a distance
  // above 0 counts as in front.
  EXPECT_FALSE(p.IsInFront(D3DXVECTOR3(7, -2, 5)));
  EXPECT_TRUE(p.IsInFront(D3DXVECTOR3(0, 0, 5.001f)));
  EXPECT_FALSE(p.IsInFront(D3DXVECTOR3(0, 0, 4.999f)));
}

TEST(MatrixClass, DirectionAndUpRebuildTheAxesKeepingThePositionAndTheMatrixSavesAsOneItem) {
  vltest::HaltAtOnceForReports();
  auto* m = new MatrixClass();
  m->SetTranslation(D3DXVECTOR3(4, 5, 6));
  // The direction of length 3 is normalized, and true says that the given up vector could be used.
  EXPECT_TRUE(m->SetDirection(D3DXVECTOR3(0, 3, 0), D3DXVECTOR3(0, 0, 1)));
  D3DXVECTOR3 f, s, u, t;
  m->GetAxes(&f, &s, &u);
  m->GetTranslation(t);
  EXPECT_EQ(f, D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(s, D3DXVECTOR3(-1, 0, 0));  // up x forward
  EXPECT_EQ(u, D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(t, D3DXVECTOR3(4, 5, 6));
  // Straight up along the up vector: another up is taken.
  EXPECT_FALSE(m->SetDirection(D3DXVECTOR3(0, 0, 2), D3DXVECTOR3(0, 0, 1)));
  // Axes that are not wanted may be passed as null.
  m->GetAxes(&f, nullptr, nullptr);
  EXPECT_EQ(f, D3DXVECTOR3(0, 0, 1));

  EXPECT_EQ(m->FieldCount(), 1u);
  TStringStream stream;
  m->SaveToString(stream);
  // The text starts with the item's size as eight hex digits: 16 floats of 4 bytes are 64, or
  // 0x40.
  EXPECT_EQ(stream.text.substr(0, 8), "00000040");  // 64 bytes
  stream.position = 0;  // read from the start
  auto* copy = new MatrixClass();
  EXPECT_TRUE(copy->LoadFromString(stream));
  EXPECT_EQ(copy->Matrix(), m->Matrix());
  copy->Free();
  m->Free();
}

}  // namespace
