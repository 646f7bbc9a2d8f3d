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
  ForEachVector<double>(bins, [&](auto dd, std::size_t b) {
    const hn::Rebind<float, decltype(dd)> df;
    hn::Vec<decltype(df)> re;
    hn::Vec<decltype(df)> im;
    hn::LoadInterleaved2(df, pairs + 2 * b, re, im);
    const auto re2 = hn::PromoteTo(dd, re);
    const auto im2 = hn::PromoteTo(dd, im);
    // Squares of floats are exact in double, so fused or not the sum is
    // rounded once.
    hn::StoreU(hn::DemoteTo(df, hn::Add(hn::Mul(re2, re2), hn::Mul(im2, im2))), df, powers + b);
  });
}

// 2^(a k) for each lane, with k = octave + kLowestOctave and octave in
// [0, kOctaves). On eight-lane vectors the three digit tables fill a register
// each, and lookups within registers beat a gather; narrower vectors gather
// from memory the same products, formed in the same order, so that both agree
// bit for bit.
template <class DD>
HWY_INLINE hn::Vec<DD> OctavePower(DD dd, const FloatPowerTable& table,
                                   hn::Vec<hn::RebindToSigned<DD>> octave) {
  if constexpr (hn::MaxLanes(dd) == 8) {
    const auto lookUp = [dd](const auto& digitTable, auto index) {
      return hn::TableLookupLanes(hn::LoadU(dd, digitTable.data()), hn::IndicesFromVec(dd, index));
    };
    const auto digitMask = hn::Set(hn::RebindToSigned<DD>(), FloatPowerTable::kDigitValues - 1);
    return hn::Mul(
        hn::Mul(
            lookUp(table.highOctavePower, hn::ShiftRight<2 * FloatPowerTable::kDigitBits>(octave)),
            lookUp(table.middleOctavePower,
                   hn::And(hn::ShiftRight<FloatPowerTable::kDigitBits>(octave), digitMask))),
        lookUp(table.lowOctavePower, hn::And(octave, digitMask)));
  } else {
    return hn::GatherIndex(dd, table.octavePower.data(), octave);
  }
}

// x^a from the table for each lane that holds a positive finite float (the
// lanes from a double beyond the float range would read outside the table);
// 0, +inf and NaN lanes are returned as they are, which is what pow gives, and
// so are negative lanes, which callers turn into 0 first.
template <class DD>
HWY_INLINE hn::Vec<DD> RaiseFloats(DD dd, hn::Vec<DD> x, const FloatPowerTable& table) {
  const hn::RebindToUnsigned<DD> du;
  const hn::RebindToSigned<DD> di;
  const auto inRange = hn::And(hn::Gt(x, hn::Zero(dd)),
                               hn::Lt(x, hn::Set(dd, std::numeric_limits<double>::infinity())));
  const auto bits = hn::BitCast(du, hn::IfThenElse(inRange, x, hn::Set(dd, 1.0)));
  constexpr int kFractionBits = 52;
  constexpr std::uint64_t kExponentBias = 1023;
  constexpr int kBelowSegment = kFractionBits - FloatPowerTable::kSegmentBits;
  const auto octave =
      hn::BitCast(di, hn::Sub(hn::ShiftRight<kFractionBits>(bits),
                              hn::Set(du, kExponentBias + FloatPowerTable::kLowestOctave)));
  const auto octavePower = OctavePower(dd, table, octave);

  const auto segment = hn::BitCast(di, hn::And(hn::ShiftRight<kBelowSegment>(bits),
                                               hn::Set(du, FloatPowerTable::kSegments - 1)));
  const auto fraction = hn::And(bits, hn::Set(du, (std::uint64_t{1} << kFractionBits) - 1));
  const auto mantissa = hn::BitCast(dd, hn::Or(fraction, hn::BitCast(du, hn::Set(dd, 1.0))));
  // The segment's start, exact, then its centre; m - centre is exact too.
  const auto start = hn::BitCast(
      dd,
      hn::AndNot(hn::Set(du, (std::uint64_t{1} << kBelowSegment) - 1), hn::BitCast(du, mantissa)));
  const auto centre = hn::Add(start, hn::Set(dd, 0.5 / FloatPowerTable::kSegments));
  const auto offset =
      hn::Div(hn::Sub(mantissa, centre), centre);  // the ratio to the centre, less 1
  auto series = hn::Set(dd, table.series[FloatPowerTable::kSeriesTerms - 1]);
  for (int n = FloatPowerTable::kSeriesTerms - 2; n >= 0; --n) {
    series = hn::MulAdd(series, offset, hn::Set(dd, table.series[static_cast<std::size_t>(n)]));
  }
  series = hn::Mul(series, offset);  // (1 + offset)^exponent - 1
  const auto segmentPower = hn::GatherIndex(dd, table.segmentPower.data(), segment);
  const auto raised = hn::Mul(octavePower, hn::MulAdd(segmentPower, series, segmentPower));
  return hn::IfThenElse(inRange, raised, x);
}

void WhitenBinsKernel(std::size_t bins, const float* powers, const float* envelope,
                      const FloatPowerTable& table, double floor, float* whitenedPairs) {
  ForEachVector<double>(bins, [&](auto dd, std::size_t b) {
    const hn::Rebind<float, decltype(dd)> df;
    const auto power = hn::PromoteTo(dd, hn::LoadU(df, powers + b));
    const auto read = hn::PromoteTo(dd, hn::LoadU(df, envelope + b));
    const auto positive = hn::IfThenElseZero(hn::Gt(read, hn::Zero(dd)), read);
    const auto raised = RaiseFloats(dd, positive, table);
    const auto whitened = hn::DemoteTo(df, hn::Div(power, hn::Add(raised, hn::Set(dd, floor))));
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

FloatPowerTable::FloatPowerTable(double exponent) {
  assert(exponent > 0.0 && exponent <= 1.0);
  const auto power = static_cast<long double>(exponent);
  for (int segment = 0; segment < kSegments; ++segment) {
    const long double centre = 1.0L + (segment + 0.5L) / kSegments;
    segmentPower[static_cast<std::size_t>(segment)] = static_cast<double>(std::pow(centre, power));
  }
  for (int digit = 0; digit < kDigitValues; ++digit) {
    const auto index = static_cast<std::size_t>(digit);
    highOctavePower[index] = static_cast<double>(
        std::exp2(power * (kDigitValues * kDigitValues * digit + kLowestOctave)));
    middleOctavePower[index] = static_cast<double>(std::exp2(power * (kDigitValues * digit)));
    lowOctavePower[index] = static_cast<double>(std::exp2(power * digit));
  }
  for (int octave = 0; octave < kOctaves; ++octave) {
    octavePower[static_cast<std::size_t>(octave)] =
        highOctavePower[static_cast<std::size_t>(octave >> (2 * kDigitBits))] *
        middleOctavePower[static_cast<std::size_t>((octave >> kDigitBits) & (kDigitValues - 1))] *
        lowOctavePower[static_cast<std::size_t>(octave & (kDigitValues - 1))];
  }
  long double coefficient = 1.0L;
  for (int n = 1; n <= kSeriesTerms; ++n) {
    coefficient = coefficient * (power - (n - 1)) / n;
    series[static_cast<std::size_t>(n - 1)] = static_cast<double>(coefficient);
  }
}

void WhitenBins(std::size_t bins, const float* powers, const float* envelope,
                const FloatPowerTable& envelopePower, double floor, float* whitenedPairs) {
  if (bins > 0) {
    HWY_DYNAMIC_DISPATCH(WhitenBinsKernel)
    (bins, powers, envelope, envelopePower, floor, whitenedPairs);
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
