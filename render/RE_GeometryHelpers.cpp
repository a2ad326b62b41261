/*
 * Implements free vector, matrix, intersection, projection and angle routines that answer through
 * reference parameters or return values. They lean on the small file-local helpers below, and
 * larger routines build on smaller ones: box corners become triangles, which are projected and
 * summed into a screen area. The only state kept between calls is the random generator, and the
 * only device access is the projection read in ScreenPointToRay. Degenerate input often takes its
 * own branch, which either writes a fallback or returns with the outputs untouched, so check each
 * routine before relying on its output.
 */
#include "render/RE_GeometryHelpers.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"

namespace {

using vlmath::kTwoPi;

using V = D3DXVECTOR3;

float Dot(const V& a, const V& b) { return D3DXVec3Dot(&a, &b); }
V Cross(const V& a, const V& b) {
  V r;
  D3DXVec3Cross(&r, &a, &b);
  return r;
}
// The zero vector stays zero.
V Unit(const V& v) {
  V r;
  D3DXVec3Normalize(&r, &v);
  return r;
}
float Len(const V& v) { return D3DXVec3Length(&v); }
// Rounding can push the cosine of two unit vectors slightly past 1, where acos and asin return
// NaN.
float Clamp1(float c) { return std::clamp(c, -1.0f, 1.0f); }
// Takes w as 1 and does not divide by the resulting w, unlike D3DXVec3TransformCoord, so it suits
// affine matrices and not projections.
V Transform(const V& v, const D3DXMATRIX& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}
std::minstd_rand& Random() {
  static GameGenerator<std::minstd_rand> engine(20061);
  return engine();
}
// Scale is measured down the columns while the axes are stored in rows. MatrixGetScale,
// MatrixScaleAxes and MatrixNormalizeAxes share this convention: scaling an identity by (2, 1, 1)
// doubles column 0, and MatrixGetScale then returns (2, 1, 1).
float ColumnLength(const D3DXMATRIX& m, int c) {
  return std::sqrt(m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c]);
}

}  // namespace

// ---- Plain vector helpers ----

D3DXVECTOR3 D3DVec3Make(float x, float y, float z) { return {x, y, z}; }
TVec3d Vec3dMake(double x, double y, double z) { return {x, y, z}; }
TVec3d Vec3dMakeB(double x, double y, double z) { return {x, y, z}; }
void D3DVec3Add(const V& a, const V& b, V& out) { out = a + b; }
void Vec3AddCopy(V a, V b, V& out) { out = a + b; }
void Vec3dAdd(const TVec3d& a, const TVec3d& b, TVec3d& out) { out = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void Vec3dAddCopy(TVec3d a, TVec3d b, TVec3d& out) { Vec3dAdd(a, b, out); }
void D3DVec3Subtract(const V& a, const V& b, V& out) { out = a - b; }
void Vec3SubtractCopy(V a, V b, V& out) { out = a - b; }
void Vec3SubtractFrom(V a, V b, V& out) { out = b - a; }
void D3DVec3Scale(const V& v, V& out, float s) { out = v * s; }
void Vec3ScaleCopy(V v, V& out, float s) { out = v * s; }
void Vec3Negate(V& v) { v = -v; }
void Vec3AddScaledDifference(V a, V b, V& out, float s) { out += (a - b) * s; }
void Vec3Lerp(V a, V b, V& out, float t) { out = a + (b - a) * t; }
void D3DVec3Cross(const V& a, const V& b, V& out) { out = Cross(a, b); }
void Vec3CrossCopy(V a, V b, V& out) { out = Cross(a, b); }
void Vec3CrossD(V a, V b, V& out) { out = Cross(a, b); }
void Vec3CrossE(V a, V b, V& out) { out = Cross(a, b); }
void Vec3CrossNegZ(V a, V b, V& out) {
  out = Cross(a, b);
  out.z = -out.z;
}
float Vec3DotB(const V& a, const V& b) { return Dot(a, b); }
float Vec3DotC(const V& a, const V& b) { return Dot(a, b); }
float Vec3DotD(const V& a, const V& b) { return Dot(a, b); }
void Vec3NormalizeInPlace(V& v) { v = Unit(v); }
void Vec3NormalizeTo(V v, V& out) { out = Unit(v); }
float Vec3LengthCopy(V v) { return Len(v); }
double Vec3dLength(const TVec3d& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l < 1e-7 ? 0.0 : l;
}
double Vec3dLengthCopy(TVec3d v) { return Vec3dLength(v); }
void Vec3Copy(const V& src, V& dst) { dst = src; }
void Vec3ToVec3d(const V& v, TVec3d& out) { out = {v.x, v.y, v.z}; }
D3DXVECTOR4 Vec4Make(double x, double y, double z, double w) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}
float Vec3CosAngle(const V& a, const V& b) {
  // The product is formed in double because it can leave the float range: two vectors of length
  // 1e10 give 1e40.
  const double p = double(Dot(a, a)) * Dot(b, b);
  if (p == 0) return 0;
  return static_cast<float>(Dot(a, b) / std::sqrt(p));
}
float Vec3CosAngleCopy(V a, V b) { return Vec3CosAngle(a, b); }
// A zero vector has cosine 0 here, so the angle comes out as a quarter turn.
float Vec3AngleBetween(const V& a, const V& b) { return std::acos(Clamp1(Vec3CosAngle(a, b))); }
float Vec3DistanceAlongNormal(const V& a, const V& b, const V& n) { return Dot(a, n) - Dot(b, n); }
void Vec3TransformInPlace(V& v, const D3DXMATRIX& m) { v = Transform(v, m); }
void Vec3TransformTo(V& out, V v, const D3DXMATRIX& m) { out = Transform(v, m); }
void Vec3TransformAndAdd(V v, V offset, const D3DXMATRIX& m, V& out) { out = Transform(v, m) + offset; }
void Vec3InverseTransform(V v, const D3DXMATRIX& m, V& out) {
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, &m)) {
    out = v;  // a singular matrix leaves the vector as it is
    return;
  }
  D3DXVec3TransformCoord(&out, &v, &inv);
}
void Vec3RotateAroundAxis(const V& v, const V& axis, float angle, V& out) {
  D3DXMATRIX r;
  // The negated angle reverses the D3DX turning sense: a quarter turn about +Z takes (1, 0, 0) to
  // (0, -1, 0).
  D3DXMatrixRotationAxis(&r, &axis, -angle);
  const V in = v;
  D3DXVec3TransformCoord(&out, &in, &r);
}
void Vec3RotateAroundAxisCopy(V v, V axis, float angle, V& out) { Vec3RotateAroundAxis(v, axis, angle, out); }
bool PointInSphere(const V& a, const V& b, float r) {
  const V d = a - b;
  // Strict comparison, so a point exactly on the surface is outside.
  return Dot(d, d) < r * r;
}
bool SpheresOverlap(const V& a, const V& b, float r1, float r2) { return Len(a - b) < r1 + r2; }
bool SpheresOverlapSquared(const V& a, const V& b, float r1, float r2) {
  const V d = a - b;
  return (r1 + r2) * (r1 + r2) > Dot(d, d);
}

// ---- Matrix helpers ----

void MatrixNormalizeAxes(D3DXMATRIX& m) {
  for (int c = 0; c < 3; ++c) {
    const float l = ColumnLength(m, c);
    // A column of zero length is left as it is, which avoids dividing by zero.
    if (l > 0)
      for (int r = 0; r < 3; ++r) m.m[r][c] /= l;
  }
}
void MatrixGetScale(const D3DXMATRIX& m, V& out) { out = {ColumnLength(m, 0), ColumnLength(m, 1), ColumnLength(m, 2)}; }
void MatrixScaleAxes(D3DXMATRIX& m, const V& v) {
  const float s[3] = {v.x, v.y, v.z};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m.m[r][c] *= s[c];
}
void MatrixGetTranslation(const D3DXMATRIX& m, V& out) { out = {m._41, m._42, m._43}; }
void MatrixSetTranslation(D3DXMATRIX& m, const V& v) {
  m._41 = v.x;
  m._42 = v.y;
  m._43 = v.z;
}
void MatrixAddTranslation(D3DXMATRIX& m, const V& v) {
  m._41 += v.x;
  m._42 += v.y;
  m._43 += v.z;
}
void MatrixClearTranslation(D3DXMATRIX& m) { MatrixSetTranslation(m, V(0, 0, 0)); }
void MatrixGetAxes(const D3DXMATRIX& m, V* first, V* second, V* third) {
  V* out[3] = {first, second, third};
  for (int r = 0; r < 3; ++r)
    if (out[r]) *out[r] = {m.m[r][0], m.m[r][1], m.m[r][2]};
}
// Writes the upper 3x3 part only; the fourth row and column keep what the caller had, so an
// existing translation survives.
void MatrixSetAxes(D3DXMATRIX& m, const V* first, const V* second, const V* third) {
  const V* in[3] = {first, second, third};
  for (int r = 0; r < 3; ++r)
    if (in[r]) {
      m.m[r][0] = in[r]->x;
      m.m[r][1] = in[r]->y;
      m.m[r][2] = in[r]->z;
    }
}
void MatrixLookAtInverse(const V& eye, const V& at, const V& up, float, D3DXMATRIX& out) {
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // Clearing the translation before inverting leaves a pure rotation. If the view has no inverse,
  // the result is the identity.
  MatrixClearTranslation(view);
  if (!D3DXMatrixInverse(&out, nullptr, &view)) D3DXMatrixIdentity(&out);
}

// ---- Rays, spheres, triangles ----

void ClosestPointOnLine(const V& p0, const V& p1, const V& q, V& point, float& t) {
  // t is a fraction of the segment and is not clamped, so the point may lie beyond either end. For
  // p0 = (0, 0, 0), p1 = (4, 0, 0), q = (6, 3, 0): c = 6, t = 1.5 and the point is (6, 0, 0).
  const V d = p1 - p0;
  const float l = Len(d);
  if (l != 0) {
    const float c = Dot(d / l, q - p0);
    t = c / l;
    point = p0 + d * t;
  } else {
    point = p1;
    t = 0.5f;
  }
}
void ClosestPointOnLineCopy(V p0, V p1, V q, V& point, float& t) { ClosestPointOnLine(p0, p1, q, point, t); }

bool SegmentHitsSphere(const V& p0, const V& p1, const BRUSphereStruct& sphere) {
  V point;
  float t = 0;
  ClosestPointOnLine(p0, p1, sphere.worldCenter, point, t);
  // The sphere counts only when its centre projects between the two ends; touching the surface is
  // then a hit.
  if (t < 0 || t > 1) return false;
  const V d = point - sphere.worldCenter;
  return Dot(d, d) <= sphere.worldRadius * sphere.worldRadius;
}

// Works on the whole line through p0 and p1. On a miss, point and t still hold the closest
// approach to the centre; a segment that is too short returns before any output is written.
bool IntersectSegmentSphere(const V& p0, const V& p1, const V& centre, float r, float* t, V& point, bool* inside) {
  const float l = Len(p1 - p0);
  if (l <= 1e-6f) return false;
  // Points from p1 back towards p0, so the step below reaches the crossing on the p0 side. With p0
  // = (0, 0, 0), p1 = (10, 0, 0), centre (5, 3, 0) and r = 5, the step is sqrt(25 - 9) = 4, giving
  // point (1, 0, 0) and t = 0.1.
  const V u = (p1 - p0) / -l;
  V closest;
  float tc = 0;
  ClosestPointOnLine(p0, p1, centre, closest, tc);
  point = closest;
  if (t) *t = tc;
  if (inside) *inside = PointInSphere(p0, centre, r) || PointInSphere(p1, centre, r);
  const float dist = Len(closest - centre);
  if (r < dist) return false;
  point = closest + u * std::sqrt(r * r - dist * dist);
  if (t) *t = Len(point - p0) / l;
  return true;
}

bool IntersectSegmentTriangle(const V& p0, const V& p1, const V& a, const V& b, const V& c, V& point) {
  const V n = Unit(Cross(b - a, c - a));
  const float offset = -Dot(a, n);
  const float denominator = Dot(n, p0 - p1);
  // Rejects segments parallel to the plane, and degenerate triangles too, because their normal is
  // the zero vector.
  if (std::fabs(denominator) <= 1e-5f) return false;
  const float t = (Dot(n, p0) + offset) / denominator;
  if (t < -1e-6f || t > 1.00001f) return false;
  const V p = p0 + (p1 - p0) * t;
  // Seen from a point inside the triangle, the three edges together span a full turn; from
  // outside, the angles add up to less. The winding of a, b, c does not matter.
  const V ua = Unit(a - p), ub = Unit(b - p), uc = Unit(c - p);
  const float sum = std::acos(Clamp1(Dot(ua, ub))) + std::acos(Clamp1(Dot(ub, uc))) + std::acos(Clamp1(Dot(uc, ua)));
  if (std::fabs(sum - kTwoPi) > 0.001f) return false;
  point = p;
  return true;
}

// The corner numbering is tied to kIndices in BuildBoxTriangles; change both together.
void BoxCorners(const V& mn, const V& mx, V out[8]) {
  out[0] = {mx.x, mx.y, mx.z};
  out[1] = {mn.x, mn.y, mn.z};
  out[2] = {mn.x, mx.y, mx.z};
  out[3] = {mn.x, mx.y, mn.z};
  out[4] = {mx.x, mx.y, mn.z};
  out[5] = {mx.x, mn.y, mn.z};
  out[6] = {mx.x, mn.y, mx.z};
  out[7] = {mn.x, mn.y, mx.z};
}

void BuildBoxTriangles(const V& mn, const V& mx, V out[36]) {
  // Two triangles per face, wound so that (b - a) x (c - a) points out of the box. ScreenAreaOfBox
  // depends on this winding to tell front faces from back faces.
  static const int kIndices[36] = {0, 4, 3, 3, 2, 0, 1, 3, 4, 4, 5, 1, 0, 6, 5, 5, 4, 0,
                                   0, 2, 7, 7, 6, 0, 2, 3, 1, 1, 7, 2, 1, 5, 6, 6, 7, 1};
  V corners[8];
  BoxCorners(mn, mx, corners);
  for (int i = 0; i < 36; ++i) out[i] = corners[kIndices[i]];
}

void TriangleCentroidRadius(float& radius, V& centre, const V& a, const V& b, const V& c) {
  // The centre is the mean of the corners, so the radius reaches the farthest corner but need not
  // be the smallest possible. For (0, 0, 0), (3, 0, 0), (0, 3, 0) it is (1, 1, 0) with radius
  // sqrt(5).
  const V m = (a + b + c) * 0.33333334f;
  float best = 0;
  for (const V* p : {&a, &b, &c}) {
    const V d = *p - m;
    best = std::max(best, Dot(d, d));
  }
  centre = m;
  radius = std::sqrt(best);
}

// ---- Screen ----

void ProjectToScreen(const V& point, const D3DXMATRIX& m, V& out) {
  D3DXVECTOR4 c;
  const D3DXVECTOR4 p(point.x, point.y, point.z, 1);
  D3DXVec4Transform(&c, &p, &m);
  // A point in the eye plane projects far out, never to NaN.
  const float w = std::fabs(c.w) < 1e-12f ? (c.w < 0 ? -1e-12f : 1e-12f) : c.w;
  // Screen y grows downwards, hence 1 - y/w; a point on the view axis lands at (512, 384). The z
  // written is clip-space depth before the divide.
  out = {(c.x / w + 1) * 1024 * 0.5f, (1 - c.y / w) * 768 * 0.5f, c.z};
}

float ScreenAreaOfBox(const V& mn, const V& mx, const D3DXMATRIX& m) {
  V v[36];
  BuildBoxTriangles(mn, mx, v);
  for (V& p : v) {
    ProjectToScreen(p, m, p);
    // One common depth flattens the triangles, so each cross product has only a z part and half
    // its length is the area in screen units.
    p.z = 10000;
  }
  float area = 0;
  for (int i = 0; i < 36; i += 3) {
    V n;
    Vec3CrossNegZ(v[i + 2] - v[i], v[i + 1] - v[i], n);
    // Faces turned away give a non-positive z and are skipped; otherwise front and back would both
    // be counted.
    if (n.z > 0) area += Len(n) * 0.5f;
  }
  return area;
}

bool ScreenPointToRay(V& point, const V& cameraPosition, const V& cameraDirection, float x, float y, const V& up) {
  if (!d3dd) return false;
  D3DMATRIX p{};
  d3dd->GetTransform(D3DTS_PROJECTION, &p);
  const V d = Unit(cameraDirection), w = Unit(up);
  // In left-handed space r points left and u points down, which is why kx is negated and ky is
  // not. The screen centre (512, 384) gives sx = sy = 0, so the ray is the camera direction
  // itself.
  const V r = Unit(Cross(d, w));
  const V u = Cross(d, r);
  const float kx = p._11 != 0 ? -1.0f / p._11 : 0.0f;
  const float ky = p._22 != 0 ? 1.0f / p._22 : 0.0f;
  const float sx = kx * (2 * x / 1024 - 1), sy = ky * (2 * y / 768 - 1);
  const V ray = Unit(d + r * sx + u * sy);
  point = cameraPosition + ray * 9999999.0f;
  return true;
}

// ---- Directions, angles, bases ----

void Vec3RandomConeDirection(const V& direction, V& out, float angle) {
  const V p = Unit(direction);
  V q;
  // Looks for a coordinate axis not parallel to p, since a parallel one gives a zero cross product
  // and no usable side vector.
  for (const V& e : {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}) {
    q = Cross(p, e);
    if (q != V(0, 0, 0)) break;
  }
  q = Unit(q);
  const V s = Cross(p, q);
  // Built around +X at exactly the given angle, then spun about X by a whole number of radians
  // from 0 to 6 and carried into the basis whose first axis is p. Results lie on the cone's
  // surface, not inside it.
  const V v(std::cos(angle), std::sin(angle), 0);
  D3DXMATRIX rot;
  D3DXMatrixRotationX(&rot, -static_cast<float>(std::uniform_int_distribution<int>(0, 6)(Random())));
  D3DXMATRIX basis;
  MatrixSetAxes(basis, &p, &q, &s);
  out = Transform(Transform(v, rot), basis);
}

void Vec3RandomDirection(V& out) {
  std::uniform_real_distribution<float> turn(0.0f, kTwoPi);
  D3DXMATRIX rx, ry, rz;
  D3DXMatrixRotationX(&rx, turn(Random()));
  D3DXMatrixRotationY(&ry, turn(Random()));
  D3DXMatrixRotationZ(&rz, turn(Random()));
  const D3DXMATRIX m = rx * ry * rz;
  out = Transform(V(0, 0, 1), m);
}

void Vec3DirectionAngles(const V& v, float* yaw, float* pitch) {
  if (yaw) {
    // Yaw runs from +X towards +Z over a full turn. acos covers only half of it, so negative z is
    // mirrored: (0, 0, -1) gives three quarters of a turn. A vertical vector gives a quarter turn.
    const V h = Unit(V(v.x, 0, v.z));
    *yaw = std::acos(Clamp1(h.x));
    if (v.z < 0) *yaw = kTwoPi - *yaw;
  }
  if (pitch) *pitch = std::asin(Clamp1(Unit(v).y));
}

namespace {
// Expects d to be unit length. Fails, leaving out untouched, when up is zero or parallel to d.
bool BasisFrom(const V& d, const V& up, D3DXMATRIX& out) {
  const V w = Unit(up);
  V side = Cross(w, d);
  if (Len(side) == 0) return false;
  side = Unit(side);
  const V up2 = Unit(Cross(d, side));
  MatrixSetAxes(out, &d, &side, &up2);
  return true;
}
}  // namespace

bool MatrixGetBasisForDirVect(const V& direction, const V& up, D3DXMATRIX& out) {
  const V d = Unit(direction == V(0, 0, 0) ? V(1, 0, 0) : direction);
  if (BasisFrom(d, up, out)) return true;
  // The matrix is still filled when false is returned. For direction and up both (0, 1, 0), the
  // first alternative is parallel too, and (1, 0, 0) supplies the basis.
  for (const V& alt : {V(0, 1, 0), V(1, 0, 0), V(0, 0, 1)})
    if (BasisFrom(d, alt, out)) return false;
  ReportError("function MatrixGetBasisForDirVect(_vDir,_vUp:D3DVECTOR;_outMatrix:PD3DMATRIX):boolean;", "mhl");
  return false;
}

void QuaternionBetweenVectors(const V& a, const V& b, D3DXQUATERNION& out) {
  const float lengths = Len(a) * Len(b);
  if (lengths == 0) {  // no direction to turn from or to
    out = D3DXQUATERNION();
    return;
  }
  float cosine = Dot(b, a) / lengths;
  // Rounding may carry the ratio past 1, which acos cannot take.
  if (std::fabs(cosine) > 1) cosine = cosine > 0 ? 1.0f : -1.0f;
  V axis = Cross(a, b);
  if (Len(axis) == 0) {
    if (cosine > 0) {
      out = D3DXQUATERNION();
      return;
    }
    // Opposite vectors: half a turn about any axis across a.
    axis = Cross(a, V(1, 0, 0));
    // When a itself lies along X the first cross product is zero, so Y is tried: a = (1, 0, 0)
    // turns about (0, 0, 1).
    if (Len(axis) == 0) axis = Cross(a, V(0, 1, 0));
  }
  D3DXQuaternionRotationAxis(&out, &axis, std::acos(cosine));
  D3DXQuaternionNormalize(&out, &out);
}

void QuaternionRotateVector(const D3DXQUATERNION& q, const V& v, V& out) {
  const D3DXQUATERNION p(v.x, v.y, v.z, 0);
  D3DXQUATERNION inv, t, r;
  D3DXQuaternionInverse(&inv, &q);
  // The D3DX product takes its operands in reverse: this is q p q^-1.
  D3DXQuaternionMultiply(&t, &inv, &p);
  D3DXQuaternionMultiply(&r, &t, &q);
  out = {r.x, r.y, r.z};
}

// The result is normalised, not the plain projection: (3, 5, 0) onto the XZ plane gives (1, 0, 0).
// If a and b are parallel there is no plane and v is returned unscaled; a v perpendicular to the
// plane gives zero.
void Vec3ProjectOntoPlane(const V& v, const V& a, const V& b, V& out) {
  V n = Cross(a, b);
  if (Dot(n, n) == 0) {
    out = v;
    return;
  }
  if (Dot(v, n) < 0) n = -n;
  n = Unit(n);
  out = Unit(v - n * Dot(v, n));
}

// Null axes fall back to the world axes. A near-zero v or a zero axis is reported, and both angles
// stay unwritten.
void CalcSphericAngles(const V& v0, float* azimuth, float* polar, const V* axisI, const V* axisJ, const V* axisK) {
  if (Len(v0) <= 1e-4f) {
    ReportError("CalcSphericAngles : v = 0", "mhl");
    return;
  }
  V axes[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
  const V* given[3] = {axisI, axisJ, axisK};
  const char* names[3] = {"CalcSphericAngles : vI = 0", "CalcSphericAngles : vJ = 0", "CalcSphericAngles : vK = 0"};
  for (int i = 0; i < 3; ++i) {
    if (!given[i]) continue;
    if (Len(*given[i]) == 0) {
      ReportError(names[i], "mhl");
      return;
    }
    axes[i] = *given[i];
  }
  const V v = Unit(v0), I = Unit(axes[0]), J = Unit(axes[1]), K = Unit(axes[2]);
  if (azimuth) {
    V h;
    Vec3ProjectOntoPlane(v, I, J, h);
    const float c = Clamp1(Dot(I, h));
    *azimuth = std::acos(c);
    if (Dot(K, Cross(I, h)) < 0) *azimuth = kTwoPi - *azimuth;
  }
  if (polar) *polar = std::acos(Clamp1(Dot(v, K)));
}

// ---- Groups of render units ----

void CalcBRUGroupCenter(V& out, const std::vector<TBaseRenderUnit*>& units) {
  // An empty list is reported and leaves out unchanged, which also avoids dividing by zero below.
  if (units.empty()) {
    ReportError("CalcBRUGroupCenter: _BRUList.Count = 0", "mhl");
    return;
  }
  V sum(0, 0, 0);
  for (TBaseRenderUnit* u : units) {
    V p;
    u->GetPosition(p);
    sum += p;
  }
  out = sum / static_cast<float>(units.size());
}

// Returns an index into units, or -1 for an empty list, when largest is not written. On equal
// distances the lower index wins: 5, 2, 2, 9 returns 1 and sets largest to 9.
int CalcNearestBRU(const V& point, const std::vector<TBaseRenderUnit*>& units, float* largest) {
  if (units.empty()) {
    ReportError("CalcNearestBRU: _BRUList.Count = 0", "mhl");
    return -1;
  }
  int nearest = 0;
  float best = 0, most = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    V p;
    units[i]->GetPosition(p);
    const float d = Len(p - point);
    if (i == 0 || d < best) {
      best = d;
      nearest = static_cast<int>(i);
    }
    most = std::max(most, d);
  }
  if (largest) *largest = most;
  return nearest;
}
