#pragma once

#include <cstddef>

// Per-sample and per-bin arithmetic of the onset analysis, the vector kernels
// run on the best instruction set of the processor. Each kernel gives,
// element by element, exactly what its plain formula gives; only the kernels
// that return a sum add the elements in another order (in double precision).
namespace vmOskel_v1_2::onset_kernels {

// Input beyond this magnitude, and input that is not finite, counts as silence.
inline constexpr float kLargestInput = 4294967296.0f;  // 2^32

// dst[i] = clean(first[i]) + clean(second[i]), or clean(first[i]) when second
// is null, where clean(x) is x when |x| <= kLargestInput and 0 otherwise.
void MixClean(std::size_t count, const float* first, const float* second, float* dst);

// power[i] = re_i^2 + im_i^2 of the CCS spectrum, formed in double and stored
// as float; returns the sum of the stored powers, accumulated in double.
double BinPowers(std::size_t bins, const float* spectrum, float* power);

// dst[i] = sqrt(sqrt(sqrt(src[i]))), each root in single precision; dst may
// be src.
void EighthRoots(std::size_t count, const float* src, float* dst);

// The sum over i < count of g(after[0][i] + ... + after[rows-1][i]
// - before[0][i] - ... - before[rows-1][i]), the difference formed in double
// in that order, with g(x) = x for x > 0 and 0.1 |x| otherwise. rows is 1 to 4.
double GrowthSum(std::size_t count, const float* const* after, const float* const* before,
                 int rows);

// The largest number of rows SmoothAcrossBins takes at once.
inline constexpr std::size_t kMostSmoothedRows = 8;

// Smooths each of rowCount rows of binCount >= 1 powers (row r at rows + r
// stride, 1 <= rowCount <= kMostSmoothedRows) across frequency: one pass up,
// p[i] = (p[i] - weight[i] p[i]) + weight[i] p[i - 1] for i = 1 .. binCount - 1,
// then one pass down, p[i] = (p[i] - weight[i] p[i]) + weight[i] p[i + 1] for
// i = binCount - 2 .. 0, each product and sum rounded to float. That is
// p[i] + weight[i] (neighbour - p[i]), written so that only a product and a
// sum wait for the neighbour. For non-negative powers and a weight w in
// [0, 1), as the onset detector's are, each step lies within
// (3 + w / (1 - w)) 2^-24 of its exact value relatively unless it underflows;
// the errors carry on along the pass, shrinking by w at every step.
void SmoothAcrossBins(std::size_t rowCount, std::size_t binCount, std::size_t stride,
                      const float* weight, float* rows);

// For each of rowCount rows of binCount powers (row r at rows + r stride,
// 1 <= rowCount <= kMostSmoothedRows), bands[r bandStride + b] is the sum of
// the powers from bin edges[b] up to but not including edges[b + 1] (or
// binCount), added in ascending order in double and stored as float, for
// b < bandCount; edges has bandCount + 1 entries.
void SumBands(std::size_t rowCount, std::size_t binCount, std::size_t stride, const float* rows,
              const int* edges, std::size_t bandCount, std::size_t bandStride, float* bands);

}  // namespace vmOskel_v1_2::onset_kernels
