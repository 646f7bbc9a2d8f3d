// The per-peak measurement of the harmonic alignment, compiled once for
// every instruction set that Highway targets; the first call picks the best
// one the processor runs. Rows are read through gathers at the peaks' bins;
// the peaks past the last whole vector run on one-lane vectors. The file is
// compiled without contracting products and sums into fused multiply-adds.

#undef HWY_TARGET_INCLUDE
// Highway includes the file named here once per instruction set, so the path must lead back to
// this very file. Each pass compiles the kernels into a namespace of its own.
#define HWY_TARGET_INCLUDE "vocoder/hop/peak_measure_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/peak_measure_kernels.h"
#include "vocoder/hop/phase_math-inl.h"
#include "vocoder/hop/phase_math.h"

// Opens the region compiled for the current instruction set. The vector code must stay between
// this and its closing counterpart.
HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::phase_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;
using phase_vectors::HWY_NAMESPACE::Ramp;
using phase_vectors::HWY_NAMESPACE::Wrap;

// 2^23: every float from here up is whole, so (x + 2^23) - 2^23 rounds a
// smaller non-negative x to a whole number (ties to even); from here up a
// whole number's neighbours need not be floats.
constexpr float kNoFraction = 8388608.0f;

// The spacing that peak k, at `position` on harmonic `harmonic`, leaves; the
// spacings of the harmonics nearest the first guess are ready.
HWY_INLINE float NextSpacing(std::size_t k, float position, float harmonic, float spacing0,
                             const PeakMeasures& measures) {
  // Both values are whole, so the exact comparisons are reliable. A guess of NaN fails all three
  // and falls through to the formula below.
  const float offset = harmonic - measures.guess[k];
  if (offset == 0.0f) return measures.refined[1][k];
  if (offset == 1.0f) return measures.refined[2][k];
  if (offset == -1.0f) return measures.refined[0][k];
  const float perHarmonic = position / harmonic;
  // The fourth root sets how far a peak may pull the spacing: harmonic 1 stays at spacing0,
  // harmonic 16 goes halfway. A peak at 205 on harmonic 16 with spacing0 = 12 measures 12.8125 and
  // leaves 12.40625.
  return perHarmonic + (spacing0 - perHarmonic) / std::sqrt(std::sqrt(harmonic));
}

// Computes what depends on a peak alone and not on the spacing that earlier peaks leave, so all
// lanes can run at once. The walk and the decision read the rows written here.
void MeasurePeaksKernel(std::size_t count, const int* peaks, float slope, int freeAbove,
                        float spacing0, const PeakSources& rows, const PeakMeasures& out) {
  const auto body = [&](auto dd, std::size_t k) {
    // The vectors are sized by doubles; the float and int vectors have the same number of lanes,
    // so each bin can be widened in place.
    const hn::Rebind<float, decltype(dd)> df;
    const hn::Rebind<int, decltype(dd)> di;
    const auto bins = hn::LoadU(di, peaks + k);
    const auto phase = hn::GatherIndex(df, rows.phase, bins);
    // The sum is formed in double and rounded to float once. In float, slope x bin would lose the
    // fine part of the phase at high bins.
    const auto target = hn::DemoteTo(
        df,
        hn::Add(hn::Mul(hn::Set(dd, slope), hn::PromoteTo(dd, bins)), hn::PromoteTo(dd, phase)));
    const auto deviation = Wrap(df, hn::Sub(target, hn::GatherIndex(df, rows.synthesis, bins)));
    const auto zero = hn::Zero(df);
    const auto before = hn::GatherIndex(df, rows.previous, bins);
    const auto last = hn::GatherIndex(df, rows.last, bins);
    // True when three deviations in a row stay on one side of zero and get strictly smaller, such
    // as 0.5, 0.3, 0.2.
    const auto shrinking = hn::Or(
        hn::And(hn::And(hn::Gt(before, last), hn::Gt(last, deviation)), hn::Gt(deviation, zero)),
        hn::And(hn::And(hn::Lt(before, last), hn::Lt(last, deviation)), hn::Lt(deviation, zero)));
    // A slow decline tightens the tolerance most: 0.5 down to 0.2 is a ratio of 2.5 and gives
    // 0.625, while a ratio of 4 or more gives 1. A deviation of 0 makes the division meaningless,
    // but such a lane is never shrinking and takes 1 instead.
    const auto factor =
        hn::Add(hn::Set(df, 0.25f),
                hn::Mul(hn::Set(df, 0.75f), Ramp(df, hn::Div(before, deviation), 1.0f, 4.0f)));
    hn::StoreU(deviation, df, out.deviation + k);
    hn::StoreU(hn::IfThenElse(shrinking, factor, hn::Set(df, 1.0f)), df, out.shrink + k);
    // An exact 0 in these rows stands for an accepted peak, the value DecidePeaks writes for one.
    // Two in a row earn 0.2, the last alone 0.15.
    const auto lastAccepted = hn::Eq(last, zero);
    const auto bonus = hn::IfThenElse(hn::Eq(before, zero), hn::Set(df, 0.2f), hn::Set(df, 0.15f));
    hn::StoreU(hn::IfThenElseZero(lastAccepted, bonus), df, out.bonus + k);
    // Exceeds 1 only where the transient ramp is above the peakiness ramp. A transient value of
    // 0.55 and a peakiness of 3 give about 0.5 + 0.75 = 1.25; a value of 0.4 or less never
    // suffices.
    const auto noisy =
        hn::Add(Ramp(df, hn::GatherIndex(df, rows.binTransient, bins), 0.4f, 0.7f),
                hn::Sub(hn::Set(df, 1.0f),
                        Ramp(df, hn::GatherIndex(df, rows.peakiness, bins), 2.0f, 6.0f)));
    const auto high = hn::RebindMask(df, hn::Gt(bins, hn::Set(di, freeAbove)));
    const auto anyDeviation = hn::And(hn::Gt(noisy, hn::Set(df, 1.0f)), high);
    hn::StoreU(hn::IfThenElseZero(anyDeviation, hn::Set(df, 1.0f)), df, out.acceptAny + k);
    const auto position = hn::ConvertTo(df, bins);
    // From 2^23 up a harmonic number's neighbours need not be floats: no guess.
    const auto nearest = hn::Round(hn::Div(position, hn::Set(df, spacing0)));
    // Also false for infinity and NaN, so those lanes get no guess either.
    const auto whole = hn::Lt(hn::Abs(nearest), hn::Set(df, kNoFraction));
    const auto guess = hn::IfThenElse(whole, nearest, hn::NaN(df));
    hn::StoreU(guess, df, out.guess + k);
    // Prepares the harmonic below the guess, the guess and the one above, with the operations of
    // NextSpacing in the same order so that the results agree. The entry for harmonic 0 is not
    // usable, but it is never read because harmonic 0 does not count as on the grid.
    for (int j = 0; j < 3; ++j) {
      const auto harmonic = hn::Add(guess, hn::Set(df, static_cast<float>(j - 1)));
      const auto perHarmonic = hn::Div(position, harmonic);
      const auto root = hn::Sqrt(hn::Sqrt(harmonic));
      const auto refined =
          hn::Add(perHarmonic, hn::Div(hn::Sub(hn::Set(df, spacing0), perHarmonic), root));
      hn::StoreU(refined, df, out.refined[j] + k);
    }
  };
  ForEachVector<double>(count, body);
}

// One peak of the walk, as the formula reads.
HWY_INLINE float PlaceOnePeak(std::size_t k, int bin, float spacing, float spacing0,
                              const PeakMeasures& measures, float* onHarmonic, float* distance) {
  const auto position = static_cast<float>(bin);
  const float quotient = position / spacing;
  const float harmonic = quotient >= 0.0f && quotient < kNoFraction
                             ? (quotient + kNoFraction) - kNoFraction
                             : static_cast<float>(static_cast<int>(NearestEven(quotient)));
  const float centre = harmonic * spacing;
  // Harmonic 0 is left out because the next spacing divides by the harmonic. With a spacing of
  // 10.3, bin 52 is nearest harmonic 5, whose centre is 51.5, so it is on; exactly 2 bins away
  // would be off.
  const bool on = harmonic != 0.0f && centre - 2.0f < position && position < centre + 2.0f;
  onHarmonic[k] = on ? 1.0f : 0.0f;
  distance[k] = std::fabs(position - centre);
  // A peak off the grid leaves the spacing as it was.
  return on ? NextSpacing(k, position, harmonic, spacing0, measures) : spacing;
}

// Each peak on a harmonic changes the spacing for the peaks after it, so the walk is serial by
// nature. It tries a whole vector with the current spacing and keeps the lanes up to the first
// such peak. MeasurePeaks must have filled the measures with the same spacing0.
float WalkHarmonicGridKernel(std::size_t count, const int* peaks, float spacing, float spacing0,
                             const PeakMeasures& measures, float* onHarmonic, float* distance) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  const auto noFraction = hn::Set(df, kNoFraction);
  const auto two = hn::Set(df, 2.0f);
  const auto zero = hn::Zero(df);
  std::size_t k = 0;
  while (k + lanes <= count) {
    const auto position = hn::ConvertTo(df, hn::LoadU(di, peaks + k));
    const auto quotient = hn::Div(position, hn::Set(df, spacing));
    // Quotients outside the usual range (a spacing gone astray) go one by one.
    if (!hn::AllTrue(df, hn::And(hn::Ge(quotient, zero), hn::Lt(quotient, noFraction)))) {
      for (const std::size_t end = k + lanes; k < end; ++k)
        spacing = PlaceOnePeak(k, peaks[k], spacing, spacing0, measures, onHarmonic, distance);
      // The single steps may have brought the spacing back into range, so the next round tries a
      // whole vector again.
      continue;
    }
    const auto harmonic = hn::Sub(hn::Add(quotient, noFraction), noFraction);
    const auto centre = hn::Mul(harmonic, hn::Set(df, spacing));
    const auto on = hn::And(
        hn::Ne(harmonic, zero),
        hn::And(hn::Lt(hn::Sub(centre, two), position), hn::Lt(position, hn::Add(centre, two))));
    // Every lane is stored; those after the first on a harmonic are placed
    // again from there with the spacing it leaves.
    hn::StoreU(hn::IfThenElseZero(on, hn::Set(df, 1.0f)), df, onHarmonic + k);
    hn::StoreU(hn::Abs(hn::Sub(position, centre)), df, distance + k);
    const std::intptr_t first = hn::FindFirstTrue(df, on);
    // No lane changed the spacing, so all of them were placed with the right one and are final.
    if (first < 0) {
      k += lanes;
      continue;
    }
    const auto lane = static_cast<std::size_t>(first);
    spacing = NextSpacing(k + lane, hn::ExtractLane(position, lane),
                          hn::ExtractLane(harmonic, lane), spacing0, measures);
    // With 8 lanes and the first hit in lane 2, k moves on by 3 and the other five peaks are
    // placed again. At least one peak is settled per round, so the loop ends.
    k += lane + 1;
  }
  // Fewer peaks than lanes remain; a full vector would read and write past the end of the rows.
  for (; k < count; ++k)
    spacing = PlaceOnePeak(k, peaks[k], spacing, spacing0, measures, onHarmonic, distance);
  return spacing;
}

// Needs the results of both MeasurePeaks and the walk. The peaks no longer depend on each other
// here.
void DecidePeaksKernel(std::size_t count, const PeakMeasures& measures, const PeakPlaces& places,
                       float* accepted, float* next) {
  ForEachVector<float>(count, [&](auto df, std::size_t k) {
    const auto zero = hn::Zero(df);
    const auto nearTolerance = hn::LoadU(df, places.near + k);
    const auto farTolerance = hn::LoadU(df, places.far + k);
    const auto ramp =
        Ramp(df, hn::LoadU(df, places.distance + k), places.nearDistance, places.farDistance);
    // Slides from the near to the far tolerance with the distance from the harmonic: near 1.0 and
    // far 0.4 give 0.7 halfway along the ramp. Peaks off the grid take the far tolerance whatever
    // their distance.
    const auto onHarmonic =
        hn::Add(nearTolerance, hn::Mul(ramp, hn::Sub(farTolerance, nearTolerance)));
    auto tolerance = hn::IfThenElse(hn::Ne(hn::LoadU(df, places.onHarmonic + k), zero), onHarmonic,
                                    farTolerance);
    // Shrinking needs a last deviation other than 0 and the bonus one of exactly 0, so at most one
    // of the two changes a peak's tolerance.
    tolerance = hn::Mul(tolerance, hn::LoadU(df, measures.shrink + k));
    const auto bonus = hn::LoadU(df, measures.bonus + k);
    // The bonus is a share of the smaller of the tolerance and what is left up to pi, so a
    // tolerance below pi stays below it. With a bonus of 0.2, 1.0 grows to 1.2 but 3.0 only to
    // about 3.03.
    const auto rest = hn::Sub(hn::Set(df, kPi), tolerance);
    const auto smaller = hn::IfThenElse(hn::Lt(rest, tolerance), rest, tolerance);
    tolerance =
        hn::IfThenElse(hn::Ne(bonus, zero), hn::Add(tolerance, hn::Mul(bonus, smaller)), tolerance);
    // Comes last so that it replaces the tolerance worked out above instead of being scaled by it.
    tolerance = hn::IfThenElse(hn::Ne(hn::LoadU(df, measures.acceptAny + k), zero),
                               hn::Set(df, places.acceptAll), tolerance);
    const auto deviation = hn::LoadU(df, measures.deviation + k);
    const auto take = hn::Le(hn::Abs(deviation), tolerance);
    hn::StoreU(hn::IfThenElseZero(take, hn::Set(df, 1.0f)), df, accepted + k);
    // A taken peak leaves 0 and a refused one its deviation, the form in which MeasurePeaks reads
    // earlier deviations. A NaN deviation fails the comparison and is refused.
    hn::StoreU(hn::IfThenZeroElse(take, deviation), df, next + k);
  });
}

}  // namespace vmOskel_v1_2::phase_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::phase_kernels {

// Makes the table of one kernel's versions, one per instruction set, from which the dispatching
// call below chooses. It belongs in the part that is compiled once.
HWY_EXPORT(MeasurePeaksKernel);
HWY_EXPORT(DecidePeaksKernel);
HWY_EXPORT(WalkHarmonicGridKernel);

void MeasurePeaks(std::size_t count, const int* peaks, float slope, int freeAbove, float spacing0,
                  const PeakSources& rows, const PeakMeasures& out) {
  HWY_DYNAMIC_DISPATCH(MeasurePeaksKernel)(count, peaks, slope, freeAbove, spacing0, rows, out);
}

// Runs between MeasurePeaks and DecidePeaks. The returned spacing is the one left after the last
// peak, or the one passed in when count is 0.
float WalkHarmonicGrid(std::size_t count, const int* peaks, float spacing, float spacing0,
                       const PeakMeasures& measures, float* onHarmonic, float* distance) {
  return HWY_DYNAMIC_DISPATCH(WalkHarmonicGridKernel)(count, peaks, spacing, spacing0, measures,
                                                      onHarmonic, distance);
}

void DecidePeaks(std::size_t count, const PeakMeasures& measures, const PeakPlaces& places,
                 float* accepted, float* next) {
  HWY_DYNAMIC_DISPATCH(DecidePeaksKernel)(count, measures, places, accepted, next);
}

}  // namespace vmOskel_v1_2::phase_kernels
#endif  // HWY_ONCE
