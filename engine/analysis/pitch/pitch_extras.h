// Small scalar helpers offered beside the pitch detector. The detector does
// not call them; they are kept out of its way here.
#pragma once

#include <cmath>

namespace vmOskel_v1_2 {

inline float AbsOf(const float* x) {
  return std::fabs(*x);
}

// *x to the power *y, in single precision.
inline float PowOf(const float* x, const float* y) {
  return std::pow(*x, *y);
}

inline double CosOf(const double* x) {
  return std::cos(*x);
}

// The largest of three; of equal maxima the later argument wins.
inline const float* MaxOfThree(const float* a, const float* b, const float* c) {
  const float* best = *b >= *a ? b : a;
  return *c >= *best ? c : best;
}

// *x limited to [*lo, *hi].
inline unsigned ClampUnsigned(const unsigned* x, const unsigned* lo, const unsigned* hi) {
  if (*x < *lo) return *lo;
  return *x <= *hi ? *x : *hi;
}

}  // namespace vmOskel_v1_2
