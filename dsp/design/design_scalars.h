#pragma once

#include <bit>
#include <cmath>

namespace DSP {

// Small scalar helpers of the design code, in single precision over the
// standard double routines.

inline float SinFloat(float x) {
  return static_cast<float>(std::sin(static_cast<double>(x)));
}

inline float Atan2Float(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

inline float SinOfFloatRef(const float* x) {
  return SinFloat(*x);
}

inline float FloatOfIntRef(const int* x) {
  return static_cast<float>(*x);
}

// Smallest k with 2^k >= n; 0 for n <= 1.
constexpr unsigned CeilLog2(unsigned n) {
  return n <= 1 ? 0u : static_cast<unsigned>(std::bit_width(n - 1));
}

}  // namespace DSP
