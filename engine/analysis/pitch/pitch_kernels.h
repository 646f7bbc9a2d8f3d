#pragma once

#include <array>
#include <cstddef>

// Vector kernels of the pitch detector, each running on the best instruction
// set of the processor. Packed spectra are interleaved (real, imaginary)
// float pairs; power spectra hold one float per bin. Counts are in bins and
// every count, including 0, is allowed. Every kernel gives the same result
// for every count and address.
namespace vmOskel_v1_2::kernels {

// The power of each of `bins` complex values of a packed spectrum: re^2 + im^2,
// formed in double precision and rounded once to float (exactly the scalar
// formula).
void PowerSpectrum(std::size_t bins, const float* pairs, float* powers);

// Tables that raise any non-negative float to one fixed power a between 0 and
// 1 in double precision, within 7e-16 of it relatively. A float x = m 2^k,
// m in [1, 2), is split into its binary exponent k, the segment of m that its
// top seven fraction bits name, and m's ratio 1 + t to that segment's centre c
// (|t| < 1/256); then x^a = 2^(a k) c^a (1 + t)^a, where 2^(a k) is the product
// of three powers read by the three octal digits of k - kLowestOctave, c^a is
// read from a table, and (1 + t)^a is summed as a binomial series. The tables
// of eight entries fit a vector register on the widest instruction sets;
// vectors narrower than eight doubles read the same products, formed in
// advance in the same order, from one table.
struct FloatPowerTable {
  static constexpr int kSegmentBits = 7;
  static constexpr int kSegments = 1 << kSegmentBits;
  static constexpr int kLowestOctave = -149;  // binary exponent of the smallest float
  static constexpr int kDigitBits = 3;        // the octave digits are octal
  static constexpr int kDigitValues = 1 << kDigitBits;
  static constexpr int kOctaves = 128 - kLowestOctave;  // those of the finite floats
  static_assert(((kOctaves - 1) >> (2 * kDigitBits)) < kDigitValues, "three digits name an octave");
  static constexpr int kSeriesTerms = 6;  // |t| < 0.004, so the seventh is below 2e-18

  // Builds the tables for 0 < exponent <= 1 (in long double, each entry then
  // rounded once; the octave products then in double from those entries).
  explicit FloatPowerTable(double exponent);

  std::array<double, kSegments> segmentPower{};  // centre^exponent of each segment of [1, 2)
  // 2^(exponent (64 d + kLowestOctave)), 2^(exponent 8 d) and 2^(exponent d)
  // for the octave's digits d, highest first.
  std::array<double, kDigitValues> highOctavePower{};
  std::array<double, kDigitValues> middleOctavePower{};
  std::array<double, kDigitValues> lowOctavePower{};
  // For each octave, (high power x middle power) x low power of its digits,
  // just as the register lookups multiply them.
  std::array<double, kOctaves> octavePower{};
  std::array<double, kSeriesTerms> series{};  // binomial coefficients of (1 + t)^exponent, t^1 on
};

// Whitens `bins` bins of a power spectrum against an envelope into a packed
// spectrum: each power p becomes the real part p / (e^a + floor), formed in
// double precision and rounded once to float, with imaginary part 0. e is the
// envelope where it is positive and 0 where not (NaN too). a is the table's
// exponent, and e^a comes from the table, so each bin is the float nearest
// the exact quotient or, rarely, the next one. e = 0 gives 0 and e = +inf
// gives +inf, as pow does.
void WhitenBins(std::size_t bins, const float* powers, const float* envelope,
                const FloatPowerTable& envelopePower, double floor, float* whitenedPairs);

// Multiplies the real part of each of `bins` complex values by gains[b] in
// single precision; imaginary parts stay as they are.
void ScaleRealParts(std::size_t bins, float* pairs, const float* gains);

// The largest magnitude of `count` samples, and whether all are finite (when
// one is not, the peak means nothing).
struct SamplePeak {
  float peak = 0.0f;
  bool finite = true;
};
SamplePeak MeasurePeak(std::size_t count, const float* samples);

}  // namespace vmOskel_v1_2::kernels
