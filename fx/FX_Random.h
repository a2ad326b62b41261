// The random draws of the effects that throw particles (bursts, smoke).
#pragma once
#include <random>

#include "platform/d3dx9math.h"

namespace fxrandom {

inline std::minstd_rand& Engine() {
  static std::minstd_rand rng(1618);
  return rng;
}
// Uniform in [0, 1).
inline float Unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(Engine()); }
// lo + r × (hi − lo) with r uniform in [0, 1).
inline float Between(float lo, float hi) { return lo + Unit() * (hi - lo); }
// A direction of length 1, evenly spread over the sphere.
inline D3DXVECTOR3 Direction() {
  const float z = Between(-1.0f, 1.0f), a = Between(0.0f, 6.2831853f);
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return {r * std::cos(a), r * std::sin(a), z};
}

}  // namespace fxrandom
