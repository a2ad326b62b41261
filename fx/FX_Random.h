// The random draws of the effects that throw particles (bursts, smoke).
#pragma once
#include <random>

#include "core/GameChance.h"
#include "render/RE_GeometryHelpers.h"

namespace fxrandom {

inline std::minstd_rand& Engine() {
  static GameGenerator<std::minstd_rand> rng(1618);
  return rng();
}
// Uniform in [0, 1).
inline float Unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(Engine()); }
// lo + r × (hi − lo) with r uniform in [0, 1).
inline float Between(float lo, float hi) { return lo + Unit() * (hi - lo); }
// A direction of length 1 (the geometry helpers' random direction).
inline D3DXVECTOR3 Direction() {
  D3DXVECTOR3 d;
  Vec3RandomDirection(d);
  return d;
}
}  // namespace fxrandom
