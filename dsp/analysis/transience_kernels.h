#pragma once

#include <cstddef>

// Vector arithmetic of the transience detector, run on the best instruction
// set of the processor.
namespace DSP::transience {

// The most bands one output value is interpolated from.
inline constexpr int kMaxTerms = 4;

// out[i] = the sum over k < terms, in order from 0 and from a start of 0, of
// weights[k][i] * bands[k], each product rounded before it is added (no
// fused multiply-add), for i < count: a run of output bins that take the
// same bands with weights of their own.
void AddWeightedBands(std::size_t count, const float* const* weights, int terms, const float* bands,
                      float* out);

}  // namespace DSP::transience
