/*
 * Implements the vector and matrix routines on two shared helpers: Dot, which sums in double, and
 * Set, which narrows to float. Results are complete in temporaries or arguments before an output
 * is written, which is what lets callers pass an input as the output. The axis rotations all go
 * through PlaneRotation and differ only in the plane and the sign of the sine. The look-at matrix
 * is built from the vector routines and, for a roll, MatrixMultiply.
 */
#include "render/RE_VectorHelpers.h"

#include <cmath>

const D3DMATRIX MatrixIdentityConst = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
const D3DMATRIX MatrixZeroConst = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};

namespace {

// The components arrive by value, so all three are computed before out changes, even when out is
// also an operand.
void Set(D3DVECTOR& out, double x, double y, double z) {
  out.x = static_cast<float>(x);
  out.y = static_cast<float>(y);
  out.z = static_cast<float>(z);
}

double Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  // Widening before multiplying keeps large squares finite: a component of 1e30 squares to 1e60,
  // beyond float range but fine in a double.
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Identity with the upper-left 2 x 2 block of the given plane set.
void PlaneRotation(D3DMATRIX& out, int i, int j, double c, double s) {
  out = MatrixIdentityConst;
  out.m[i][i] = static_cast<float>(c);
  // With row vectors a positive s turns axis i towards axis j: for i = 0, j = 1 at 90 degrees, (1,
  // 0, 0) becomes (0, 1, 0).
  out.m[i][j] = static_cast<float>(s);
  out.m[j][i] = static_cast<float>(-s);
  out.m[j][j] = static_cast<float>(c);
}

}  // namespace

D3DVECTOR Vec3Make(float x, float y, float z) { return D3DVECTOR{x, y, z}; }

D3DVECTOR Vec3Make(float x, float y, float z, D3DVECTOR& out) {
  out = D3DVECTOR{x, y, z};
  return out;
}

void Vec3Add(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out) {
  Set(out, double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z);
}

void Vec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out) {
  Set(out, double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}

void Vec3Scale(const D3DVECTOR& v, D3DVECTOR& out, float s) { Set(out, double(v.x) * s, double(v.y) * s, double(v.z) * s); }

void Vec3Divide(const D3DVECTOR& v, D3DVECTOR& out, float s) { Set(out, v.x / double(s), v.y / double(s), v.z / double(s)); }

float Vec3Length(const D3DVECTOR& v) { return static_cast<float>(std::sqrt(Dot(v, v))); }

float Vec3LengthForNormalize(const D3DVECTOR& v) { return Vec3Length(v); }

void Vec3Normalize(const D3DVECTOR& v, D3DVECTOR& out) {
  double len = std::sqrt(Dot(v, v));
  // Only a true zero vector gets here: a length of 1e-30 squares to 1e-60, which would vanish in a
  // float but not in a double.
  if (len == 0.0) Set(out, 0, 0, 0);
  else Set(out, v.x / len, v.y / len, v.z / len);
}

float Vec3Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return static_cast<float>(Dot(a, b)); }

void Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out) {
  Set(out, double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
      double(a.x) * b.y - double(a.y) * b.x);
}

void MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
  // Sums are collected here because out may be a or b, as in MatrixLookAtWithRoll.
  double r[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += double(b.m[i][k]) * a.m[k][j];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(r[i][j]);
}

void Vec3TransformByColumnMatrix(const D3DVECTOR& v, const D3DMATRIX& m, D3DVECTOR& out) {
  double x = v.x, y = v.y, z = v.z;
  // The fourth row is ignored and there is no divide by w. A matrix with its translation in _41 to
  // _43, such as a view matrix from this file, would lose it here.
  Set(out, m._11 * x + m._12 * y + m._13 * z + m._14, m._21 * x + m._22 * y + m._23 * z + m._24,
      m._31 * x + m._32 * y + m._33 * z + m._34);
}

HRESULT MatrixInvertAffine(D3DMATRIX& out, const D3DMATRIX& m) {
  if (std::fabs(m._44 - 1.0) > 0.001 || std::fabs(m._14) > 0.001 || std::fabs(m._24) > 0.001 ||
      std::fabs(m._34) > 0.001)
    return E_INVALIDARG;
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = m.m[i][j];
  // Cofactors, transposed into the adjugate.
  double inv[3][3];
  inv[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  inv[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  inv[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  // Expands along the first row, reusing the cofactors in the adjugate's first column. For a
  // diagonal of 2, 4, 5, d is 2 * 20 = 40 and inv[0][0] becomes 20 / 40 = 0.5.
  double d = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
  // The test is for exactly zero, so a nearly singular matrix is still inverted. Infinite or NaN
  // determinants are refused too, before out is touched.
  if (d == 0.0 || !std::isfinite(d)) return E_INVALIDARG;
  for (auto& row : inv)
    for (double& v : row) v /= d;
  double t[3];
  // Undoes the translation after the inverse 3 x 3 part: with scale 2 and _41 = 6, t is -3, so 1
  // goes to 8 and back to 8 * 0.5 - 3 = 1. It reads m, so it must precede the writes to out.
  for (int j = 0; j < 3; ++j) t[j] = -(m._41 * inv[0][j] + m._42 * inv[1][j] + m._43 * inv[2][j]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = static_cast<float>(inv[i][j]);
    out.m[i][3] = 0;
  }
  for (int j = 0; j < 3; ++j) out.m[3][j] = static_cast<float>(t[j]);
  out._44 = 1;
  return S_OK;
}

void MatrixRotationX(D3DMATRIX& out, float angle) { PlaneRotation(out, 1, 2, std::cos(double(angle)), std::sin(double(angle))); }

// The sine is negated because a positive turn about y takes z towards x: at 90 degrees (0, 0, 1)
// becomes (1, 0, 0).
void MatrixRotationY(D3DMATRIX& out, float angle) { PlaneRotation(out, 0, 2, std::cos(double(angle)), -std::sin(double(angle))); }

void MatrixRotationZ(D3DMATRIX& out, float angle) { PlaneRotation(out, 0, 1, std::cos(double(angle)), std::sin(double(angle))); }

void MatrixRotationXNegated(D3DMATRIX& out, float angle) {
  PlaneRotation(out, 1, 2, std::cos(double(angle)), -std::sin(double(angle)));
}

void MatrixRotationZNegated(D3DMATRIX& out, float angle) {
  PlaneRotation(out, 0, 1, std::cos(double(angle)), -std::sin(double(angle)));
}

void MatrixPerspectiveFov(D3DMATRIX& out, float fov, float xFactor, float zNear, float zFar) {
  // Cotangent of half the angle, in radians; 90 degrees gives a scale of 1.
  double c = std::cos(fov / 2.0) / std::sin(fov / 2.0);
  // Maps zNear to depth 0 and zFar to 1 after the divide by w: for 1 and 5, q is 1.25, and z = 5
  // gives (6.25 - 1.25) / 5 = 1. The two planes must differ.
  double q = zFar / (double(zFar) - zNear);
  out = MatrixZeroConst;
  out._11 = static_cast<float>(c * xFactor);
  out._22 = static_cast<float>(c);
  out._33 = static_cast<float>(q);
  out._34 = 1;
  out._43 = static_cast<float>(-q * zNear);
}

void MatrixLookAtWithRoll(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up, D3DMATRIX& out,
                          float roll) {
  const D3DVECTOR e = eye;
  D3DVECTOR z, x, y;
  Vec3Subtract(at, e, z);
  Vec3Normalize(z, z);
  // Up cross forward gives the right axis: (0, 1, 0) and (0, 0, 1) give (1, 0, 0). Neither cross
  // product needs unit length, as both are normalized afterwards.
  Vec3Cross(up, z, x);
  Vec3Cross(z, x, y);
  Vec3Normalize(x, x);
  Vec3Normalize(y, y);
  D3DMATRIX view = MatrixIdentityConst;
  // The axes fill the columns, so a row vector times this matrix yields its dot product with each
  // axis.
  view._11 = x.x, view._21 = x.y, view._31 = x.z;
  view._12 = y.x, view._22 = y.y, view._32 = y.z;
  view._13 = z.x, view._23 = z.y, view._33 = z.z;
  // Moves the eye to the origin: from (0, 0, -5) looking along +z, _43 is 5, so the world origin
  // lies at depth 5.
  view._41 = static_cast<float>(-Dot(x, e));
  view._42 = static_cast<float>(-Dot(y, e));
  view._43 = static_cast<float>(-Dot(z, e));
  if (roll != 0) {
    D3DMATRIX r;
    // The two negations cancel, so r equals MatrixRotationZ by roll.
    MatrixRotationZNegated(r, -roll);
    MatrixMultiply(r, view, view);  // view x r
  }
  out = view;
}
