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

// The first bandCount (1 to 4) band rows summed in band order, then windowed:
//   out[i] = window[i] x (((bands[0][i] + bands[1][i]) + bands[2][i]) + bands[3][i])
// for i < count; without a window (null) the sum alone.
void SumBands(std::size_t count, const float* const* bands, int bandCount, const float* window,
              float* out);

// The products of the first bandCount (1 to 4) band rows with their windows,
// summed in band order from zero: for i < count, with s = 0 and then for each
// band j in order
//   s = s + bands[j][i] x windows[j][i]   (fused: one multiply-add, where the
//                                          instruction set fuses them)
//   s = s + (float)(bands[j][i] x windows[j][i])   (not fused)
// out[i] = s. This is what clearing out and adding each band's products in
// turn gives.
void SumBandProducts(std::size_t count, const float* const* bands, const float* const* windows,
                     int bandCount, bool fused, float* out);

}  // namespace vmOskel_v1_2::band_input
