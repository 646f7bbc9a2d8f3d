#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/kit/float_series.h"

// The kit's vector logarithm and power-of-two pieces (float_log_exp-inl.h)
// applied to arrays, each call running on the best instruction set of the
// processor, so that a test can force every instruction set in turn. Whole
// vectors come first, then the remaining elements one lane at a time.
namespace oskel_test::log_exp {

void SplitOctaves(std::size_t count, const float* x, float* mantissa, std::int32_t* octave);
void ScaledLog2OfMantissa(std::size_t count, const float* mantissa, const IPP::Log2Series& series,
                          float* scaledLog);
void Exp2OfFraction(std::size_t count, const float* fraction, const IPP::Exp2Series& series,
                    float* power);
void TimesPowerOfTwo(std::size_t count, const float* value, const float* whole, float* scaled);
void Log2(std::size_t count, const float* x, const IPP::Log2Series& unitSeries, float* log);
void Exp2(std::size_t count, const float* y, const IPP::Exp2Series& series, float* power);

}  // namespace oskel_test::log_exp
