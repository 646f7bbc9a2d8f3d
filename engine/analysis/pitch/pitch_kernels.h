#pragma once

#include <cstddef>

#include "foundation/kit/float_series.h"

// Vector kernels of the pitch detector, each running on the best instruction
// set of the processor. The time-domain formant stage forms its power spectra
// and whitens its pitch estimate's spectrum here too. Packed spectra are
// interleaved (real, imaginary) float pairs; power spectra hold one float per
// bin. Counts are in bins and every count, including 0, is allowed. Every
// kernel gives the same result for every count and address.
namespace vmOskel_v1_2::kernels {

// The power of each of `bins` complex values of a packed spectrum: re^2 + im^2,
// each square and the sum rounded to float.
void PowerSpectrum(std::size_t bins, const float* pairs, float* powers);

// Raises normal floats to one fixed power a between 0 and 1 in single
// precision. A float x = m 2^k, m about [sqrt(1/2), sqrt(2)) (the kit's
// octave split gives the exact range), has
// x^a = 2^(a k + a log2 m). a log2 m comes from the series of
// (2a / ln 2) atanh((m - 1) / (m + 1)). a k is carried as the sum of two
// floats, so that its rounding does not grow with k: a's high part has so few
// bits that its product with any k is exact. The sum's nearest integer n
// leaves a fraction r in [-1/2, 1/2]; 2^r comes from its Taylor series, and
// 2^n is exact.
struct FloatPower {
  // a's high part is a multiple of 2^-15, of at most 16 bits, and |k| <= 128.
  static constexpr int kExponentHighBits = 15;

  // For 0 < exponent <= 1.
  explicit FloatPower(double exponent);

  float exponentHigh = 0.0f;   // a to the nearest multiple of 2^-kExponentHighBits
  float exponentLow = 0.0f;    // a - exponentHigh, rounded
  IPP::Log2Series scaledLog2;  // of scale a
  IPP::Exp2Series exp2Series;
};

// How WhitenBins reads an envelope's negative values (the ripple of its
// smoothing): as 0, or by their magnitude.
enum class NegativeEnvelope { kCountsAsZero, kCountsByMagnitude };

// Whitens `bins` bins of a power spectrum against an envelope into a packed
// spectrum: each power p becomes the real part p / (e^a + floor), with
// imaginary part 0, in single precision. a is the power's exponent. e is read
// from the envelope's value, or from its magnitude when `negatives` asks for
// that: it is the value read where that is positive and normal or +inf, and
// 0 elsewhere (NaN too). Subnormal values count as 0, as a processor that
// treats denormals as zero reads them. e = 0 gives p / floor and e = +inf
// gives 0, as pow does. Where the quotient is a normal float and e^a + floor
// is finite, it is within 8 2^-24 (4.8e-7) of the exact one relatively: the
// worst case of every rounding, each at the largest size its operands reach.
// Over every normal envelope at a = 0.95, e^a stayed within 3.9 2^-24 and,
// without a floor, the quotient within 4.2 2^-24.
void WhitenBins(std::size_t bins, const float* powers, const float* envelope,
                const FloatPower& envelopePower, float floor, NegativeEnvelope negatives,
                float* whitenedPairs);

// dst[k] = src[2k] for k < count: every other float from the first, so src
// holds 2 count - 1 floats (none is read past the last it takes).
void TakeEveryOther(std::size_t count, const float* src, float* dst);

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
