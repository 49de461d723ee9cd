// Near-equality checks for the D3DX value types, and the values the tests
// compare with, for tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "d3dx8math.h"

namespace math_expect {

// Absolute tolerance per component, used when a caller gives none.
inline constexpr float kTolerance = 1e-5f;

// Compares the first n floats pairwise; at the first one off by more than the tolerance it stops
// and reports that index, then both whole tuples.
inline ::testing::AssertionResult Near(const float* a, const float* b, int n, float tolerance) {
  for (int i = 0; i < n; ++i) {
    // Written as a negated <=, so a NaN on either side fails instead of passing.
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
      auto failure = ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i] << " (";
      for (int j = 0; j < n; ++j) failure << (j ? ", " : "") << a[j];
      failure << ") vs (";
      for (int j = 0; j < n; ++j) failure << (j ? ", " : "") << b[j];
      return failure << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Each overload below passes its values through the D3DX float-pointer conversion, with the
// component count of the type.
inline ::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t = kTolerance) {
  return Near(a, b, 3, t);
}
inline ::testing::AssertionResult Near(const D3DXVECTOR4& a, const D3DXVECTOR4& b, float t = kTolerance) {
  return Near(a, b, 4, t);
}
inline ::testing::AssertionResult Near(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float t = kTolerance) {
  return Near(a, b, 4, t);
}
inline ::testing::AssertionResult Near(const D3DXPLANE& a, const D3DXPLANE& b, float t = kTolerance) {
  return Near(a, b, 4, t);
}
// All 16 entries, row by row.
inline ::testing::AssertionResult Near(const D3DXMATRIX& a, const D3DXMATRIX& b, float t = kTolerance) {
  return Near(a, b, 16, t);
}

// Returns a translation; the offset lands in _41, _42 and _43.
inline D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

}  // namespace math_expect
