#pragma once

#include <cstddef>

// The two vector passes of the type-I cosine transform around its real FFT,
// each running on the best instruction set of the processor. length is the
// transform length M, a power of two of at least 2; x and y hold M + 1 floats.
// Both work in float: each output rounds once per step of its formula (a
// product and the sum it feeds may round once together), and the sums run in
// whatever order the instruction set takes.
namespace IPP::detail {

// Folds x about its middle into the M-point sequence whose real FFT carries
// the transform: y[0] = (x[0] + x[M]) / 2, y[M/2] = x[M/2], and for
// j = 1 .. M/2 - 1, with h = (x[j] + x[M-j]) / 2 and d = x[j] - x[M-j],
// y[j] = h - s[j] d and y[M-j] = h + s[j] d. Returns the first odd output,
// (x[0] - x[M]) / 2 + the sum of c[j] d over the same j. s and c hold
// sin(pi j / M) and cos(pi j / M); only j = 1 .. M/2 - 1 is read. Writes
// y[0] .. y[M - 1] and nothing else. y may be x, but may not overlap it
// otherwise.
float FoldForCosineTransform(std::size_t length, const float* x, float* y, const float* sines,
                             const float* cosines);

// Reads the transform off the packed spectrum of the folded sequence, given
// the first odd output that the fold returned. spectrum holds Re X[i] and
// Im X[i] at 2i and 2i + 1 for i = 0 .. M/2 (M + 2 floats, the last of which,
// Im X[M/2], is not read). For b < M/2, y[2b] = Re X[b] and
// y[2b + 1] = firstOdd - (Im X[0] + ... + Im X[b]), Im X[0] included although
// a real sequence makes it 0; y[M] = Re X[M/2]. The even outputs are copies.
// Writes y[0] .. y[M]. y may be spectrum, but may not overlap it otherwise.
void UnfoldCosineTransform(std::size_t length, const float* spectrum, float firstOdd, float* y);

}  // namespace IPP::detail
