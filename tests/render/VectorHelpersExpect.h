// Comparisons of vectors and matrices within a tolerance.
#pragma once
#include <gtest/gtest.h>

#include "platform/d3dx9math.h"

// An absolute tolerance, not a relative one; ExpectMatrix lets a caller widen it.
constexpr float kEps = 1e-5f;

inline void ExpectVec(const D3DVECTOR& v, float x, float y, float z, const char* what = "") {
  EXPECT_NEAR(v.x, x, kEps) << what;
  EXPECT_NEAR(v.y, y, kEps) << what;
  EXPECT_NEAR(v.z, z, kEps) << what;
}

// Failures print the one-based element name: r = 0, c = 1 gives _12.
inline void ExpectMatrix(const D3DMATRIX& a, const D3DMATRIX& b, float eps = kEps) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "_" << r + 1 << c + 1;
}
