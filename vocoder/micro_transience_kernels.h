#pragma once

#include <cstddef>

// Per-bin arithmetic of the micro-transience measure, run on the best
// instruction set of the processor.
namespace vmOskel_v1_2::micro_transience {

// dst[i] = sqrt(sqrt(src[i])) for i < count, each square root rounded to
// single precision (the same values as two std::sqrt calls). src holds
// powers, none negative.
void FourthRoots(std::size_t count, const float* src, float* dst);

}  // namespace vmOskel_v1_2::micro_transience
