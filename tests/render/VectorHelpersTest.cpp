/*
 * Checks the engine's own vector and matrix helpers against hand-worked values and, for rotations,
 * projection and view, against the D3DX routines. Points go through the results by way of D3DX's
 * row-vector transform, so the helpers are judged by an outside convention. The tests also pin
 * down what callers can trip over: the operand order of the multiply, outputs that overwrite
 * inputs, and which matrices the affine inverse refuses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/RE_VectorHelpers.h"
#include "render/VectorHelpersExpect.h"

namespace {

const double kPi = 3.14159265358979323846;

// Treats v as a row with w = 1, so translation is read from _41, _42 and _43. The column-matrix
// helper reads it from the fourth column instead.
D3DVECTOR TransformRow(const D3DVECTOR& v, const D3DMATRIX& m) {
  D3DXVECTOR3 out, in(v);
  D3DXVec3TransformCoord(&out, &in, &m);
  return out;
}

TEST(VectorHelpers, VectorArithmeticAgainstHandValues) {
  D3DVECTOR made;
  // The result arrives twice, through the last argument and as the return value, and both are
  // checked.
  D3DVECTOR r = Vec3Make(1, 2, 3, made);
  ExpectVec(made, 1, 2, 3);
  ExpectVec(r, 1, 2, 3);
  const D3DVECTOR a{1, 2, 3}, b{4, -5, 6};
  D3DVECTOR out;
  Vec3Add(a, b, out);
  ExpectVec(out, 5, -3, 9);
  Vec3Subtract(a, b, out);
  ExpectVec(out, -3, 7, -3);
  Vec3Scale(a, out, 2);
  ExpectVec(out, 2, 4, 6);
  Vec3Divide(b, out, 2);
  ExpectVec(out, 2, -2.5f, 3);
  EXPECT_FLOAT_EQ(Vec3Length(D3DVECTOR{3, 4, 12}), 13);
  EXPECT_FLOAT_EQ(Vec3LengthForNormalize(D3DVECTOR{3, 4, 12}), 13);
  Vec3Normalize(D3DVECTOR{3, 4, 12}, out);
  ExpectVec(out, 3 / 13.f, 4 / 13.f, 12 / 13.f);
  // A zero length must not be divided by; the zero vector comes back as zero.
  Vec3Normalize(D3DVECTOR{0, 0, 0}, out);
  ExpectVec(out, 0, 0, 0);
  EXPECT_FLOAT_EQ(Vec3Dot(a, b), 4 - 10 + 18);
  Vec3Cross(a, b, out);
  ExpectVec(out, 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4);  // (27, 6, -13)
  Vec3Cross(D3DVECTOR{1, 0, 0}, D3DVECTOR{0, 1, 0}, out);
  ExpectVec(out, 0, 0, 1);
}

TEST(VectorHelpers, OutputMayBeAnInput) {
  D3DVECTOR v{1, 2, 3};
  Vec3Add(v, v, v);
  ExpectVec(v, 2, 4, 6);
  Vec3Cross(v, D3DVECTOR{0, 0, 1}, v);  // (4*1 - 6*0, 6*0 - 2*1, 0)
  ExpectVec(v, 4, -2, 0);
  Vec3Normalize(v, v);
  ExpectVec(v, 4 / std::sqrt(20.f), -2 / std::sqrt(20.f), 0);

  D3DMATRIX a, b;
  MatrixRotationZ(a, 0.5f);
  MatrixRotationX(b, 0.25f);
  D3DMATRIX expected;
  MatrixMultiply(a, b, expected);
  // The output takes the place of the first operand here and of the second below. Writing elements
  // straight into it would spoil values that later sums still need.
  D3DMATRIX m = a;
  MatrixMultiply(m, b, m);
  ExpectMatrix(m, expected);
  m = b;
  MatrixMultiply(a, m, m);
  ExpectMatrix(m, expected);

  D3DMATRIX t = MatrixIdentityConst;
  t._41 = 5;
  D3DMATRIX inv;
  // The reference inverse is taken first, because the next call overwrites t with its own inverse.
  ASSERT_EQ(MatrixInvertAffine(inv, t), S_OK);
  ASSERT_EQ(MatrixInvertAffine(t, t), S_OK);
  ExpectMatrix(t, inv);

  const D3DVECTOR at{0, 0, 0};
  D3DVECTOR inPlace{1, 2, 3};
  D3DMATRIX view2;
  MatrixLookAtWithRoll(inPlace, at, inPlace, view2, 0.3f);  // up aliases eye
  D3DMATRIX view3;
  MatrixLookAtWithRoll(D3DVECTOR{1, 2, 3}, at, D3DVECTOR{1, 2, 3}, view3, 0.3f);
  ExpectMatrix(view2, view3);
}

TEST(VectorHelpers, MatrixMultiplyAppliesTheSecondMatrixFirst) {
  D3DMATRIX translate = MatrixIdentityConst, rotate, m;
  translate._41 = 10;
  MatrixRotationZ(rotate, static_cast<float>(kPi / 2));  // (1, 0, 0) -> (0, 1, 0)
  // The helper puts its second argument on the left of the product, so the point is rotated to (0,
  // 1, 0) and then moved to (10, 1, 0).
  MatrixMultiply(translate, rotate, m);                   // rotate x translate
  ExpectVec(TransformRow(D3DVECTOR{1, 0, 0}, m), 10, 1, 0);
  // Swapped, the point moves to (11, 0, 0) first, and the quarter turn carries it to (0, 11, 0).
  MatrixMultiply(rotate, translate, m);  // translate x rotate
  ExpectVec(TransformRow(D3DVECTOR{1, 0, 0}, m), 0, 11, 0);
  MatrixMultiply(MatrixIdentityConst, MatrixZeroConst, m);
  ExpectMatrix(m, MatrixZeroConst);
}

TEST(VectorHelpers, RotationsTurnTheAxesAsTheirTablesSay) {
  const float q = static_cast<float>(kPi / 2);
  struct {
    // Each row gives a rotation, a vector and where a quarter turn takes it; the negated forms
    // turn the opposite way.
    void (*fn)(D3DMATRIX&, float);
    D3DVECTOR in, out;
    const char* what;
  } cases[] = {
      {MatrixRotationX, {0, 1, 0}, {0, 0, 1}, "X turns y to z"},
      {MatrixRotationY, {0, 0, 1}, {1, 0, 0}, "Y turns z to x"},
      {MatrixRotationZ, {1, 0, 0}, {0, 1, 0}, "Z turns x to y"},
      {MatrixRotationXNegated, {0, 1, 0}, {0, 0, -1}, "X negated turns y to -z"},
      {MatrixRotationZNegated, {1, 0, 0}, {0, -1, 0}, "Z negated turns x to -y"},
  };
  for (auto& c : cases) {
    D3DMATRIX m;
    c.fn(m, q);
    ExpectVec(TransformRow(c.in, m), c.out.x, c.out.y, c.out.z, c.what);
  }
  D3DMATRIX m;
  MatrixRotationY(m, 0.3f);
  EXPECT_FLOAT_EQ(m._11, std::cos(0.3f));
  // The minus sign belongs in _13 and not in _31; swapping the two would turn the other way.
  EXPECT_FLOAT_EQ(m._13, -std::sin(0.3f));
  EXPECT_FLOAT_EQ(m._31, std::sin(0.3f));
  EXPECT_FLOAT_EQ(m._22, 1);
  EXPECT_FLOAT_EQ(m._44, 1);
  // The same as the D3DX rotations.
  D3DXMATRIX dx;
  MatrixRotationX(m, 0.7f);
  ExpectMatrix(m, *D3DXMatrixRotationX(&dx, 0.7f));
  MatrixRotationZ(m, -1.1f);
  ExpectMatrix(m, *D3DXMatrixRotationZ(&dx, -1.1f));
  MatrixRotationXNegated(m, 0.7f);
  ExpectMatrix(m, *D3DXMatrixRotationX(&dx, -0.7f));
}

TEST(VectorHelpers, ColumnMatrixTransformTakesTheTranslationFromTheFourthColumn) {
  D3DMATRIX m = MatrixIdentityConst;
  m._14 = 1, m._24 = 2, m._34 = 3;
  m._41 = 100;  // the fourth row is not used
  m._12 = 2;    // out.x gets 2 y
  D3DVECTOR out;
  Vec3TransformByColumnMatrix(D3DVECTOR{1, 1, 1}, m, out);
  // out.x is x + 2 * y + _14 = 1 + 2 + 1 = 4. Had the fourth row been read, the 100 in _41 would
  // show.
  ExpectVec(out, 1 + 2 + 1, 1 + 2, 1 + 3);
  D3DVECTOR v{1, 1, 1};
  Vec3TransformByColumnMatrix(v, m, v);
  ExpectVec(v, 4, 3, 4);
}

TEST(VectorHelpers, InvertAffine) {
  D3DMATRIX rot, m;
  MatrixRotationZ(rot, 0.5f);
  m = rot;
  // Scaling one row means the transpose of the 3 x 3 part is no longer its inverse, so a shortcut
  // meant for pure rotations would fail here.
  m._11 *= 2, m._12 *= 2, m._13 *= 2;  // scaled x axis
  m._41 = 3, m._42 = -4, m._43 = 5;
  D3DMATRIX inv, product;
  ASSERT_EQ(MatrixInvertAffine(inv, m), S_OK);
  MatrixMultiply(inv, m, product);  // m x inv
  ExpectMatrix(product, MatrixIdentityConst);
  ExpectVec(TransformRow(TransformRow(D3DVECTOR{7, 8, 9}, m), inv), 7, 8, 9);

  struct {
    // The fourth column may stray slightly from 0, 0, 0, 1: an error of 0.0005 passes in either
    // element, while 0.01 in _44 or 0.002 in _14 is refused.
    float m44, m14;
    HRESULT hr;
  } cases[] = {{1.0005f, 0, S_OK}, {1.01f, 0, E_INVALIDARG}, {1, 0.0005f, S_OK}, {1, 0.002f, E_INVALIDARG}};
  for (auto& c : cases) {
    D3DMATRIX t = MatrixIdentityConst;
    t._44 = c.m44;
    t._14 = c.m14;
    // Starting from zeros shows whether a refused call wrote anything; the comparison below uses a
    // tolerance of 0.
    D3DMATRIX out = MatrixZeroConst;
    EXPECT_EQ(MatrixInvertAffine(out, t), c.hr) << c.m44 << " " << c.m14;
    if (c.hr == S_OK) {
      // An accepted deviation is not carried over: the result's elements are exactly 1 and 0.
      EXPECT_EQ(out._44, 1.0f);
      EXPECT_EQ(out._14, 0.0f);
    } else {
      ExpectMatrix(out, MatrixZeroConst, 0);  // left unchanged
    }
  }
  D3DMATRIX singular = MatrixIdentityConst;
  // The fourth column is still valid here, so the refusal comes from the flattened z axis, which
  // has no inverse.
  singular._33 = 0;
  D3DMATRIX out = MatrixZeroConst;
  EXPECT_EQ(MatrixInvertAffine(out, singular), E_INVALIDARG);
  ExpectMatrix(out, MatrixZeroConst, 0);
}

TEST(VectorHelpers, PerspectiveFov) {
  D3DMATRIX p;
  // The third argument multiplies the x scale: _11 = 0.75 * 1. Depth uses far / (far - near) = 101
  // / 100, and _43 is that times -near.
  MatrixPerspectiveFov(p, static_cast<float>(kPi / 2), 0.75f, 1, 101);  // cot(45 deg) = 1
  D3DMATRIX expected = MatrixZeroConst;
  expected._11 = 0.75f;
  expected._22 = 1;
  expected._33 = 101 / 100.f;
  expected._34 = 1;
  expected._43 = -101 / 100.f;
  ExpectMatrix(p, expected);
  // D3DX's form with aspect = 1 / x factor.
  D3DXMATRIX dx;
  // D3DX divides by width over height where the helper multiplies, so an aspect of 1.6 is passed
  // as 1 / 1.6.
  MatrixPerspectiveFov(p, 1.2f, 1 / 1.6f, 0.5f, 5000);
  ExpectMatrix(p, *D3DXMatrixPerspectiveFovLH(&dx, 1.2f, 1.6f, 0.5f, 5000), 1e-4f);
}

TEST(VectorHelpers, LookAtWithRoll) {
  struct {
    D3DVECTOR eye, at, up;
  } cases[] = {
      {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
      {{1, 2, 3}, {-4, 5, 6}, {0, 0, 1}},
      {{100, -50, 20}, {0, 0, 0}, {0.2f, 1, 0.1f}},
  };
  for (auto& c : cases) {
    D3DMATRIX m;
    // With no roll the view must equal D3DX's. The looser tolerance leaves room for rounding in
    // the translation row, where the eye is as much as about 114 units from the origin.
    MatrixLookAtWithRoll(c.eye, c.at, c.up, m, 0);
    D3DXMATRIX dx;
    D3DXVECTOR3 eye(c.eye), at(c.at), up(c.up);
    ExpectMatrix(m, *D3DXMatrixLookAtLH(&dx, &eye, &at, &up), 1e-4f);
  }
  // Hand values: from (0, 0, -10) looking at the origin the view is a shift by 10.
  D3DMATRIX m;
  MatrixLookAtWithRoll(D3DVECTOR{0, 0, -10}, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 1, 0}, m, 0);
  ExpectVec(TransformRow(D3DVECTOR{1, 2, 0}, m), 1, 2, 10);
  // A roll of 90 degrees turns the view's x axis onto its y axis.
  MatrixLookAtWithRoll(D3DVECTOR{0, 0, -10}, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 1, 0}, m, static_cast<float>(kPi / 2));
  // The unrolled view gives (1, 0, 10); the roll acts after it and turns x into y, leaving the
  // depth of 10 alone.
  ExpectVec(TransformRow(D3DVECTOR{1, 0, 0}, m), 0, 1, 10);
  EXPECT_NEAR(m._12, 1, kEps);  // view x R with R._12 = sin(roll)
}

}  // namespace
