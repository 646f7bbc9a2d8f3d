#pragma once

#include <cstddef>

// Entry points of the kit's vector kernels, each running on the best instruction
// set of the processor. Callers guarantee count > 0 and valid arrays; a
// destination may be exactly one of its sources. Complex data are interleaved
// float pairs, counted in complex elements.
namespace IPP::kernels {

void Add(std::size_t count, const float* a, const float* b, float* dst);
void AddProduct(std::size_t count, const float* a, const float* b, float* srcDst);
void Mul(std::size_t count, const float* a, const float* b, float* dst);
void MulConst(std::size_t count, const float* src, float* dst, float value);
void MulConstDouble(std::size_t count, const double* src, double* dst, double value);
void MulComplex(std::size_t count, const float* a, const float* b, float* dst);
void ThresholdLower(std::size_t count, float* srcDst, float level);
void ThresholdLowerDouble(std::size_t count, double* srcDst, double level);

float Sum(std::size_t count, const float* src);
float Max(std::size_t count, const float* src);
std::size_t MaxIndex(std::size_t count, const float* src);
float NormL2(std::size_t count, const float* src);
float SumOfSquares(std::size_t count, const float* src);

void CartToPolar(std::size_t count, const float* pairs, float* magnitude, float* phase);
void PolarToCart(std::size_t count, const float* magnitude, const float* phase, float* pairs);
void Magnitude(std::size_t count, const float* pairs, float* dst);

}  // namespace IPP::kernels
