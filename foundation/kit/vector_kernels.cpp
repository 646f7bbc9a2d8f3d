// Vector kernels of the kit, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.
// Loads and stores are unaligned, and the elements past the last whole vector
// run through the same code on one-lane vectors, so every count and every
// address gives the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/vector_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "foundation/kit/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;

// atan2(y, x) in [-pi, pi] from an arc tangent on [0, 1]: the smaller magnitude
// over the larger gives the angle to the nearest axis, which is then reflected
// into its octant. Equal magnitudes (both zero or both infinite) would divide
// 0/0 or inf/inf; the origin takes angle 0 and the infinities 45 degrees. The
// sign bits of x and y pick the quadrant, so signed zeros follow the C library:
// atan2(+-0, -0) = +-pi.
template <class D, class V>
HWY_INLINE V Atan2(D d, V y, V x) {
  const hn::RebindToSigned<D> di;
  const V absX = hn::Abs(x);
  const V absY = hn::Abs(y);
  const auto steep = hn::Gt(absY, absX);
  const V near = hn::IfThenElse(steep, absX, absY);
  const V far = hn::IfThenElse(steep, absY, absX);
  const V equalRatio = hn::IfThenElseZero(hn::Gt(far, hn::Zero(d)), hn::Set(d, 1.0f));
  const V ratio = hn::IfThenElse(hn::Eq(near, far), equalRatio, hn::Div(near, far));
  // The ratio is already in [0, 1], the range of Highway's arc tangent
  // polynomial; hn::Atan would spend a second division to get it there.
  V angle = hn::impl::AtanImpl<float>().AtanPoly(d, ratio);
  angle = hn::IfThenElse(steep, hn::Sub(hn::Set(d, kHalfPi), angle), angle);
  const auto leftHalf = hn::Lt(hn::BitCast(di, x), hn::Zero(di));
  angle = hn::IfThenElse(hn::RebindMask(d, leftHalf), hn::Sub(hn::Set(d, kPi), angle), angle);
  return hn::CopySign(angle, y);
}

void AddKernel(std::size_t count, const float* a, const float* b, float* dst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Add(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, dst + i);
  });
}

void AddProductKernel(std::size_t count, const float* a, const float* b, float* srcDst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    const auto sum = hn::MulAdd(hn::LoadU(d, a + i), hn::LoadU(d, b + i), hn::LoadU(d, srcDst + i));
    hn::StoreU(sum, d, srcDst + i);
  });
}

void MulKernel(std::size_t count, const float* a, const float* b, float* dst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Mul(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, dst + i);
  });
}

void MulConstKernel(std::size_t count, const float* src, float* dst, float value) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Mul(hn::LoadU(d, src + i), hn::Set(d, value)), d, dst + i);
  });
}

void MulConstDoubleKernel(std::size_t count, const double* src, double* dst, double value) {
  ForEachVector<double>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Mul(hn::LoadU(d, src + i), hn::Set(d, value)), d, dst + i);
  });
}

void MulComplexKernel(std::size_t count, const float* a, const float* b, float* dst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::Vec<decltype(d)> aRe, aIm, bRe, bIm;
    hn::LoadInterleaved2(d, a + 2 * i, aRe, aIm);
    hn::LoadInterleaved2(d, b + 2 * i, bRe, bIm);
    const auto re = hn::NegMulAdd(aIm, bIm, hn::Mul(aRe, bRe));
    const auto im = hn::MulAdd(aIm, bRe, hn::Mul(aRe, bIm));
    hn::StoreInterleaved2(re, im, d, dst + 2 * i);
  });
}

template <class T>
void ThresholdLowerKernelT(std::size_t count, T* srcDst, T level) {
  ForEachVector<T>(count, [&](auto d, std::size_t i) {
    // A select rather than Max, so that NaN stays NaN.
    const auto value = hn::LoadU(d, srcDst + i);
    const auto floor = hn::Set(d, level);
    hn::StoreU(hn::IfThenElse(hn::Lt(value, floor), floor, value), d, srcDst + i);
  });
}
void ThresholdLowerKernel(std::size_t count, float* srcDst, float level) {
  ThresholdLowerKernelT(count, srcDst, level);
}
void ThresholdLowerDoubleKernel(std::size_t count, double* srcDst, double level) {
  ThresholdLowerKernelT(count, srcDst, level);
}

// Sums src[i] * src[i] when `squares`, else src[i], over four accumulators to
// hide the latency of the additions.
template <bool squares>
float AccumulateKernel(std::size_t count, const float* src) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto term = [&](std::size_t i, auto sum) {
    const auto value = hn::LoadU(d, src + i);
    return squares ? hn::MulAdd(value, value, sum) : hn::Add(value, sum);
  };
  auto sum0 = hn::Zero(d), sum1 = hn::Zero(d), sum2 = hn::Zero(d), sum3 = hn::Zero(d);
  std::size_t i = 0;
  for (; i + 4 * lanes <= count; i += 4 * lanes) {
    sum0 = term(i, sum0);
    sum1 = term(i + lanes, sum1);
    sum2 = term(i + 2 * lanes, sum2);
    sum3 = term(i + 3 * lanes, sum3);
  }
  for (; i + lanes <= count; i += lanes)
    sum0 = term(i, sum0);
  const auto total = hn::Add(hn::Add(sum0, sum1), hn::Add(sum2, sum3));
  float sum = hn::GetLane(hn::SumOfLanes(d, total));
  for (; i < count; ++i)
    sum += squares ? src[i] * src[i] : src[i];
  return sum;
}
float SumKernel(std::size_t count, const float* src) {
  return AccumulateKernel<false>(count, src);
}
float NormL2Kernel(std::size_t count, const float* src) {
  return std::sqrt(AccumulateKernel<true>(count, src));
}
float SumOfSquaresKernel(std::size_t count, const float* src) {
  return AccumulateKernel<true>(count, src);
}

float MaxKernel(std::size_t count, const float* src) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  auto best = hn::Set(d, src[0]);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    best = hn::Max(best, hn::LoadU(d, src + i));
  float maximum = hn::GetLane(hn::MaxOfLanes(d, best));
  for (; i < count; ++i)
    if (src[i] > maximum) maximum = src[i];
  return maximum;
}

// The first element equal to the maximum; 0 when none is (a NaN maximum).
std::size_t MaxIndexKernel(std::size_t count, const float* src) {
  const float maximum = MaxKernel(count, src);
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto target = hn::Set(d, maximum);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const intptr_t lane = hn::FindFirstTrue(d, hn::Eq(hn::LoadU(d, src + i), target));
    if (lane >= 0) return i + static_cast<std::size_t>(lane);
  }
  for (; i < count; ++i)
    if (src[i] == maximum) return i;
  return 0;
}

void CartToPolarKernel(std::size_t count, const float* pairs, float* magnitude, float* phase) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::Vec<decltype(d)> re, im;
    hn::LoadInterleaved2(d, pairs + 2 * i, re, im);
    hn::StoreU(hn::Sqrt(hn::MulAdd(re, re, hn::Mul(im, im))), d, magnitude + i);
    hn::StoreU(Atan2(d, im, re), d, phase + i);
  });
}

void PolarToCartKernel(std::size_t count, const float* magnitude, const float* phase,
                       float* pairs) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    const auto m = hn::LoadU(d, magnitude + i);
    const auto p = hn::LoadU(d, phase + i);
    hn::StoreInterleaved2(hn::Mul(m, hn::Cos(d, p)), hn::Mul(m, hn::Sin(d, p)), d, pairs + 2 * i);
  });
}

void MagnitudeKernel(std::size_t count, const float* pairs, float* dst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::Vec<decltype(d)> re, im;
    hn::LoadInterleaved2(d, pairs + 2 * i, re, im);
    hn::StoreU(hn::Sqrt(hn::MulAdd(re, re, hn::Mul(im, im))), d, dst + i);
  });
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP::kernels {

HWY_EXPORT(AddKernel);
HWY_EXPORT(AddProductKernel);
HWY_EXPORT(MulKernel);
HWY_EXPORT(MulConstKernel);
HWY_EXPORT(MulConstDoubleKernel);
HWY_EXPORT(MulComplexKernel);
HWY_EXPORT(ThresholdLowerKernel);
HWY_EXPORT(ThresholdLowerDoubleKernel);
HWY_EXPORT(SumKernel);
HWY_EXPORT(MaxKernel);
HWY_EXPORT(MaxIndexKernel);
HWY_EXPORT(NormL2Kernel);
HWY_EXPORT(SumOfSquaresKernel);
HWY_EXPORT(CartToPolarKernel);
HWY_EXPORT(PolarToCartKernel);
HWY_EXPORT(MagnitudeKernel);

void Add(std::size_t count, const float* a, const float* b, float* dst) {
  HWY_DYNAMIC_DISPATCH(AddKernel)(count, a, b, dst);
}
void AddProduct(std::size_t count, const float* a, const float* b, float* srcDst) {
  HWY_DYNAMIC_DISPATCH(AddProductKernel)(count, a, b, srcDst);
}
void Mul(std::size_t count, const float* a, const float* b, float* dst) {
  HWY_DYNAMIC_DISPATCH(MulKernel)(count, a, b, dst);
}
void MulConst(std::size_t count, const float* src, float* dst, float value) {
  HWY_DYNAMIC_DISPATCH(MulConstKernel)(count, src, dst, value);
}
void MulConstDouble(std::size_t count, const double* src, double* dst, double value) {
  HWY_DYNAMIC_DISPATCH(MulConstDoubleKernel)(count, src, dst, value);
}
void MulComplex(std::size_t count, const float* a, const float* b, float* dst) {
  HWY_DYNAMIC_DISPATCH(MulComplexKernel)(count, a, b, dst);
}
void ThresholdLower(std::size_t count, float* srcDst, float level) {
  HWY_DYNAMIC_DISPATCH(ThresholdLowerKernel)(count, srcDst, level);
}
void ThresholdLowerDouble(std::size_t count, double* srcDst, double level) {
  HWY_DYNAMIC_DISPATCH(ThresholdLowerDoubleKernel)(count, srcDst, level);
}
float Sum(std::size_t count, const float* src) {
  return HWY_DYNAMIC_DISPATCH(SumKernel)(count, src);
}
float Max(std::size_t count, const float* src) {
  return HWY_DYNAMIC_DISPATCH(MaxKernel)(count, src);
}
std::size_t MaxIndex(std::size_t count, const float* src) {
  return HWY_DYNAMIC_DISPATCH(MaxIndexKernel)(count, src);
}
float NormL2(std::size_t count, const float* src) {
  return HWY_DYNAMIC_DISPATCH(NormL2Kernel)(count, src);
}
float SumOfSquares(std::size_t count, const float* src) {
  return HWY_DYNAMIC_DISPATCH(SumOfSquaresKernel)(count, src);
}
void CartToPolar(std::size_t count, const float* pairs, float* magnitude, float* phase) {
  HWY_DYNAMIC_DISPATCH(CartToPolarKernel)(count, pairs, magnitude, phase);
}
void PolarToCart(std::size_t count, const float* magnitude, const float* phase, float* pairs) {
  HWY_DYNAMIC_DISPATCH(PolarToCartKernel)(count, magnitude, phase, pairs);
}
void Magnitude(std::size_t count, const float* pairs, float* dst) {
  HWY_DYNAMIC_DISPATCH(MagnitudeKernel)(count, pairs, dst);
}

}  // namespace IPP::kernels
#endif  // HWY_ONCE
