// Vector kernels of the pitch detector, compiled once for every instruction
// set that Highway targets. Elements past the last whole vector run through
// the same code on one-lane vectors, so every count and every address gives
// the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/analysis/pitch/pitch_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

// The real parts of the complex values from pairs + 2 * bin, as doubles, one
// per lane of dd.
template <class DD>
HWY_INLINE hn::Vec<DD> LoadRealParts(DD dd, const float* pairs) {
  const hn::Rebind<float, DD> df;
  hn::Vec<decltype(df)> re;
  hn::Vec<decltype(df)> im;
  hn::LoadInterleaved2(df, pairs, re, im);
  return hn::PromoteTo(dd, re);
}

// Rounds the doubles to float and stores them as real parts with imaginary parts 0.
template <class DD>
HWY_INLINE void StoreRealParts(DD /*dd*/, hn::Vec<DD> values, float* pairs) {
  const hn::Rebind<float, DD> df;
  hn::StoreInterleaved2(hn::DemoteTo(df, values), hn::Zero(df), df, pairs);
}

void PowerSpectrumKernel(std::size_t bins, float* pairs) {
  ForEachVector<double>(bins, [&](auto dd, std::size_t b) {
    const hn::Rebind<float, decltype(dd)> df;
    hn::Vec<decltype(df)> re;
    hn::Vec<decltype(df)> im;
    hn::LoadInterleaved2(df, pairs + 2 * b, re, im);
    const auto re2 = hn::PromoteTo(dd, re);
    const auto im2 = hn::PromoteTo(dd, im);
    // Squares of floats are exact in double, so fused or not the sum is
    // rounded once.
    StoreRealParts(dd, hn::Add(hn::Mul(re2, re2), hn::Mul(im2, im2)), pairs + 2 * b);
  });
}

void WhitenBinsKernel(std::size_t bins, float* powerPairs, const float* envelopePairs,
                      double exponent, double floor) {
  ForEachVector<double>(bins, [&](auto dd, std::size_t b) {
    const auto power = LoadRealParts(dd, powerPairs + 2 * b);
    const auto envelope = hn::Max(LoadRealParts(dd, envelopePairs + 2 * b), hn::Zero(dd));
    auto raised = hn::Exp(dd, hn::Mul(hn::Log(dd, envelope), hn::Set(dd, exponent)));
    raised = hn::IfThenZeroElse(hn::Eq(envelope, hn::Zero(dd)), raised);
    const auto infinity = hn::Set(dd, std::numeric_limits<double>::infinity());
    raised = hn::IfThenElse(hn::Eq(envelope, infinity), infinity, raised);
    StoreRealParts(dd, hn::Div(power, hn::Add(raised, hn::Set(dd, floor))), powerPairs + 2 * b);
  });
}

void ScaleRealPartsKernel(std::size_t bins, float* pairs, const float* gains) {
  ForEachVector<float>(bins, [&](auto df, std::size_t b) {
    hn::Vec<decltype(df)> re;
    hn::Vec<decltype(df)> im;
    hn::LoadInterleaved2(df, pairs + 2 * b, re, im);
    hn::StoreInterleaved2(hn::Mul(re, hn::LoadU(df, gains + b)), im, df, pairs + 2 * b);
  });
}

SamplePeak MeasurePeakKernel(std::size_t count, const float* samples) {
  const hn::ScalableTag<float> df;
  const std::size_t lanes = hn::Lanes(df);
  // Every finite sample times 0 is 0, and a non-finite one is NaN, so a sum of
  // such products is 0 exactly when all samples are finite, in any order.
  auto peak = hn::Zero(df);
  auto poison = hn::Zero(df);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto x = hn::LoadU(df, samples + i);
    peak = hn::Max(peak, hn::Abs(x));
    poison = hn::Add(poison, hn::Mul(x, hn::Zero(df)));
  }
  SamplePeak result{hn::GetLane(hn::MaxOfLanes(df, peak)),
                    hn::AllTrue(df, hn::Eq(poison, hn::Zero(df)))};
  for (; i < count; ++i) {
    result.peak = std::max(result.peak, std::fabs(samples[i]));
    result.finite = result.finite && std::isfinite(samples[i]);
  }
  return result;
}

}  // namespace vmOskel_v1_2::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::kernels {

HWY_EXPORT(PowerSpectrumKernel);
HWY_EXPORT(WhitenBinsKernel);
HWY_EXPORT(ScaleRealPartsKernel);
HWY_EXPORT(MeasurePeakKernel);

void PowerSpectrum(std::size_t bins, float* pairs) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(PowerSpectrumKernel)(bins, pairs);
}

void WhitenBins(std::size_t bins, float* powerPairs, const float* envelopePairs, double exponent,
                double floor) {
  if (bins > 0)
    HWY_DYNAMIC_DISPATCH(WhitenBinsKernel)(bins, powerPairs, envelopePairs, exponent, floor);
}

void ScaleRealParts(std::size_t bins, float* pairs, const float* gains) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(ScaleRealPartsKernel)(bins, pairs, gains);
}

SamplePeak MeasurePeak(std::size_t count, const float* samples) {
  return HWY_DYNAMIC_DISPATCH(MeasurePeakKernel)(count, samples);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
