#pragma once

#include <cmath>

namespace DSP {

// One-line function objects for element-wise transforms (std::transform and
// the like) in set-up and design code. Those named ...Ref, and the double
// ones without a suffix, take their argument through a pointer; the others
// take it by value.

struct SinOfDouble {
  double operator()(const double* p) const { return std::sin(*p); }
};

struct DoubleToFloat {
  float operator()(const double* p) const { return static_cast<float>(*p); }
};

struct CosOfFloat {
  float operator()(float x) const { return static_cast<float>(std::cos(double{x})); }
};

struct LnOfFloat {
  float operator()(float x) const { return static_cast<float>(std::log(double{x})); }
};

struct CosOfFloatRef {
  float operator()(const float* p) const { return static_cast<float>(std::cos(double{*p})); }
};

struct SqrtOfDoubleRef {
  double operator()(const double* p) const { return std::sqrt(*p); }
};

// Logarithms with a floor: values within 1e-36 of zero give -1e35 in place of
// -infinity.
inline constexpr float kLogFloorInput = 1e-36f;
inline constexpr float kLogFloorOutput = -1e35f;

struct LnFlooredRef {
  float operator()(const float* p) const {
    if (std::fabs(*p) < kLogFloorInput) return kLogFloorOutput;
    return static_cast<float>(std::log(double{*p}));
  }
};

struct Log2FlooredRef {
  float operator()(const float* p) const {
    constexpr float kLog2OfE = 1.442695f;
    if (std::fabs(*p) < kLogFloorInput) return kLogFloorOutput;
    return static_cast<float>(std::log(double{*p}) * kLog2OfE);
  }
};

struct SquareOfDouble {
  double operator()(double x) const { return x * x; }
};

struct SquareOfFloat {
  float operator()(float x) const { return x * x; }
};

struct ExpOfDoubleRef {
  double operator()(const double* p) const { return std::exp(*p); }
};

// Nearest integer, ties to even (the default floating-point rounding mode).
struct RoundToNearestInt {
  int operator()(double x) const { return static_cast<int>(std::nearbyint(x)); }
};

// x + 0.5 truncated toward zero: halves round up for non-negative x, and
// negative values move toward zero (-0.75 gives 0), unlike std::lround.
struct RoundHalfUp {
  int operator()(float x) const {
    return static_cast<int>(double{x} + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  }
};

struct Atan2OfFloats {
  float operator()(const float* y, const float* x) const {
    return static_cast<float>(std::atan2(double{*y}, double{*x}));
  }
};

struct AbsOfDoubleRef {
  double operator()(const double* p) const { return std::fabs(*p); }
};

struct TanOfDoubleRef {
  double operator()(const double* p) const { return std::tan(*p); }
};

struct AtanOfDoubleRef {
  double operator()(const double* p) const { return std::atan(*p); }
};

}  // namespace DSP
