/*
 * Array operations that check their arguments and then pass the work to the vector kernels or, for
 * copies, fills, conversions, logarithms and double-precision scans, to the standard library.
 * Usable comes first in each operation, because the kernels assume a positive count and valid
 * arrays. Only after it is the int count widened by Size or Bytes, and complex arrays are viewed
 * as float pairs on the way to a kernel.
 */
#include "foundation/kit/vector_ops.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/kit/vector_kernels.h"

namespace IPP {
namespace {

// Every operation writes nothing for an empty count or a missing array.
template <class... Arrays>
bool Usable(int count, const Arrays*... arrays) {
  // One null array rejects the whole call: Add_Float(8, a, nullptr, dst) leaves dst untouched.
  return count > 0 && ((arrays != nullptr) && ...);
}

// Needs a count that has passed Usable: a negative int would wrap to a huge size, -1 to the
// largest std::size_t.
std::size_t Size(int count) {
  return static_cast<std::size_t>(count);
}

std::size_t Bytes(int count, std::size_t elementBytes) {
  // The product is formed in std::size_t: 600,000,000 floats are 2,400,000,000 bytes, more than a
  // 32-bit int holds.
  return Size(count) * elementBytes;
}

// The count passed along with these pairs stays in complex elements, since the kernels step two
// floats per element themselves.
const float* Pairs(const ComplexFloat* values) {
  return Cast(values);
}
float* Pairs(ComplexFloat* values) {
  return Cast(values);
}

}  // namespace

// ---- Memory

void Copy_Byte(int count, const void* src, void* dst) {
  if (Usable(count, src, dst)) std::memcpy(dst, src, Size(count));
}
void Copy_Float(int count, const float* src, float* dst) {
  if (Usable(count, src, dst)) std::memcpy(dst, src, Bytes(count, sizeof(float)));
}
void Copy_Double(int count, const double* src, double* dst) {
  if (Usable(count, src, dst)) std::memcpy(dst, src, Bytes(count, sizeof(double)));
}
// A shift within one array works: moving 3 floats from p to p + 1 turns 1 2 3 4 into 1 1 2 3,
// which memcpy would not guarantee.
void Move_Float(int count, const float* src, float* dst) {
  if (Usable(count, src, dst)) std::memmove(dst, src, Bytes(count, sizeof(float)));
}
void Move_Double(int count, const double* src, double* dst) {
  if (Usable(count, src, dst)) std::memmove(dst, src, Bytes(count, sizeof(double)));
}
void Set_Float(int count, float* dst, float value) {
  if (Usable(count, dst)) std::fill_n(dst, count, value);
}
void Set_Double(int count, double* dst, double value) {
  if (Usable(count, dst)) std::fill_n(dst, count, value);
}
void Zero_Byte(int count, void* dst) {
  if (Usable(count, dst)) std::memset(dst, 0, Size(count));
}
void Zero_UInt(int count, std::uint32_t* dst) {
  if (Usable(count, dst)) std::memset(dst, 0, Bytes(count, sizeof(std::uint32_t)));
}
void Zero_Float(int count, float* dst) {
  // All-zero bytes are +0.0 in IEEE floating point, so a byte fill is enough.
  if (Usable(count, dst)) std::memset(dst, 0, Bytes(count, sizeof(float)));
}
void Zero_Double(int count, double* dst) {
  if (Usable(count, dst)) std::memset(dst, 0, Bytes(count, sizeof(double)));
}

// ---- Conversion

void Convert_FloatToDouble(int count, const float* src, double* dst) {
  if (Usable(count, src, dst)) std::copy_n(src, count, dst);
}
void Convert_DoubleToFloat(int count, const double* src, float* dst) {
  if (!Usable(count, src, dst)) return;
  // std::clamp leaves NaN as it is: both comparisons are false.
  std::transform(src, src + count, dst, [](double value) {
    // The clamp comes before the cast because converting a double beyond the float range is
    // undefined; 1e39 becomes FLT_MAX.
    return static_cast<float>(std::clamp(value, -double{FLT_MAX}, double{FLT_MAX}));
  });
}

// ---- Arithmetic

void Add_Float(int count, const float* a, const float* b, float* dst) {
  if (Usable(count, a, b, dst)) kernels::Add(Size(count), a, b, dst);
}
void AddInPlace_Float(int count, const float* src, float* srcDst) {
  // srcDst is both second operand and destination; the kernel loads both operands of a vector
  // before it stores the sum.
  if (Usable(count, src, srcDst)) kernels::Add(Size(count), src, srcDst, srcDst);
}
void AddProduct_Float(int count, const float* a, const float* b, float* srcDst) {
  if (Usable(count, a, b, srcDst)) kernels::AddProduct(Size(count), a, b, srcDst);
}
void Mul_Float(int count, const float* a, const float* b, float* dst) {
  if (Usable(count, a, b, dst)) kernels::Mul(Size(count), a, b, dst);
}
void MulInPlace_Float(int count, const float* src, float* srcDst) {
  if (Usable(count, src, srcDst)) kernels::Mul(Size(count), src, srcDst, srcDst);
}
void MulConst_Float(int count, const float* src, float* dst, float value) {
  if (Usable(count, src, dst)) kernels::MulConst(Size(count), src, dst, value);
}
void MulConstInPlace_Float(int count, float* srcDst, float value) {
  if (Usable(count, srcDst)) kernels::MulConst(Size(count), srcDst, srcDst, value);
}
void MulConstInPlace_Double(int count, double* srcDst, double value) {
  if (Usable(count, srcDst)) kernels::MulConstDouble(Size(count), srcDst, srcDst, value);
}
void Mul_Complex_Float(int count, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* dst) {
  if (Usable(count, a, b, dst)) kernels::MulComplex(Size(count), Pairs(a), Pairs(b), Pairs(dst));
}
void MulInPlace_Complex_Float(int count, const ComplexFloat* src, ComplexFloat* srcDst) {
  // Both parts are computed before the pair is stored, so the old srcDst is not lost too early: (1
  // + 2i)(3 + 4i) gives -5 + 10i.
  if (Usable(count, src, srcDst))
    kernels::MulComplex(Size(count), Pairs(src), Pairs(srcDst), Pairs(srcDst));
}

// ---- Elementary functions and thresholds

void Ln_Double(int count, const double* src, double* dst) {
  if (!Usable(count, src, dst)) return;
  std::transform(src, src + count, dst, [](double value) { return std::log(value); });
}
void ThresholdLowerInPlace_Float(int count, float* srcDst, float level) {
  // A NaN level changes nothing, since no value compares below it.
  if (Usable(count, srcDst)) kernels::ThresholdLower(Size(count), srcDst, level);
}
void ThresholdLowerInPlace_Double(int count, double* srcDst, double level) {
  if (Usable(count, srcDst)) kernels::ThresholdLowerDouble(Size(count), srcDst, level);
}

// ---- Statistics

float Sum_Float(int count, const float* src) {
  return Usable(count, src) ? kernels::Sum(Size(count), src) : 0.0f;
}
float Max_Float(int count, const float* src) {
  return Usable(count, src) ? kernels::Max(Size(count), src) : 0.0f;
}
double Max_Double(int count, const double* src) {
  return Usable(count, src) ? *std::max_element(src, src + count) : 0.0;
}
int MaxIndex_Float(int count, const float* src, float* maxOut) {
  // Index 0 is also a valid answer, so usable, not index, decides whether src may be read. For 3 7
  // 7 the result is 1 and maxOut gets 7; when the kernel's maximum is NaN, the result is 0 and
  // maxOut gets src[0].
  const bool usable = Usable(count, src);
  const int index = usable ? static_cast<int>(kernels::MaxIndex(Size(count), src)) : 0;
  if (maxOut != nullptr) *maxOut = usable ? src[index] : 0.0f;
  return index;
}
float NormL2_Float(int count, const float* src) {
  return Usable(count, src) ? kernels::NormL2(Size(count), src) : 0.0f;
}
float SumOfSquares_Float(int count, const float* src) {
  return Usable(count, src) ? kernels::SumOfSquares(Size(count), src) : 0.0f;
}

// ---- Complex and polar

void CartToPolar_Complex_Float(int count, const ComplexFloat* src, float* magnitude, float* phase) {
  // Both outputs are required: a null phase also suppresses the magnitudes.
  if (Usable(count, src, magnitude, phase))
    kernels::CartToPolar(Size(count), Pairs(src), magnitude, phase);
}
void PolarToCart_Complex_Float(int count, const float* magnitude, const float* phase,
                               ComplexFloat* dst) {
  if (Usable(count, magnitude, phase, dst))
    kernels::PolarToCart(Size(count), magnitude, phase, Pairs(dst));
}
void Magnitude_Complex_Float(int count, const ComplexFloat* src, float* dst) {
  if (Usable(count, src, dst)) kernels::Magnitude(Size(count), Pairs(src), dst);
}
void Magnitude_Complex_Double_Deinterleaved(int count, const double* re, const double* im,
                                            double* dst) {
  if (!Usable(count, re, im, dst)) return;
  // std::hypot avoids overflow in the squares: 3e200 and 4e200 give 5e200, though their squares
  // exceed the double range.
  std::transform(re, re + count, im, dst, [](double x, double y) { return std::hypot(x, y); });
}

// ---- Reordering

void ReverseInPlace_Float(int count, float* srcDst) {
  if (Usable(count, srcDst)) std::reverse(srcDst, srcDst + count);
}

}  // namespace IPP
