/*
 * Checks the vector, matrix and quaternion routines of the D3DX math header against hand-worked
 * numbers and against each other, so a wrong sign or order in one shows up as a disagreement with
 * another. One helper pushes a point through a matrix with the division by w; another compares
 * quaternions up to sign. Vectors are rows, so in a matrix product the left factor acts first and
 * translation sits in the fourth row. Several checks rely on a default-built matrix or quaternion
 * being the identity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx9math.h"
#include "render/VectorHelpersExpect.h"

namespace {

const float kHalfPi = 1.57079632679489662f;

// The sign of the dot product decides whether b or -b is compared: (0, 0, 0, 1) against (0, 0, 0,
// -1) gives -1, so b is flipped and all four parts match.
void ExpectSameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
  const float s = D3DXQuaternionDot(&a, &b) < 0 ? -1.0f : 1.0f;  // q and -q are one rotation
  EXPECT_NEAR(a.x, s * b.x, kEps);
  EXPECT_NEAR(a.y, s * b.y, kEps);
  EXPECT_NEAR(a.z, s * b.z, kEps);
  EXPECT_NEAR(a.w, s * b.w, kEps);
}

D3DXVECTOR3 Apply(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 r;
  return *D3DXVec3TransformCoord(&r, &v, &m);
}

TEST(VectorHelpersD3DX, MatrixLayoutNamesAndRows) {
  // The elements count up row by row, so each value tells its place: m[2][3] is 2 * 4 + 3 + 1 = 12
  // and m(3, 2) is 3 * 4 + 2 + 1 = 15.
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(m._12, 2);
  EXPECT_EQ(m._41, 13);
  EXPECT_EQ(m.m[2][3], 12);
  EXPECT_EQ(m(3, 2), 15);
  D3DXMATRIX id;
  EXPECT_TRUE(D3DXMatrixIsIdentity(&id));
  EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
  EXPECT_EQ(sizeof(D3DMATRIX), 64u);
}

TEST(VectorHelpersD3DX, VectorRoutines) {
  const D3DXVECTOR3 a(1, 2, 3), b(4, -5, 6);
  D3DXVECTOR3 r;
  EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 12);
  ExpectVec(*D3DXVec3Cross(&r, &a, &b), 27, 6, -13);
  EXPECT_FLOAT_EQ(D3DXVec3Length(&b), std::sqrt(77.0f));
  EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&b), 77);
  ExpectVec(*D3DXVec3Lerp(&r, &a, &b, 0.5f), 2.5f, -1.5f, 4.5f);
  ExpectVec(*D3DXVec3Minimize(&r, &a, &b), 1, -5, 3);
  ExpectVec(*D3DXVec3Maximize(&r, &a, &b), 4, 2, 6);
  const D3DXVECTOR3 zero;
  // A zero vector has no direction; the result must be zero, not the NaN of a division by length
  // 0.
  ExpectVec(*D3DXVec3Normalize(&r, &zero), 0, 0, 0);
  // Hermite: the end points at 0 and 1, the mid point of a straight line between.
  const D3DXVECTOR3 p1(0, 0, 0), p2(2, 0, 0), t(2, 0, 0);
  // The tangent equals p2 - p1, which makes the curve a straight line run at even speed, so 0.5
  // lands on x = 1.
  ExpectVec(*D3DXVec3Hermite(&r, &p1, &t, &p2, &t, 0), 0, 0, 0);
  ExpectVec(*D3DXVec3Hermite(&r, &p1, &t, &p2, &t, 1), 2, 0, 0);
  ExpectVec(*D3DXVec3Hermite(&r, &p1, &t, &p2, &t, 0.5f), 1, 0, 0);
  // Aliased outputs.
  D3DXVECTOR3 v(1, 2, 3);
  // The result must be worked out before v is written: with x already 27, y would become 3 * 4 -
  // 27 * 6 = -150 instead of 6.
  D3DXVec3Cross(&v, &v, &b);
  ExpectVec(v, 27, 6, -13);
  v = D3DXVECTOR3(3, 0, 4);
  ExpectVec(*D3DXVec3Normalize(&v, &v), 0.6f, 0, 0.8f);
}

TEST(VectorHelpersD3DX, TransformsUseRowVectors) {
  D3DXMATRIX t, s, m;
  D3DXMatrixTranslation(&t, 10, 20, 30);
  D3DXMatrixScaling(&s, 2, 3, 4);
  D3DXMatrixMultiply(&m, &s, &t);  // scale first
  const D3DXVECTOR3 p(1, 1, 1);
  // Each part is scaled and then moved: 1 * 2 + 10 = 12, 1 * 3 + 20 = 23, 1 * 4 + 30 = 34. The
  // other order would give 22 for x.
  ExpectVec(Apply(p, m), 12, 23, 34);
  D3DXVECTOR3 n;
  ExpectVec(*D3DXVec3TransformNormal(&n, &p, &m), 2, 3, 4);
  D3DXVECTOR4 w;
  D3DXVec3Transform(&w, &p, &m);
  EXPECT_EQ(w, D3DXVECTOR4(12, 23, 34, 1));
  // With w = 0 the translation row drops out, leaving the scale alone; the output is also the
  // input.
  D3DXVECTOR4 v4(1, 1, 1, 0);
  D3DXVec4Transform(&v4, &v4, &m);
  EXPECT_EQ(v4, D3DXVECTOR4(2, 3, 4, 0));
  // Projective division.
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, kHalfPi, 1, 1, 11);
  const D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 11), side(1, 0, 1);
  // With near 1 and far 11, z becomes (1.1 * z - 1.1) / z: 0 at z = 1, and 11 / 11 = 1 at z = 11.
  ExpectVec(Apply(nearPoint, proj), 0, 0, 0);
  ExpectVec(Apply(farPoint, proj), 0, 0, 1);
  ExpectVec(Apply(side, proj), 1, 0, 0);  // 45 degrees to the side: the right edge
  // Arrays with strides.
  struct Vertex {
    // The pad makes the input stride 16 bytes rather than the 12 of a bare vector, so a routine
    // that ignored the stride would misread the second point.
    D3DXVECTOR3 pos;
    float pad;
  } in[2] = {{D3DXVECTOR3(1, 0, 0), 0}, {D3DXVECTOR3(0, 1, 0), 0}};
  D3DXVECTOR4 out[2];
  D3DXVec3TransformArray(out, sizeof(D3DXVECTOR4), &in[0].pos, sizeof(Vertex), &t, 2);
  EXPECT_EQ(out[0], D3DXVECTOR4(11, 20, 30, 1));
  EXPECT_EQ(out[1], D3DXVECTOR4(10, 21, 30, 1));
}

TEST(VectorHelpersD3DX, InverseTransposeAndDeterminant) {
  D3DXMATRIX r, t, m, inv, product;
  D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.7f, 1.1f);
  D3DXMatrixTranslation(&t, 5, -6, 7);
  m = r * t;
  m._14 = 0.1f;  // a general 4 x 4, not only affine
  float det = 0;
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
  EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), kEps);
  ExpectMatrix(*D3DXMatrixMultiply(&product, &m, &inv), D3DXMATRIX(), 1e-4f);
  D3DXMATRIX alias = m;
  // The determinant pointer may be null, and the input may be overwritten by its own inverse.
  D3DXMatrixInverse(&alias, nullptr, &alias);
  ExpectMatrix(alias, inv);
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 2, 3, 4);
  EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24);
  D3DXMATRIX singular;
  // The matrix starts as the identity, so clearing one diagonal element makes the determinant 0.
  // The inverse then returns null, reports 0 and leaves the output as it was.
  singular._22 = 0;
  D3DXMATRIX untouched = s;
  EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
  EXPECT_EQ(det, 0);
  EXPECT_EQ(untouched, s);
  D3DXMATRIX tr;
  D3DXMatrixTranspose(&tr, &t);
  EXPECT_EQ(tr._14, 5);
  EXPECT_EQ(tr._41, 0);
  D3DXMatrixTranspose(&tr, &tr);
  EXPECT_EQ(tr, t);
}

TEST(VectorHelpersD3DX, RotationsAreLeftHandedAndAgree) {
  D3DXMATRIX m;
  struct {
    // Each row pairs a rotation with its axis and a vector that a quarter turn carries onto
    // another axis.
    D3DXMATRIX* (*fn)(D3DXMATRIX*, float);
    D3DXVECTOR3 axis, from, to;
  } cases[] = {
      {D3DXMatrixRotationX, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {D3DXMatrixRotationY, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {D3DXMatrixRotationZ, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (auto& c : cases) {
    c.fn(&m, kHalfPi);
    D3DXVECTOR3 r = Apply(c.from, m);
    ExpectVec(r, c.to.x, c.to.y, c.to.z);
    D3DXMATRIX byAxis, byQuat;
    D3DXVECTOR3 longAxis = c.axis * 5;  // the axis is normalised
    // m is refilled with a smaller angle here, and the axis and quaternion forms below must both
    // reproduce it.
    c.fn(&m, 0.4f);
    ExpectMatrix(*D3DXMatrixRotationAxis(&byAxis, &longAxis, 0.4f), m);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &c.axis, 0.4f);
    ExpectMatrix(*D3DXMatrixRotationQuaternion(&byQuat, &q), m);
  }
  // Yaw about Y, pitch about X, roll about Z: roll first, yaw last.
  D3DXMATRIX ypr, rx, ry, rz;
  D3DXMatrixRotationYawPitchRoll(&ypr, 0.3f, 0.5f, 0.7f);
  D3DXMatrixRotationY(&ry, 0.3f);
  D3DXMatrixRotationX(&rx, 0.5f);
  D3DXMatrixRotationZ(&rz, 0.7f);
  ExpectMatrix(ypr, rz * rx * ry);
  // A general axis: the axis itself stays, a perpendicular vector turns.
  const D3DXVECTOR3 axis(1, 1, 0);
  // Half a turn reverses a vector perpendicular to the axis, so z goes to -z.
  D3DXMatrixRotationAxis(&m, &axis, 3.14159265f);
  ExpectVec(Apply(axis, m), 1, 1, 0);
  ExpectVec(Apply(D3DXVECTOR3(0, 0, 1), m), 0, 0, -1);
}

TEST(VectorHelpersD3DX, LookAtAndOrtho) {
  D3DXMATRIX v;
  const D3DXVECTOR3 eye(5, 0, 0), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&v, &eye, &at, &up);
  ExpectVec(Apply(at, v), 0, 0, 5);  // straight ahead at distance 5
  ExpectVec(Apply(D3DXVECTOR3(5, 1, 0), v), 0, 1, 0);
  // The view's x axis is up cross forward: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so world +z is to
  // the right.
  ExpectVec(Apply(D3DXVECTOR3(5, 0, 1), v), 1, 0, 0);  // right of a viewer looking down -x
  D3DXMATRIX o;
  D3DXMatrixOrthoLH(&o, 200, 100, 1, 11);
  // The volume is 200 by 100 around the centre, so 100 / 100 = 1, -50 / 50 = -1 and (11 - 1) / 10
  // = 1.
  ExpectVec(Apply(D3DXVECTOR3(100, -50, 11), o), 1, -1, 1);
  ExpectVec(Apply(D3DXVECTOR3(0, 0, 1), o), 0, 0, 0);
}

TEST(VectorHelpersD3DX, Quaternions) {
  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
  D3DXQUATERNION qx, qy, q, r;
  D3DXQuaternionRotationAxis(&qx, &x, 0.6f);
  D3DXQuaternionRotationAxis(&qy, &y, -0.9f);
  // The product applies the first rotation first, as the matrix product.
  D3DXQuaternionMultiply(&q, &qx, &qy);
  D3DXMATRIX mq, mx, my;
  D3DXMatrixRotationQuaternion(&mq, &q);
  D3DXMatrixRotationQuaternion(&mx, &qx);
  D3DXMatrixRotationQuaternion(&my, &qy);
  ExpectMatrix(mq, mx * my);
  D3DXQUATERNION alias = qx;
  D3DXQuaternionMultiply(&alias, &alias, &qy);
  ExpectSameRotation(alias, q);
  // Back from the matrix, for rotations near every branch.
  const float angles[][3] = {{0.1f, 0.2f, 0.3f}, {3.0f, 0.1f, 0.1f}, {0.1f, 3.0f, 0.2f}, {1.5f, -3.1f, 2.9f}};
  for (auto& a : angles) {
    D3DXQuaternionRotationYawPitchRoll(&r, a[0], a[1], a[2]);
    D3DXMATRIX m, m2;
    D3DXMatrixRotationQuaternion(&m, &r);
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &m);
    ExpectSameRotation(back, r);
    D3DXMatrixRotationYawPitchRoll(&m2, a[0], a[1], a[2]);
    ExpectMatrix(m, m2);
  }
  // Inverse and identity.
  D3DXQUATERNION inv, id;
  D3DXQuaternionInverse(&inv, &q);
  D3DXQuaternionMultiply(&id, &q, &inv);
  ExpectSameRotation(id, D3DXQUATERNION());
  D3DXQUATERNION scaled(0, 0, 2, 0), n;
  D3DXQuaternionNormalize(&n, &scaled);
  EXPECT_EQ(n, D3DXQUATERNION(0, 0, 1, 0));
  EXPECT_FLOAT_EQ(D3DXQuaternionLength(&scaled), 2);
  D3DXQuaternionConjugate(&n, &n);
  EXPECT_EQ(n, D3DXQUATERNION(0, 0, -1, 0));
  // Slerp: the ends, the middle angle, and the shorter way round.
  D3DXQUATERNION a0, a1, s, expected;
  D3DXQuaternionRotationAxis(&a0, &y, 0.2f);
  D3DXQuaternionRotationAxis(&a1, &y, 1.0f);
  D3DXQuaternionRotationAxis(&expected, &y, 0.6f);
  ExpectSameRotation(*D3DXQuaternionSlerp(&s, &a0, &a1, 0.5f), expected);
  ExpectSameRotation(*D3DXQuaternionSlerp(&s, &a0, &a1, 0), a0);
  ExpectSameRotation(*D3DXQuaternionSlerp(&s, &a0, &a1, 1), a1);
  // This is the same rotation as a1 but lies on the far side of a0. Without flipping one end, the
  // halfway point would be half a turn off.
  D3DXQUATERNION negated(-a1.x, -a1.y, -a1.z, -a1.w);
  ExpectSameRotation(*D3DXQuaternionSlerp(&s, &a0, &negated, 0.5f), expected);
  D3DXVECTOR3 axis;
  float angle = 0;
  D3DXQuaternionToAxisAngle(&expected, &axis, &angle);
  EXPECT_NEAR(angle, 0.6f, kEps);
  // The axis comes back as the quaternion's own x, y, z, not normalised: y is sin(0.6 / 2), about
  // 0.296, not 1.
  EXPECT_NEAR(axis.y, std::sin(0.3f), kEps);
}

}  // namespace
