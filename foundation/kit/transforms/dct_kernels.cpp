// Vector passes of the type-I cosine transform, compiled once for every
// instruction set that Highway targets. The last pairs of the fold run
// through the same arithmetic on one-lane vectors.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/transforms/dct_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "foundation/kit/transforms/dct_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Folds the pairs j .. j + lanes - 1 with their mirror images, read downwards
// from length - j (all read before any is written), and returns their
// differences.
template <class D>
HWY_INLINE hn::Vec<D> FoldPairs(D d, std::size_t length, std::size_t j, const float* x, float* y,
                                const float* sines) {
  const std::size_t mirror = length - j - hn::Lanes(d) + 1;
  const auto low = hn::LoadU(d, x + j);
  const auto high = hn::Reverse(d, hn::LoadU(d, x + mirror));
  const auto mean = hn::Mul(hn::Add(low, high), hn::Set(d, 0.5f));
  const auto difference = hn::Sub(low, high);
  const auto sine = hn::LoadU(d, sines + j);
  hn::StoreU(hn::NegMulAdd(sine, difference, mean), d, y + j);
  hn::StoreU(hn::Reverse(d, hn::MulAdd(sine, difference, mean)), d, y + mirror);
  return difference;
}

float FoldKernel(std::size_t length, const float* x, float* y, const float* sines,
                 const float* cosines) {
  const std::size_t half = length / 2;
  const float first = x[0];
  const float last = x[length];
  y[0] = 0.5f * (first + last);
  y[half] = x[half];
  // Pairs j = 1 .. half - 1, whole vectors first.
  const hn::ScalableTag<float> d;
  auto cosineSum = hn::Zero(d);
  std::size_t j = 1;
  for (; j + hn::Lanes(d) <= half; j += hn::Lanes(d)) {
    cosineSum =
        hn::MulAdd(hn::LoadU(d, cosines + j), FoldPairs(d, length, j, x, y, sines), cosineSum);
  }
  const hn::CappedTag<float, 1> one;
  auto tailSum = hn::Zero(one);
  for (; j < half; ++j) {
    tailSum =
        hn::MulAdd(hn::LoadU(one, cosines + j), FoldPairs(one, length, j, x, y, sines), tailSum);
  }
  return 0.5f * (first - last) + (hn::GetLane(hn::SumOfLanes(d, cosineSum)) + hn::GetLane(tailSum));
}

#if HWY_TARGET != HWY_SCALAR
// The imaginary parts' running sums in the odd lanes of one vector of packed
// bins (the even lanes, which hold the real parts, come out as they may):
// within each 128-bit part by a lane shift, then across the two parts of an
// eight-lane vector.
template <class D>
HWY_INLINE hn::Vec<D> ImaginarySums(D d, hn::Vec<D> bins) {
  auto sums = hn::OddEven(bins, hn::Zero(d));
  sums = hn::Add(sums, hn::ShiftLeftLanes<2>(d, sums));
  if constexpr (hn::MaxLanes(d) == 8) {
    sums = hn::Add(sums, hn::Broadcast<3>(hn::ConcatLowerLower(d, sums, hn::Zero(d))));
  }
  return sums;
}

// The last lane in every lane.
template <class D>
HWY_INLINE hn::Vec<D> LastLane(D d, hn::Vec<D> v) {
  const auto partLast = hn::Broadcast<3>(v);
  if constexpr (hn::MaxLanes(d) == 8) {
    return hn::ConcatUpperUpper(d, partLast, partLast);
  } else {
    return partLast;
  }
}
#endif

void UnfoldKernel(std::size_t length, const float* spectrum, float firstOdd, float* y) {
  float oddSum = firstOdd;
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Four bins at a time where vectors hold eight floats, else two.
  const hn::FixedTag<float, HWY_LANES(float) >= 8 ? 8 : 4> d;
  assert(hn::Lanes(d) == hn::MaxLanes(d));
  auto carried = hn::Set(d, oddSum);
  for (; i + hn::Lanes(d) <= length; i += hn::Lanes(d)) {
    const auto bins = hn::LoadU(d, spectrum + i);  // re, im, re, im, ...
    const auto sums = ImaginarySums(d, bins);
    hn::StoreU(hn::OddEven(hn::Sub(carried, sums), bins), d, y + i);
    carried = hn::Sub(carried, LastLane(d, sums));
  }
  oddSum = hn::GetLane(carried);
#endif
  for (; i < length; i += 2) {
    y[i] = spectrum[i];
    oddSum -= spectrum[i + 1];
    y[i + 1] = oddSum;
  }
  y[length] = spectrum[length];
}

}  // namespace IPP::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP::detail {

HWY_EXPORT(FoldKernel);
HWY_EXPORT(UnfoldKernel);

float FoldForCosineTransform(std::size_t length, const float* x, float* y, const float* sines,
                             const float* cosines) {
  assert(length >= 2 && (length & (length - 1)) == 0);
  return HWY_DYNAMIC_DISPATCH(FoldKernel)(length, x, y, sines, cosines);
}

void UnfoldCosineTransform(std::size_t length, const float* spectrum, float firstOdd, float* y) {
  assert(length >= 2 && (length & (length - 1)) == 0);
  HWY_DYNAMIC_DISPATCH(UnfoldKernel)(length, spectrum, firstOdd, y);
}

}  // namespace IPP::detail
#endif
