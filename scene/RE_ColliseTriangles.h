// The segment-against-triangles test of collision detection: the segment
// A + t D for t in [t min, t max] against a triangle list; faces whose
// normal points along the motion (back faces) are skipped.
#pragma once
#include <cstdint>

#include "platform/d3dx9math.h"

class ColliseDetectorTriangles {
 public:
  ColliseDetectorTriangles(const D3DXVECTOR3* positions, const uint32_t* indices, int32_t indexCount, float tMin,
                           float tMax)
      : positions_(positions), indices_(indices), indexCount_(indexCount), tMin_(tMin), tMax_(tMax) {}
  // The hit nearest A over all whole triangles; false when none is hit.
  bool NearestHit(const D3DXVECTOR3& a, const D3DXVECTOR3& d, D3DXVECTOR3& normal, D3DXVECTOR3& point) const;
  // One triangle; the face normal is written even when the test fails (a
  // degenerate triangle leaves it as it was).
  bool SegmentHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& d, const D3DXVECTOR3& q0, const D3DXVECTOR3& q1,
                           const D3DXVECTOR3& q2, D3DXVECTOR3& normal, D3DXVECTOR3& point) const;

 private:
  const D3DXVECTOR3* positions_;
  const uint32_t* indices_;
  int32_t indexCount_;
  float tMin_, tMax_;
};
