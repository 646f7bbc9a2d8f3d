#pragma once

#include <complex>
#include <cstdint>

#include "foundation/kit/aligned_memory.h"

// Element-wise vector operations of the signal-processing kit: copy, fill,
// arithmetic, conversion, statistics and polar conversion.
//
// Every operation takes the element count first, then the source arrays, then
// the destinations, then scalar arguments. A count <= 0 or a null array writes
// nothing; value results are then 0 and index results 0. Arrays may start at any
// address. Only the Move forms accept overlapping arrays; every other operation
// needs distinct arrays, except that a destination may be exactly one of its
// sources. Complex arrays hold interleaved (real, imaginary) pairs and are
// counted in complex elements.
namespace IPP {

using ComplexFloat = std::complex<float>;
using ComplexDouble = std::complex<double>;

// Views of interleaved complex data as real pairs and back; the address is unchanged.
inline ComplexFloat* Cast(float* pairs) {
  return reinterpret_cast<ComplexFloat*>(pairs);
}
inline const ComplexFloat* Cast(const float* pairs) {
  return reinterpret_cast<const ComplexFloat*>(pairs);
}
inline float* Cast(ComplexFloat* values) {
  return reinterpret_cast<float*>(values);
}
inline const float* Cast(const ComplexFloat* values) {
  return reinterpret_cast<const float*>(values);
}
inline ComplexDouble* Cast(double* pairs) {
  return reinterpret_cast<ComplexDouble*>(pairs);
}
inline const ComplexDouble* Cast(const double* pairs) {
  return reinterpret_cast<const ComplexDouble*>(pairs);
}
inline double* Cast(ComplexDouble* values) {
  return reinterpret_cast<double*>(values);
}
inline const double* Cast(const ComplexDouble* values) {
  return reinterpret_cast<const double*>(values);
}

// ---- Memory. Byte forms count bytes; the UInt form counts 32-bit words.
void Copy_Byte(int count, const void* src, void* dst);
void Copy_Float(int count, const float* src, float* dst);
void Copy_Double(int count, const double* src, double* dst);
void Move_Float(int count, const float* src, float* dst);     // overlap-safe
void Move_Double(int count, const double* src, double* dst);  // overlap-safe
void Set_Float(int count, float* dst, float value);
void Set_Double(int count, double* dst, double value);
void Zero_Byte(int count, void* dst);
void Zero_UInt(int count, std::uint32_t* dst);
void Zero_Float(int count, float* dst);
void Zero_Double(int count, double* dst);

// ---- Conversion. Narrowing saturates at the largest finite float, infinities too.
void Convert_FloatToDouble(int count, const float* src, double* dst);
void Convert_DoubleToFloat(int count, const double* src, float* dst);

// ---- Arithmetic.
void Add_Float(int count, const float* a, const float* b, float* dst);
void AddInPlace_Float(int count, const float* src, float* srcDst);
void AddProduct_Float(int count, const float* a, const float* b, float* srcDst);  // += a * b
void Mul_Float(int count, const float* a, const float* b, float* dst);
void MulInPlace_Float(int count, const float* src, float* srcDst);
void MulConst_Float(int count, const float* src, float* dst, float value);
void MulConstInPlace_Float(int count, float* srcDst, float value);
void MulConstInPlace_Double(int count, double* srcDst, double value);
void Mul_Complex_Float(int count, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* dst);
void MulInPlace_Complex_Float(int count, const ComplexFloat* src, ComplexFloat* srcDst);

// ---- Elementary functions and thresholds.
// Natural logarithm: 0 gives -infinity, a negative value or NaN gives NaN.
void Ln_Double(int count, const double* src, double* dst);
// Values below level become level; NaN stays NaN.
void ThresholdLowerInPlace_Float(int count, float* srcDst, float level);
void ThresholdLowerInPlace_Double(int count, double* srcDst, double level);

// ---- Statistics. An empty or null array gives 0. Sums add in an order that
// may differ from one processor to another.
float Sum_Float(int count, const float* src);
float Max_Float(int count, const float* src);
double Max_Double(int count, const double* src);
// Index of the first occurrence of the maximum; the maximum goes to maxOut when
// it is not null (0 for an empty or null array).
int MaxIndex_Float(int count, const float* src, float* maxOut);
float NormL2_Float(int count, const float* src);        // square root of the sum of squares
float SumOfSquares_Float(int count, const float* src);  // NormL2_Float before its root

// ---- Complex and polar. Phases are atan2(imaginary, real) in [-pi, pi], with
// atan2(0, 0) = 0 and the signs of zeros honoured as the C library does.
void CartToPolar_Complex_Float(int count, const ComplexFloat* src, float* magnitude, float* phase);
void PolarToCart_Complex_Float(int count, const float* magnitude, const float* phase,
                               ComplexFloat* dst);
void Magnitude_Complex_Float(int count, const ComplexFloat* src, float* dst);
void Magnitude_Complex_Double_Deinterleaved(int count, const double* re, const double* im,
                                            double* dst);

// ---- Reordering.
void ReverseInPlace_Float(int count, float* srcDst);

}  // namespace IPP
