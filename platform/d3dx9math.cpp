/*
 * Vector, matrix and quaternion arithmetic for the D3DX-style types. Float inputs are widened to
 * double, combined, and rounded back to float when Store, SetVec, SetQuat or a cast writes the
 * result. Results are complete in locals or by-value arguments before the output is touched, which
 * is what lets an output be one of its own inputs. Larger routines are built from smaller ones:
 * yaw-pitch-roll and look-at chain the public functions, so their intermediate values pass through
 * float. Rotations share one sign and order convention, so a change to one matrix or quaternion
 * formula must be matched in the others.
 */
#include "platform/d3dx9math.h"

#include <cmath>
#include <cstring>

namespace {

using M4 = double[4][4];

void Load(const D3DMATRIX& src, M4 out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = src.m[r][c];
}

// Callers fill a whole local M4 first and store it last, so an input matrix that is also the
// output is fully read by then.
void Store(const M4 src, D3DMATRIX& out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = static_cast<float>(src[r][c]);
}

// Entry c is the dot product of v with column c. v[3] scales the fourth row, so 1 adds the
// translation and 0 leaves it out. out must be a different array from v, since v is still read
// after out[0] is written.
void RowTimesMatrix(const double v[4], const D3DMATRIX& m, double out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

// The coordinates arrive by value, so all three are computed before the first write; writing
// out->x directly from expressions on the inputs would spoil y and z when out is an input.
void SetVec(D3DXVECTOR3* out, double x, double y, double z) {
  out->x = static_cast<float>(x);
  out->y = static_cast<float>(y);
  out->z = static_cast<float>(z);
}

void SetQuat(D3DXQUATERNION* out, double x, double y, double z, double w) {
  out->x = static_cast<float>(x);
  out->y = static_cast<float>(y);
  out->z = static_cast<float>(z);
  out->w = static_cast<float>(w);
}

// Identity with the 3 x 3 block given row by row.
void SetRotation(D3DXMATRIX* out, const double r[3][3]) {
  M4 t = {{r[0][0], r[0][1], r[0][2], 0}, {r[1][0], r[1][1], r[1][2], 0}, {r[2][0], r[2][1], r[2][2], 0}, {0, 0, 0, 1}};
  Store(t, *out);
}

}  // namespace

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, this, &o);
  return r;
}

// Exact comparison without tolerance: 0 equals -0, a NaN makes a matrix unequal even to itself,
// and a product that should give the identity may differ by rounding.
bool D3DXMATRIX::operator==(const D3DXMATRIX& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

// ---- vectors ----

float D3DXVec3LengthSq(const D3DXVECTOR3* v) {
  return static_cast<float>(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z);
}

// Squaring in double keeps large vectors in range: (3e30, 4e30, 0) gives 5e30, although its
// squares would overflow a float.
float D3DXVec3Length(const D3DXVECTOR3* v) {
  return static_cast<float>(std::sqrt(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z));
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return static_cast<float>(double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z);
}

// The order of a and b sets the sign: X cross Y gives +Z, Y cross X gives -Z. D3DXMatrixLookAtLH
// depends on this.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  SetVec(out, double(a->y) * b->z - double(a->z) * b->y, double(a->z) * b->x - double(a->x) * b->z,
         double(a->x) * b->y - double(a->y) * b->x);
  return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  SetVec(out, double(a->x) + b->x, double(a->y) + b->y, double(a->z) + b->z);
  return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  SetVec(out, double(a->x) - b->x, double(a->y) - b->y, double(a->z) - b->z);
  return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
  SetVec(out, double(v->x) * s, double(v->y) * s, double(v->z) * s);
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  double len = std::sqrt(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z);
  // An exact test is enough, because the square of even the smallest float is above zero in
  // double; only a vector of zeros gets here.
  if (len == 0.0) SetVec(out, 0, 0, 0);
  else SetVec(out, v->x / len, v->y / len, v->z / len);
  return out;
}

// s is not clamped: from 2 to 10, s = 0.25 gives 4 and s = 1.5 runs on to 14.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
  SetVec(out, a->x + double(s) * (double(b->x) - a->x), a->y + double(s) * (double(b->y) - a->y),
         a->z + double(s) * (double(b->z) - a->z));
  return out;
}

// Works per component, so the result can differ from both inputs: (1, 5, 0) and (3, 2, 0) give (1,
// 2, 0). Where one component is NaN, fmin takes the other.
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  SetVec(out, std::fmin(a->x, b->x), std::fmin(a->y, b->y), std::fmin(a->z, b->z));
  return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  SetVec(out, std::fmax(a->x, b->x), std::fmax(a->y, b->y), std::fmax(a->z, b->z));
  return out;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* t1, const D3DXVECTOR3* p2,
                             const D3DXVECTOR3* t2, float s) {
  double s2 = double(s) * s, s3 = s2 * s;
  // Weights of p1, t1, p2 and t2. At s = 0 they are 1, 0, 0, 0 and at s = 1 they are 0, 0, 1, 0,
  // so the curve meets both points; at s = 0.5 they are 0.5, 0.125, 0.5 and -0.125.
  double h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
  SetVec(out, h1 * p1->x + h2 * t1->x + h3 * p2->x + h4 * t2->x, h1 * p1->y + h2 * t1->y + h3 * p2->y + h4 * t2->y,
         h1 * p1->z + h2 * t1->z + h3 * p2->z + h4 * t2->z);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
  double in[4] = {v->x, v->y, v->z, 1}, r[4];
  RowTimesMatrix(in, *m, r);
  // r[3] stays 1 for a matrix whose fourth column is 0, 0, 0, 1. With D3DXMatrixPerspectiveFovLH
  // it is the view depth, so the point must not lie in the plane of the eye, where it is 0.
  SetVec(out, r[0] / r[3], r[1] / r[3], r[2] / r[3]);
  return out;
}

// The result is not normalised, so a scaling matrix changes its length. Surface normals under
// uneven scaling need the inverse transpose as m.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
  double in[4] = {v->x, v->y, v->z, 0}, r[4];
  RowTimesMatrix(in, *m, r);
  SetVec(out, r[0], r[1], r[2]);
  return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
  double in[4] = {v->x, v->y, v->z, 1}, r[4];
  RowTimesMatrix(in, *m, r);
  *out = D3DXVECTOR4(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
  return out;
}

D3DXVECTOR4* D3DXVec3TransformArray(D3DXVECTOR4* out, uint32_t outStride, const D3DXVECTOR3* v, uint32_t vStride,
                                    const D3DMATRIX* m, uint32_t n) {
  auto* dst = reinterpret_cast<unsigned char*>(out);
  auto* src = reinterpret_cast<const unsigned char*>(v);
  for (uint32_t i = 0; i < n; ++i) {
    D3DXVECTOR3 p;
    // The strides can place vectors at any byte offset inside larger records, so they are copied
    // rather than read through a pointer that might be misaligned. The size_t product keeps the
    // offset from wrapping at 32 bits where size_t is wider.
    std::memcpy(&p, src + size_t(i) * vStride, sizeof(D3DVECTOR));
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &p, m);
    // Writes 16 bytes per element and leaves the rest of the stride alone. Inputs are only 12
    // bytes, so to work in place vStride must be at least 16 and outStride no larger than vStride;
    // otherwise a result would cover the next input before it is read.
    std::memcpy(dst + size_t(i) * outStride, &r, sizeof r);
  }
  return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DMATRIX* m) {
  double in[4] = {v->x, v->y, v->z, v->w}, r[4];
  RowTimesMatrix(in, *m, r);
  *out = D3DXVECTOR4(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
  return out;
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
  return static_cast<float>(double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z + double(a->w) * b->w);
}

// The squared length passes through D3DXVec4Dot and so is rounded to float before the root; it has
// to fit the range of a float.
float D3DXVec4Length(const D3DXVECTOR4* v) { return static_cast<float>(std::sqrt(double(D3DXVec4Dot(v, v)))); }

// ---- matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX();
  return out;
}

// Exact like operator==, so a matrix that is the identity only up to rounding gives false.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) { return *m == D3DXMATRIX(); }

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  M4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a->m[i][k]) * b->m[k][j];
      r[i][j] = s;
    }
  Store(r, *out);
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  // Needed for transposing in place: writing element [1][0] from [0][1] directly would lose the
  // old [1][0] before its turn.
  M4 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[c][r] = m->m[r][c];
  Store(t, *out);
  return out;
}

namespace {
// Determinant and adjugate of a 4 x 4 matrix by 2 x 2 sub-determinants.
double Adjugate(const M4 a, M4 adj) {
  // s0 to s5 are the 2 x 2 determinants of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13,
  // 23; c0 to c5 are the same pairs from rows 2 and 3.
  double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  // Expansion along the top two rows: each pair of columns is multiplied by the pair it leaves
  // over, hence s0 with c5. For a diagonal of 2, 3, 4, 1 only s0 = 6 and c5 = 4 remain, giving 24.
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A null adj asks for the determinant alone. Otherwise adj must not be the same array as a,
  // which is read throughout. The entries are cofactors already transposed, so a times adj is det
  // times the identity; for the diagonal 2, 3, 4, 1, adj[0][0] is 12, and 12 / 24 is the expected
  // 1/2.
  if (adj) {
    adj[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    adj[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    adj[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    adj[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    adj[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    adj[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    adj[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    adj[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    adj[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    adj[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    adj[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    adj[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    adj[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    adj[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    adj[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    adj[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
  }
  return det;
}
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
  M4 a;
  Load(*m, a);
  return static_cast<float>(Adjugate(a, nullptr));
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* det, const D3DXMATRIX* m) {
  M4 a, adj;
  Load(*m, a);
  double d = Adjugate(a, adj);
  // Written before the singular test, so the caller gets the determinant even when the result is
  // null.
  if (det) *det = static_cast<float>(d);
  // There is no threshold, because a small determinant need not mean a singular matrix: uniform
  // scaling by 0.001 has about 1e-9 and inverts well. Infinite or NaN determinants are refused
  // too.
  if (d == 0.0 || !std::isfinite(d)) return nullptr;
  for (auto& row : adj)
    for (double& v : row) v /= d;
  Store(adj, *out);
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  *out = D3DXMATRIX();
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  *out = D3DXMATRIX();
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

// A positive angle turns +Y towards +Z: at 90 degrees the second row, the image of Y, becomes (0,
// 0, 1). Likewise the Y rotation takes Z towards X and the Z rotation takes X towards Y.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  double c = std::cos(double(angle)), s = std::sin(double(angle));
  const double r[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
  SetRotation(out, r);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  double c = std::cos(double(angle)), s = std::sin(double(angle));
  const double r[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
  SetRotation(out, r);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  double c = std::cos(double(angle)), s = std::sin(double(angle));
  const double r[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
  SetRotation(out, r);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  double len = std::sqrt(double(axis->x) * axis->x + double(axis->y) * axis->y + double(axis->z) * axis->z);
  double x = 0, y = 0, z = 0;
  // A zero axis skips the division and leaves x, y and z at 0; the 3 x 3 block is then cos(angle)
  // times the identity, so a rotation needs a nonzero axis.
  if (len != 0.0) {
    x = axis->x / len;
    y = axis->y / len;
    z = axis->z / len;
  }
  double c = std::cos(double(angle)), s = std::sin(double(angle)), t = 1 - c;
  // Axis-angle formula laid out for row vectors. With axis (0, 0, 1) the first row becomes (c, s,
  // 0) and the last (0, 0, 1), the same as D3DXMatrixRotationZ; flipping the signs of the s terms
  // would reverse the turn.
  const double r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                          {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                          {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  SetRotation(out, r);
  return out;
}

// The order of the three turns is decided in D3DXQuaternionRotationYawPitchRoll; changing it there
// changes this matrix as well.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  D3DXQUATERNION q;
  D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
  return D3DXMatrixRotationQuaternion(out, &q);
}

// Expects a unit quaternion and does not normalise. For z = w = 0.7071 the first row is (0, 1, 0),
// a quarter turn about Z. A zero quaternion yields the identity.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  double x = q->x, y = q->y, z = q->z, w = q->w;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                          {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                          {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  SetRotation(out, r);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  D3DXVECTOR3 zaxis, xaxis, yaxis, e = *eye;
  D3DXVec3Subtract(&zaxis, at, eye);
  // at must differ from eye, and up must not run along the line between them; otherwise a
  // normalised axis comes out as zero and the matrix is singular.
  D3DXVec3Normalize(&zaxis, &zaxis);
  D3DXVec3Cross(&xaxis, up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  // Recomputed from the other two axes, so up need not be perpendicular to the view direction. No
  // normalising is needed, as both inputs are perpendicular unit vectors. The axes become columns,
  // and the last row moves the eye to the origin: from eye (0, 0, -5) looking at the origin, the
  // origin lands at z = 5.
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                    -D3DXVec3Dot(&xaxis, &e), -D3DXVec3Dot(&yaxis, &e), -D3DXVec3Dot(&zaxis, &e), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // fovy is the full vertical angle in radians: 90 degrees gives ys = 1. zn and zf must differ.
  double ys = 1.0 / std::tan(double(fovy) / 2), q = double(zf) / (double(zf) - zn);
  // The 1 in the third row copies view z into w for the later division. With zn = 1 and zf = 101,
  // q is 1.01: z = 1 gives 0 and z = 101 gives (102.01 - 1.01) / 101 = 1.
  M4 r = {{ys / aspect, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -q * zn, 0}};
  Store(r, *out);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // w and h are full extents, so x from -w/2 to w/2 maps to -1 to 1. Depth is linear: with zn = 10
  // and zf = 110, z = 60 gives 0.6 - 0.1 = 0.5.
  M4 r = {{2.0 / w, 0, 0, 0}, {0, 2.0 / h, 0, 0}, {0, 0, 1.0 / (double(zf) - zn), 0},
          {0, 0, double(zn) / (double(zn) - zf), 1}};
  Store(r, *out);
  return out;
}

// ---- quaternions ----

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
  *out = D3DXQUATERNION();
  return out;
}

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
  return static_cast<float>(double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z + double(a->w) * b->w);
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) {
  return static_cast<float>(
      std::sqrt(double(q->x) * q->x + double(q->y) * q->y + double(q->z) * q->z + double(q->w) * q->w));
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  double len = std::sqrt(double(q->x) * q->x + double(q->y) * q->y + double(q->z) * q->z + double(q->w) * q->w);
  if (len == 0.0) SetQuat(out, 0, 0, 0, 0);
  else SetQuat(out, q->x / len, q->y / len, q->z / len, q->w / len);
  return out;
}

// Undoes the rotation only for a unit quaternion; D3DXQuaternionInverse also divides by the
// squared length and so handles other lengths.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  SetQuat(out, -q->x, -q->y, -q->z, q->w);
  return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  double n = double(q->x) * q->x + double(q->y) * q->y + double(q->z) * q->z + double(q->w) * q->w;
  // Zero has no inverse and gives zero. Dividing by n, not its root, is what makes the product
  // with q the identity: (0, 0, 0, 2) has n = 4 and gives w = 0.5.
  if (n == 0.0) SetQuat(out, 0, 0, 0, 0);
  else SetQuat(out, -q->x / n, -q->y / n, -q->z / n, q->w / n);
  return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
  // Hamilton product a b with a = q2, b = q1.
  double ax = q2->x, ay = q2->y, az = q2->z, aw = q2->w;
  double bx = q1->x, by = q1->y, bz = q1->z, bw = q1->w;
  SetQuat(out, aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
          aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  // Half the angle, because a quaternion enters twice when it rotates a vector: 90 degrees about Z
  // is (0, 0, 0.7071, 0.7071).
  double s = std::sin(double(angle) / 2), c = std::cos(double(angle) / 2);
  SetQuat(out, n.x * s, n.y * s, n.z * s, c);
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
  const D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
  D3DXQUATERNION qy, qp, qr;
  D3DXQuaternionRotationAxis(&qy, &ay, yaw);
  D3DXQuaternionRotationAxis(&qp, &ax, pitch);
  D3DXQuaternionRotationAxis(&qr, &az, roll);
  // Roll is the first factor and so applies first, then pitch. The next call adds yaw with out as
  // both input and result, which works because D3DXQuaternionMultiply copies its inputs before
  // writing.
  D3DXQuaternionMultiply(out, &qr, &qp);
  return D3DXQuaternionMultiply(out, out, &qy);
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* mat) {
  M4 m;
  Load(*mat, m);
  double trace = m[0][0] + m[1][1] + m[2][2];
  // For a rotation, trace + 1 is 4w², so s is 4w; the identity has trace 3, s = 4 and w = 1. The
  // other branches start from the largest diagonal element and so from the largest of x, y and z.
  // This keeps the divisor s at 2 or more, where a fixed choice could divide by nearly zero.
  if (trace > 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    SetQuat(out, (m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4);
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // Here s is 4x. A half turn about X has the diagonal 1, -1, -1: s = 4, x = 1 and w = 0, a case
    // the trace branch could not divide by.
    double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
    SetQuat(out, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s);
  } else if (m[1][1] >= m[2][2]) {
    double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
    SetQuat(out, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s);
  } else {
    double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
    SetQuat(out, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[0][1] - m[1][0]) / s);
  }
  return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t) {
  double a[4] = {q1->x, q1->y, q1->z, q1->w}, b[4] = {q2->x, q2->y, q2->z, q2->w};
  double cosom = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation; a negative dot product means b lies on the far side, so
  // negating it gives the shorter arc.
  if (cosom < 0) {
    cosom = -cosom;
    for (double& v : b) v = -v;
  }
  double k0 = 1.0 - t, k1 = t;
  // Below about 0.0014 radians apart the sine in the divisor nears zero, so the linear weights set
  // above stay in use. At an omega of 90 degrees and t = 0.5 both weights are 0.7071. The inputs
  // should be unit length, since the result is not normalised.
  if (1.0 - cosom > 1e-6) {
    double omega = std::acos(std::fmin(cosom, 1.0)), sinom = std::sin(omega);
    k0 = std::sin((1.0 - t) * omega) / sinom;
    k1 = std::sin(double(t) * omega) / sinom;
  }
  SetQuat(out, k0 * a[0] + k1 * b[0], k0 * a[1] + k1 * b[1], k0 * a[2] + k1 * b[2], k0 * a[3] + k1 * b[3]);
  return out;
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
  // The vector part is handed out as it is: for a unit quaternion its length is the sine of half
  // the angle, and zero for the identity. Callers needing a unit axis must normalise it. Either
  // output may be null.
  if (axis) *axis = D3DXVECTOR3(q->x, q->y, q->z);
  // Rounding can leave w slightly outside -1 to 1, where acos gives NaN, hence the clamp. The
  // angle runs from 0 to a full turn; w = 0.7071 gives 90 degrees.
  if (angle) *angle = static_cast<float>(2.0 * std::acos(std::fmax(-1.0, std::fmin(1.0, double(q->w)))));
}
