// Clamping of the values a host passes in. A NaN tells nothing about what the
// host meant, so it is refused rather than clamped.
#pragma once

#include <cmath>

namespace vmOskel_v1_2 {

// Brings value into [lo, hi], lower bound first; returns false for NaN.
template <typename T>
bool ClampToRange(T& value, T lo, T hi) {
  if (std::isnan(value)) return false;
  if (value < lo) {
    value = lo;
  } else if (value > hi) {
    value = hi;
  }
  return true;
}

}  // namespace vmOskel_v1_2
