#pragma once

#include <cstddef>

// The two vector passes of the type-I cosine transform around its real FFT,
// each running on the best instruction set of the processor. length is the
// transform length M, a power of two of at least 2; x and y hold M + 1 floats.
namespace IPP::detail {

// Folds x about its middle into the M-point sequence whose real FFT carries
// the transform: y[0] = (x[0] + x[M]) / 2, y[M/2] = x[M/2], and for
// j = 1 .. M/2 - 1, with h = (x[j] + x[M-j]) / 2 and d = x[j] - x[M-j],
// y[j] = h - s[j] d and y[M-j] = h + s[j] d. Returns the first odd output,
// (x[0] - x[M]) / 2 + the sum of c[j] d. s and c hold sin(pi j / M) and
// cos(pi j / M). y may be x.
float FoldForCosineTransform(std::size_t length, const float* x, float* y, const float* sines,
                             const float* cosines);

// Reads the transform off the packed spectrum of the folded sequence
// (M + 2 floats), given the first odd output that the fold returned:
// y[2b] = Re X[b], y[2b + 1] = firstOdd - the sum of Im X[i] over i <= b,
// for b < M/2, and y[M] = Re X[M/2]. y may be spectrum.
void UnfoldCosineTransform(std::size_t length, const float* spectrum, float firstOdd, float* y);

}  // namespace IPP::detail
