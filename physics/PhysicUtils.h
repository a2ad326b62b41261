// Value forms of the vector helpers that the physics steps use in their
// formulas: results are returned instead of written to an out argument.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3dx9math.h"
#include "render/RE_GeometryHelpers.h"

// The unit vector of v; the zero vector for a zero v.
inline D3DXVECTOR3 PhUnit(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  Vec3NormalizeTo(v, out);
  return out;
}
inline D3DXVECTOR3 PhCross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  D3DXVec3Cross(&out, &a, &b);
  return out;
}
// v turned about the axis by the angle as the physics turns vectors
// (Vec3RotateAroundAxis: minus the angle, right-hand rule).
inline D3DXVECTOR3 PhTurned(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle) {
  D3DXVECTOR3 out;
  Vec3RotateAroundAxis(v, axis, angle, out);
  return out;
}

// Asks the processor to bring every cache line of the object in ahead of its
// use; nothing for null.
template <class T>
inline void PhPrefetch(const T* p) {
  if (!p) return;
  const auto begin = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
  const auto end = reinterpret_cast<uintptr_t>(p) + sizeof(T);
  for (uintptr_t a = begin; a < end; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
}
