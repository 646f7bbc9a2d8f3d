#pragma once

#include <cstddef>

// Vector kernels of the pitch detector, each running on the best instruction
// set of the processor. Packed spectra are interleaved (real, imaginary)
// float pairs, counted in bins; every count, including 0, is allowed. Every
// kernel gives the same result for every count and address.
namespace vmOskel_v1_2::kernels {

// Replaces each of `bins` complex values by its power: the real part becomes
// re^2 + im^2, formed in double precision and rounded once to float (exactly
// the scalar formula), the imaginary part 0.
void PowerSpectrum(std::size_t bins, float* pairs);

// Whitens `bins` bins of a packed power spectrum against an envelope: the
// real part p becomes p / (max(e, 0)^exponent + floor), e the envelope's real
// part (its imaginary parts are not read), formed in double precision and
// rounded once to float; the imaginary part becomes 0. The power is taken as
// exp(exponent * log e) in double precision, within 1e-13 of it relatively,
// so each bin is the float nearest the exact quotient or, rarely, the next one.
// e = 0 gives 0 and e = +inf gives +inf for a positive exponent, as pow does.
void WhitenBins(std::size_t bins, float* powerPairs, const float* envelopePairs, double exponent,
                double floor);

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
