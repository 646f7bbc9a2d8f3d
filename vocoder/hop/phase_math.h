// Phase arithmetic of the vocoder hop. Phases are radians in single
// precision; wrapping removes the nearest multiple of the single-precision
// 2 pi, so that a phase advanced hop after hop keeps its full precision.
#pragma once

#include <cmath>

namespace vmOskel_v1_2 {

inline constexpr float kTwoPi = 6.28318548f;  // 2 pi rounded to float: 0x40C90FDB
inline constexpr float kInvTwoPi = static_cast<float>(1.0 / static_cast<double>(kTwoPi));
inline constexpr float kPi = 3.14159274f;

// Nearest integer, ties to even, in the default rounding mode. Adding 2^23
// to a magnitude below it leaves no fraction bits, so the addition itself
// rounds; from 2^23 up every float is whole already. The sign is put back so
// that -0.3 gives -0, as the library's nearbyint does, without its call.
inline float NearestEven(float x) {
  constexpr float kNoFraction = 8388608.0f;  // 2^23
  const float magnitude = std::fabs(x);
  if (!(magnitude < kNoFraction)) return x;  // whole, infinite or NaN
  return std::copysign((magnitude + kNoFraction) - kNoFraction, x);
}

// x minus the nearest whole number of turns: a value in [-pi, pi] up to
// rounding. Exactly half a turn wraps by ties to even, so pi and -pi stay.
// The product of two floats is exact in double, so the float product below
// is that product rounded once, as the double one cast back would be.
inline float WrapPhase(float x) {
  const float turns = NearestEven(x * kInvTwoPi);
  return static_cast<float>(static_cast<double>(x) - static_cast<double>(turns) * kTwoPi);
}

}  // namespace vmOskel_v1_2
