#pragma once

#include <cstddef>

// Vector arithmetic of the band input's frame reads, run on the best
// instruction set of the processor.
namespace vmOskel_v1_2::band_input {

// dst[i] += (float)((double)(a[i] * b[i]) * gain) for i < count: the product
// rounded to single precision, scaled in double and rounded again, then
// added. With a gain of 1 this is dst[i] += a[i] * b[i] with the product
// rounded (no fused multiply-add).
void AddScaledProducts(std::size_t count, const float* a, const float* b, double gain, float* dst);

}  // namespace vmOskel_v1_2::band_input
