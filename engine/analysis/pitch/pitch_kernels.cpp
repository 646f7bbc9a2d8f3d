// Vector kernels of the pitch detector, compiled once for every instruction
// set that Highway targets. Elements past the last whole vector run through
// the same arithmetic on one-lane vectors, so every count and every address
// gives the same result.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/analysis/pitch/pitch_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/kit/float_log_exp-inl.h"
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::Exp2OfFraction;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;
using IPP::kernels::HWY_NAMESPACE::OctaveSplit;
using IPP::kernels::HWY_NAMESPACE::ScaledLog2OfMantissa;
using IPP::kernels::HWY_NAMESPACE::SplitOctaves;
using IPP::kernels::HWY_NAMESPACE::TimesPowerOfTwo;

void PowerSpectrumKernel(std::size_t bins, const float* pairs, float* powers) {
  ForEachVector<float>(bins, [&](auto df, std::size_t b) {
    hn::Vec<decltype(df)> re;
    hn::Vec<decltype(df)> im;
    hn::LoadInterleaved2(df, pairs + 2 * b, re, im);
    hn::StoreU(hn::Add(hn::Mul(re, re), hn::Mul(im, im)), df, powers + b);
  });
}

// x^a for each lane that holds a normal float; 0 and +inf lanes are returned
// as they are, which is what pow gives. Callers turn every other lane into 0.
template <class DF>
HWY_INLINE hn::Vec<DF> RaiseFloats(DF df, hn::Vec<DF> x, const FloatPower& coefficients) {
  const OctaveSplit<DF> split = SplitOctaves(df, x);
  const auto octaves = hn::ConvertTo(df, split.octave);

  // a k as high + low, so that its rounding does not grow with k: high is
  // exact, and so is the fraction its nearest integer leaves.
  const auto high = hn::Mul(hn::Set(df, coefficients.exponentHigh), octaves);
  const auto low = hn::Mul(hn::Set(df, coefficients.exponentLow), octaves);
  const auto highWhole = hn::Round(high);
  const auto scaledLog = ScaledLog2OfMantissa(df, split.mantissa, coefficients.scaledLog2);
  const auto sum = hn::Add(hn::Sub(high, highWhole), hn::Add(scaledLog, low));  // in [-1, 1]
  const auto sumWhole = hn::Round(sum);
  const auto fraction = hn::Sub(sum, sumWhole);  // exact, in [-1/2, 1/2]

  const auto raised = TimesPowerOfTwo(df, Exp2OfFraction(df, fraction, coefficients.exp2Series),
                                      hn::Add(highWhole, sumWhole));
  const auto positiveFinite = hn::And(
      hn::Gt(x, hn::Zero(df)), hn::Lt(x, hn::Set(df, std::numeric_limits<float>::infinity())));
  return hn::IfThenElse(positiveFinite, raised, x);
}

void WhitenBinsKernel(std::size_t bins, const float* powers, const float* envelope,
                      const FloatPower& envelopePower, float floor, NegativeEnvelope negatives,
                      float* whitenedPairs) {
  // A copy that the stores cannot alias, so its coefficients stay in registers.
  const FloatPower coefficients = envelopePower;
  const bool byMagnitude = negatives == NegativeEnvelope::kCountsByMagnitude;
  ForEachVector<float>(bins, [&](auto df, std::size_t b) {
    const auto loaded = hn::LoadU(df, envelope + b);
    const auto read = byMagnitude ? hn::Abs(loaded) : loaded;
    const auto counted =
        hn::IfThenElseZero(hn::Ge(read, hn::Set(df, std::numeric_limits<float>::min())), read);
    const auto raised = RaiseFloats(df, counted, coefficients);
    const auto whitened = hn::Div(hn::LoadU(df, powers + b), hn::Add(raised, hn::Set(df, floor)));
    hn::StoreInterleaved2(whitened, hn::Zero(df), df, whitenedPairs + 2 * b);
  });
}

void TakeEveryOtherKernel(std::size_t count, const float* src, float* dst) {
  if (count == 0) return;
  // The last float taken has no partner to load with it.
  ForEachVector<float>(count - 1, [&](auto df, std::size_t k) {
    hn::Vec<decltype(df)> even;
    hn::Vec<decltype(df)> odd;
    hn::LoadInterleaved2(df, src + 2 * k, even, odd);
    hn::StoreU(even, df, dst + k);
  });
  dst[count - 1] = src[2 * (count - 1)];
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
HWY_EXPORT(TakeEveryOtherKernel);
HWY_EXPORT(ScaleRealPartsKernel);
HWY_EXPORT(MeasurePeakKernel);

void PowerSpectrum(std::size_t bins, const float* pairs, float* powers) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(PowerSpectrumKernel)(bins, pairs, powers);
}

FloatPower::FloatPower(double exponent) : scaledLog2(exponent) {
  assert(exponent > 0.0 && exponent <= 1.0);
  exponentHigh = static_cast<float>(std::round(std::ldexp(exponent, kExponentHighBits)) /
                                    std::ldexp(1.0, kExponentHighBits));
  exponentLow = static_cast<float>(exponent - exponentHigh);
}

void WhitenBins(std::size_t bins, const float* powers, const float* envelope,
                const FloatPower& envelopePower, float floor, NegativeEnvelope negatives,
                float* whitenedPairs) {
  if (bins > 0) {
    HWY_DYNAMIC_DISPATCH(WhitenBinsKernel)
    (bins, powers, envelope, envelopePower, floor, negatives, whitenedPairs);
  }
}

void TakeEveryOther(std::size_t count, const float* src, float* dst) {
  HWY_DYNAMIC_DISPATCH(TakeEveryOtherKernel)(count, src, dst);
}

void ScaleRealParts(std::size_t bins, float* pairs, const float* gains) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(ScaleRealPartsKernel)(bins, pairs, gains);
}

SamplePeak MeasurePeak(std::size_t count, const float* samples) {
  return HWY_DYNAMIC_DISPATCH(MeasurePeakKernel)(count, samples);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
