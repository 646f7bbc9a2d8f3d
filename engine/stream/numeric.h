// Scalar arithmetic shared by both processing modes: rounding, semitone
// conversion, ramps and ring-position arithmetic.
//
// Rounding in the engine is half away from zero (2.5 -> 3, -2.5 -> -3) unless
// a caller says it truncates.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>

namespace vmOskel_v1_2 {

// Half away from zero. The sum is formed in double, so no float rounding of
// x + 0.5 can push a value just below a half over it.
inline int RoundToInt(float x) {
  const double shifted = x >= 0.0f ? static_cast<double>(x) + 0.5 : static_cast<double>(x) - 0.5;
  return static_cast<int>(shifted);
}

inline int RoundDoubleToInt(double x) {
  return static_cast<int>(x >= 0.0 ? x + 0.5 : x - 0.5);
}

inline std::int64_t RoundToInt64(double x) {
  return static_cast<std::int64_t>(x >= 0.0 ? x + 0.5 : x - 0.5);
}

inline double SemitonesToRatio(double semitones) {
  return std::pow(2.0, semitones / 12.0);
}

inline double RatioToSemitones(double ratio) {
  return 12.0 * std::log(ratio) / std::log(2.0);
}

// Maps any position, however far below zero, into [0, modulus).
inline std::int64_t NonNegativeModulo(std::int64_t position, int modulus) {
  assert(modulus > 0);
  const std::int64_t remainder = position % modulus;
  return remainder < 0 ? remainder + modulus : remainder;
}

// 0 at or below lo, 1 at or above hi, linear between.
inline float Ramp(float x, float lo, float hi) {
  if (x <= lo) return 0.0f;
  if (x >= hi) return 1.0f;
  return (x - lo) / (hi - lo);
}

// The index range of a ring that may loop back to loopStart rather than 0.
struct RingRange {
  int first = 0;  // Not used by the wrap; kept for the record's layout.
  unsigned loopStart = 0;
  unsigned end = 0;
};

// Folds a position at or beyond the range end back into the looping part.
// Positions below the end, negative ones included, come back unchanged:
// callers that step backwards wrap those themselves.
inline std::int64_t WrapRingPosition(const RingRange& range, std::int64_t position) {
  if (position < static_cast<std::int64_t>(range.end)) return position;
  assert(range.end > range.loopStart);
  const std::uint64_t beyond = static_cast<std::uint64_t>(position) - range.end;
  return static_cast<std::int64_t>(beyond % (range.end - range.loopStart) + range.loopStart);
}

}  // namespace vmOskel_v1_2
