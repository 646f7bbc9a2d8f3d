// The phase arithmetic of the vocoder hop as its formulas read, for tests
// that hold the fast paths to them bit for bit.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "tests/support/every_target.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {

// The scaled value in double rounded to float, the nearest turn from the C
// library, the subtraction in double.
inline float PlainWrap(float x) {
  const float turns = std::nearbyint(static_cast<float>(static_cast<double>(x) * kInvTwoPi));
  return static_cast<float>(static_cast<double>(x) - static_cast<double>(turns) * kTwoPi);
}

inline float PlainRamp(float x, float lo, float hi) {
  if (x <= lo) return 0.0f;
  if (x >= hi) return 1.0f;
  return (x - lo) / (hi - lo);
}

// Equal bits, or both NaN.
inline bool SameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

}  // namespace vmOskel_v1_2
