/*
 * Finds where a segment first meets a triangle list. NearestHit feeds each index triple to
 * SegmentHitsTriangle, which tests the plane, then the range of t, then the three edges. The
 * detector only reads the caller's arrays, which must outlive it.
 */
#include "scene/RE_ColliseTriangles.h"

namespace {

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 c;
  D3DXVec3Cross(&c, &a, &b);
  return c;
}

}  // namespace

bool ColliseDetectorTriangles::SegmentHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& d, const D3DXVECTOR3& q0,
                                                   const D3DXVECTOR3& q1, const D3DXVECTOR3& q2, D3DXVECTOR3& normal,
                                                   D3DXVECTOR3& point) const {
  const D3DXVECTOR3 e[3] = {q1 - q0, q2 - q1, q0 - q2};
  // Equals (q1 - q0) x (q2 - q0). Corners (0,0,0), (1,0,0), (0,1,0) give normal (0,0,1), so only
  // motion with negative z can hit.
  D3DXVECTOR3 n = Cross(e[2], e[0]);
  const float len = D3DXVec3Length(&n);
  if (len < 1e-5f) return false;  // degenerate
  n /= len;
  normal = n;
  const float nd = D3DXVec3Dot(&n, &d);
  // A back face (the motion runs along the normal) or a segment parallel to the face.
  if (nd >= 0) return false;
  // With that triangle, a = (0,0,2) and d = (0,0,-1): nd is -1 and t is 2.
  const float t = -(D3DXVec3Dot(&n, &a) - D3DXVec3Dot(&n, &q0)) / nd;
  if (t < tMin_ || t > tMax_) return false;
  const D3DXVECTOR3 p = a + d * t;
  const D3DXVECTOR3* q[3] = {&q0, &q1, &q2};
  for (int k = 0; k < 3; ++k) {
    D3DXVECTOR3 h = Cross(e[k], n);
    D3DXVec3Normalize(&h, &h);
    float c = -D3DXVec3Dot(&h, q[k]);
    // Orient the edge plane so that the opposite corner is inside.
    if (D3DXVec3Dot(&h, q[(k + 2) % 3]) + c > 0) {
      h = -h;
      c = -c;
    }
    if (D3DXVec3Dot(&h, &p) + c > 0) return false;
  }
  point = p;
  return true;
}

bool ColliseDetectorTriangles::NearestHit(const D3DXVECTOR3& a, const D3DXVECTOR3& d, D3DXVECTOR3& normal,
                                          D3DXVECTOR3& point) const {
  float best = 1e10f;
  bool any = false;
  D3DXVECTOR3 n, p;
  // Whole triangles only.
  for (int32_t i = 0; i + 2 < indexCount_; i += 3) {
    const D3DXVECTOR3& q0 = positions_[indices_[i]];
    if (!SegmentHitsTriangle(a, d, q0, positions_[indices_[i + 1]], positions_[indices_[i + 2]], n, p)) continue;
    const D3DXVECTOR3 ap = p - a;
    const float dist = D3DXVec3Length(&ap);
    // The strict comparison keeps the earlier triangle when two are equally far.
    if (dist < best) {
      best = dist;
      normal = n;
      point = p;
      any = true;
    }
  }
  return any;
}
