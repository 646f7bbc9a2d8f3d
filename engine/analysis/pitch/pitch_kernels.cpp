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
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

void PowerSpectrumKernel(std::size_t bins, const float* pairs, float* powers) {
  ForEachVector<float>(bins, [&](auto df, std::size_t b) {
    hn::Vec<decltype(df)> re;
    hn::Vec<decltype(df)> im;
    hn::LoadInterleaved2(df, pairs + 2 * b, re, im);
    hn::StoreU(hn::Add(hn::Mul(re, re), hn::Mul(im, im)), df, powers + b);
  });
}

// Two terms of a series, c0 + c1 x.
template <class DF>
HWY_INLINE hn::Vec<DF> Pair(DF df, float c0, float c1, hn::Vec<DF> x) {
  return hn::MulAdd(hn::Set(df, c1), x, hn::Set(df, c0));
}

constexpr int kFractionBits = 23;            // of a float
constexpr std::int32_t kExponentBias = 127;  // of a float's exponent field

// a log2 m for mantissas m in [sqrt(1/2), sqrt(2)]: (2a / ln 2) atanh(t) with
// t = (m - 1) / (m + 1), |t| < 0.172; m - 1 is exact. The series in t^2 goes
// in pairs of terms (Estrin's scheme), for a short chain of dependent steps.
template <class DF>
HWY_INLINE hn::Vec<DF> ScaledLog2(DF df, hn::Vec<DF> mantissa, const FloatPower& coefficients) {
  const auto lessOne = hn::Sub(mantissa, hn::Set(df, 1.0f));  // m - 1
  const auto ratio = hn::Div(lessOne, hn::Add(lessOne, hn::Set(df, 2.0f)));
  const auto ratioSquared = hn::Mul(ratio, ratio);
  const auto ratioFourth = hn::Mul(ratioSquared, ratioSquared);
  const auto& log = coefficients.logSeries;
  return hn::Mul(ratio, hn::MulAdd(hn::MulAdd(hn::Set(df, log[4]), ratioFourth,
                                              Pair(df, log[2], log[3], ratioSquared)),
                                   ratioFourth, Pair(df, log[0], log[1], ratioSquared)));
}

// 2^r for r in [-1/2, 1/2] from its Taylor series, in pairs of terms too.
template <class DF>
HWY_INLINE hn::Vec<DF> Exp2OfFraction(DF df, hn::Vec<DF> fraction, const FloatPower& coefficients) {
  const auto& exp2 = coefficients.exp2Series;
  const auto squared = hn::Mul(fraction, fraction);
  const auto fourth = hn::Mul(squared, squared);
  return hn::MulAdd(hn::MulAdd(Pair(df, exp2[6], exp2[7], fraction), squared,
                               Pair(df, exp2[4], exp2[5], fraction)),
                    fourth,
                    hn::MulAdd(Pair(df, exp2[2], exp2[3], fraction), squared,
                               Pair(df, exp2[0], exp2[1], fraction)));
}

// value 2^whole for whole-valued floats in [-127, 129], in two exact steps
// of powers of two within the normal range. A whole-valued float w below
// 2^22 in magnitude plus 1.5 2^23 has the bits of 1.5 2^23 plus w.
template <class DF>
HWY_INLINE hn::Vec<DF> TimesPowerOfTwo(DF df, hn::Vec<DF> value, hn::Vec<DF> whole) {
  const hn::RebindToSigned<DF> di;
  constexpr float kIntegerShift = 0x1.8p23f;
  constexpr std::int32_t kBitsOfIntegerShift = 0x4b400000;
  const auto exponent = hn::Sub(hn::BitCast(di, hn::Add(whole, hn::Set(df, kIntegerShift))),
                                hn::Set(di, kBitsOfIntegerShift));
  const auto half = hn::ShiftRight<1>(exponent);
  const auto powerOfTwo = [&](auto power) {
    return hn::BitCast(df,
                       hn::ShiftLeft<kFractionBits>(hn::Add(power, hn::Set(di, kExponentBias))));
  };
  return hn::Mul(hn::Mul(value, powerOfTwo(half)), powerOfTwo(hn::Sub(exponent, half)));
}

// x^a for each lane that holds a normal float; 0 and +inf lanes are returned
// as they are, which is what pow gives. Callers turn every other lane into 0.
template <class DF>
HWY_INLINE hn::Vec<DF> RaiseFloats(DF df, hn::Vec<DF> x, const FloatPower& coefficients) {
  const hn::RebindToSigned<DF> di;

  // x = m 2^k with m in [sqrt(1/2), sqrt(2)): subtracting the bits of
  // sqrt(1/2) carries into the exponent field exactly when m would reach
  // sqrt(2). (The float just below sqrt(1/2), so m may pass sqrt(2) by an ulp.)
  constexpr std::int32_t kBitsOfSqrtHalf = 0x3f3504f3;
  const auto bits = hn::BitCast(di, x);
  const auto octave = hn::ShiftRight<kFractionBits>(hn::Sub(bits, hn::Set(di, kBitsOfSqrtHalf)));
  const auto mantissa = hn::BitCast(df, hn::Sub(bits, hn::ShiftLeft<kFractionBits>(octave)));
  const auto octaves = hn::ConvertTo(df, octave);

  // a k as high + low, so that its rounding does not grow with k: high is
  // exact, and so is the fraction its nearest integer leaves.
  const auto high = hn::Mul(hn::Set(df, coefficients.exponentHigh), octaves);
  const auto low = hn::Mul(hn::Set(df, coefficients.exponentLow), octaves);
  const auto highWhole = hn::Round(high);
  const auto sum = hn::Add(hn::Sub(high, highWhole),
                           hn::Add(ScaledLog2(df, mantissa, coefficients), low));  // in [-1, 1]
  const auto sumWhole = hn::Round(sum);
  const auto fraction = hn::Sub(sum, sumWhole);  // exact, in [-1/2, 1/2]

  const auto raised =
      TimesPowerOfTwo(df, Exp2OfFraction(df, fraction, coefficients), hn::Add(highWhole, sumWhole));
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

void PowerSpectrum(std::size_t bins, const float* pairs, float* powers) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(PowerSpectrumKernel)(bins, pairs, powers);
}

FloatPower::FloatPower(double exponent) {
  assert(exponent > 0.0 && exponent <= 1.0);
  exponentHigh = static_cast<float>(std::round(std::ldexp(exponent, kExponentHighBits)) /
                                    std::ldexp(1.0, kExponentHighBits));
  exponentLow = static_cast<float>(exponent - exponentHigh);
  const long double ln2 = std::log(2.0L);
  const long double logScale = 2.0L * exponent / ln2;
  for (int j = 0; j < kLogTerms; ++j) {
    logSeries[static_cast<std::size_t>(j)] = static_cast<float>(logScale / (2 * j + 1));
  }
  long double term = 1.0L;
  for (int j = 0; j < kExp2Terms; ++j) {
    exp2Series[static_cast<std::size_t>(j)] = static_cast<float>(term);
    term = term * ln2 / (j + 1);
  }
}

void WhitenBins(std::size_t bins, const float* powers, const float* envelope,
                const FloatPower& envelopePower, float floor, NegativeEnvelope negatives,
                float* whitenedPairs) {
  if (bins > 0) {
    HWY_DYNAMIC_DISPATCH(WhitenBinsKernel)
    (bins, powers, envelope, envelopePower, floor, negatives, whitenedPairs);
  }
}

void ScaleRealParts(std::size_t bins, float* pairs, const float* gains) {
  if (bins > 0) HWY_DYNAMIC_DISPATCH(ScaleRealPartsKernel)(bins, pairs, gains);
}

SamplePeak MeasurePeak(std::size_t count, const float* samples) {
  return HWY_DYNAMIC_DISPATCH(MeasurePeakKernel)(count, samples);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
