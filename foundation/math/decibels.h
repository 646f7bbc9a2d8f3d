#pragma once

#include <cmath>

namespace DSP {

// Level below which an amplitude counts as silence, and the level in dB that
// silence is given.
inline constexpr double kSilentAmplitude = 1e-20;
inline constexpr float kSilenceDb = -400.0f;

// Amplitude to decibels, 20 log10(x), as float steps: ln(x) rounded to float,
// times 20 / ln 10 rounded to float. Zero, negative and tiny values give -400.
inline float AmpToDb(float x) {
  constexpr float kDbPerNeper = 8.68588924407959f;
  if (double{x} < kSilentAmplitude) return kSilenceDb;
  return static_cast<float>(std::log(double{x})) * kDbPerNeper;
}

// Decibels to amplitude, 10^(dB / 20): the exponent ln(10) / 20 x dB is
// rounded to float before its exponential. No floor.
inline float DbToAmp(float dB) {
  constexpr double kNepersPerDb = 0.115129254758358;
  const float exponent = static_cast<float>(dB * kNepersPerDb);
  return static_cast<float>(std::exp(double{exponent}));
}

// Decibels to gain in the argument's precision, with levels below -400 dB
// taken as silence.
inline float DbToGain(const float& dB) {
  if (dB < kSilenceDb) return 0.0f;
  return std::exp(dB * 0.115129254758358f);
}

inline double DbToGain(const double& dB) {
  if (dB < double{kSilenceDb}) return 0.0;
  return std::exp(dB * 0.11512925464970228);
}

}  // namespace DSP
