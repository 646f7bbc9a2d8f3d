#pragma once

#include <cstddef>

// The crossfade of the splicer, run on the best instruction set of the
// processor.
namespace vmOskel_v1_2::splice_kernels {

// inOut[k] = incoming[k] * fadeIn[k] + inOut[k] * fadeOut[k] for k < count,
// formed in double and stored as float. Both products of floats are exact in
// double, so the result does not depend on whether they are fused.
void Crossfade(std::size_t count, const float* incoming, const float* fadeIn, const float* fadeOut,
               float* inOut);

}  // namespace vmOskel_v1_2::splice_kernels
