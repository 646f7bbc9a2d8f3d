#pragma once

#include <cmath>

namespace vmOskel_v1_2 {

// Natural logarithm that stays finite near zero: arguments within 1e-36 of 0
// give -1e35 in place of minus infinity.
inline double SafeLog(double x) {
  constexpr double kTiny = 1e-36;
  if (x > -kTiny && x < kTiny) return -1e35;
  return std::log(x);
}

// A frequency in Hz on the mel scale.
inline float HzToMel(double hz) {
  return static_cast<float>(1127.01048 * SafeLog(1.0 + hz / 700.0));
}

// One pitch estimate: its fundamental in Hz, the same on the mel scale, and
// how much to trust it, from 0 (no periodicity) to 1.
struct PitchCandidate {
  float frequencyHz = 0.0f;
  float mel = 0.0f;
  float strength = 0.0f;
};

// A candidate at frequencyHz, its mel value taken from the unrounded frequency.
inline PitchCandidate MakePitchCandidate(double frequencyHz, float strength) {
  return {static_cast<float>(frequencyHz), HzToMel(frequencyHz), strength};
}

}  // namespace vmOskel_v1_2
