// The region kernels, compiled once for every instruction set that Highway
// targets. A region's bins are gathered one offset at a time for all lanes,
// each lane stopping at its own region's end. A step works on as many regions
// as one vector holds doubles, as the peak frequency is found in double; the
// regions past the last whole vector run through the same code on one-lane
// vectors. The file is compiled without contracting products and sums into
// fused multiply-adds, which would round differently from the formulas.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/region_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/phase_math-inl.h"
#include "vocoder/hop/region_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::region_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using phase_vectors::HWY_NAMESPACE::Ramp;

// std::clamp(x, lo, hi) of every lane.
template <class DF>
HWY_INLINE hn::Vec<DF> Clamp(DF df, hn::Vec<DF> x, float lo, float hi) {
  const auto low = hn::Set(df, lo);
  const auto high = hn::Set(df, hi);
  return hn::IfThenElse(hn::Lt(x, low), low, hn::IfThenElse(hn::Lt(high, x), high, x));
}

// Calls body(doubles, floats, ints, index) for each whole vector of doubles
// from index 0, then for each remaining index with one-lane tags; `floats`
// and `ints` hold as many lanes as `doubles`.
template <class Body>
HWY_INLINE void ForEachRegionVector(int count, const Body& body) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<double>(
      static_cast<std::size_t>(count), [&](auto doubles, std::size_t i) {
        body(doubles, hn::Rebind<float, decltype(doubles)>(), hn::Rebind<int, decltype(doubles)>(),
             i);
      });
}

void ScoreRegionsKernel(int count, const RegionScoring& scoring) {
  ForEachRegionVector(count, [&](auto dd, auto df, auto di, std::size_t i) {
    const auto starts = hn::LoadU(di, scoring.starts + i);
    const auto lengths = hn::Sub(hn::LoadU(di, scoring.ends + i), starts);
    const int longest = hn::GetLane(hn::MaxOfLanes(di, lengths));
    auto previousEnergy = hn::Zero(df);
    auto energy = hn::Zero(df);
    auto sum = hn::Zero(df);
    for (int offset = 0; offset < longest; ++offset) {
      const auto at = hn::Set(di, offset);
      const auto inside = hn::Lt(at, lengths);
      // A lane past its region's end reads its first bin and keeps its sums.
      const auto bins = hn::IfThenElse(inside, hn::Add(starts, at), starts);
      const auto before = hn::GatherIndex(df, scoring.previous, bins);
      const auto now = hn::GatherIndex(df, scoring.magnitude, bins);
      const auto adding = hn::RebindMask(df, inside);
      previousEnergy =
          hn::IfThenElse(adding, hn::Add(previousEnergy, hn::Mul(before, before)), previousEnergy);
      energy = hn::IfThenElse(adding, hn::Add(energy, hn::Mul(now, now)), energy);
      sum = hn::IfThenElse(adding, hn::Add(sum, now), sum);
    }
    const auto peaks = hn::PromoteTo(dd, hn::LoadU(di, scoring.peaks + i));
    const auto peakHz =
        hn::DemoteTo(df, hn::Div(hn::Mul(hn::Set(dd, scoring.sampleRate), peaks),
                                 hn::Set(dd, static_cast<double>(scoring.fftSize))));
    const auto one = hn::Set(df, 1.0f);
    // The energy a partial may gain per frame: more for low peaks (25 times
    // below 1500 Hz), less for high ones (twice above 3500 Hz).
    const auto falling = hn::Mul(
        hn::Div(hn::Sub(peakHz, hn::Set(df, 1500.0f)), hn::Set(df, 2000.0f)), hn::Set(df, 23.0f));
    const auto allowed = hn::Div(Clamp(df, hn::Sub(hn::Set(df, 25.0f), falling), 2.0f, 25.0f),
                                 hn::Set(df, scoring.overlapCount));
    const auto floor = hn::Set(df, 1e-9f);
    const auto rise = Ramp(
        df, energy, hn::Mul(previousEnergy, hn::Add(one, allowed)),
        hn::Add(floor, hn::Mul(previousEnergy, hn::Add(one, hn::Mul(hn::Set(df, 1.5f), allowed)))));
    const auto spread =
        hn::Div(hn::Sqrt(hn::Mul(energy, hn::ConvertTo(df, lengths))), hn::Add(floor, sum));
    const auto peaked = Ramp(df, spread, one, hn::Set(df, 1.5f));
    const auto readiness = hn::Set(df, scoring.readiness);
    const auto flat = hn::Mul(hn::Mul(hn::Set(df, 0.5f), readiness), hn::Sub(one, peaked));
    hn::StoreU(hn::Add(flat, hn::Mul(rise, readiness)), df, scoring.scores + i);
  });
}

void WeighRegionsKernel(int count, const ChannelAgreement& agreement) {
  ForEachRegionVector(count, [&](auto, auto df, auto di, std::size_t i) {
    const auto peaks = hn::LoadU(di, agreement.peaks + i);
    auto largest = hn::GatherIndex(df, agreement.spectra[0].magnitude.data(), peaks);
    auto smallest = largest;
    for (int c = 1; c < agreement.channels; ++c) {
      const auto m = hn::GatherIndex(df, agreement.spectra[c].magnitude.data(), peaks);
      largest = hn::IfThenElse(hn::Lt(largest, m), m, largest);
      smallest = hn::IfThenElse(hn::Lt(m, smallest), m, smallest);
    }
    const auto difference = hn::Div(hn::Sub(largest, smallest),
                                    hn::Add(hn::Add(largest, smallest), hn::Set(df, 1e-6f)));
    const auto ramp = Ramp(df, hn::Mul(difference, hn::Set(df, agreement.tolerance)), hn::Zero(df),
                           hn::Set(df, agreement.fullDifference));
    hn::StoreU(hn::Sqrt(hn::Sub(hn::Set(df, 1.0f), ramp)), df, agreement.weights + i);
  });
}

void SpreadOverRegionsKernel(int count, const int* starts, const int* ends, const float* values,
                             float* row) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // The end of the run of touching regions that region k belongs to: a store
  // may run past a region's end up to there, as the regions after it in the
  // run overwrite those bins.
  int touchingEnd = 0;
  for (int k = 0; k < count; ++k) {
    const int start = starts[k];
    const int end = std::max(start, ends[k]);
    if (k == 0 || start != ends[k - 1]) {
      int last = k;
      while (last + 1 < count && starts[last + 1] == ends[last] &&
             ends[last + 1] >= starts[last + 1]) {
        ++last;
      }
      touchingEnd = std::max(start, ends[last]);
    }
    const auto value = hn::Set(d, values[k]);
    int bin = start;
    for (; bin + lanes <= end; bin += lanes)
      hn::StoreU(value, d, row + bin);
    if (bin == end) continue;
    if (bin + lanes <= touchingEnd) {
      hn::StoreU(value, d, row + bin);
    } else if (end - lanes >= start) {
      hn::StoreU(value, d, row + end - lanes);
    } else {
      for (; bin < end; ++bin)
        row[bin] = values[k];
    }
  }
}

void ResetRegionsKernel(int count, const RegionReset& reset) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto zero = hn::Zero(d);
  const auto one = hn::Set(d, 1.0f);
  for (int k = 0; k < count; ++k) {
    const bool all = reset.scores == nullptr || reset.scores[k] > reset.threshold;
    const auto resetAll = hn::Set(d, all ? 1.0f : 0.0f);
    const int end = reset.ends[k];
    int bin = reset.starts[k];
    // Whole vectors, the last reaching past the region's end to rewrite the
    // values it found there, while they stay inside the rows.
    for (; bin < end && bin + lanes <= reset.rowSize; bin += lanes) {
      const auto mark = hn::LoadU(d, reset.marks + bin);
      const auto taken = hn::And(hn::FirstN(d, static_cast<std::size_t>(end - bin)),
                                 hn::Or(hn::Ne(resetAll, zero), hn::Ne(mark, zero)));
      const auto phase = hn::LoadU(d, reset.phase + bin);
      const auto synth = hn::LoadU(d, reset.synthPhase + bin);
      hn::StoreU(hn::IfThenElse(taken, phase, synth), d, reset.synthPhase + bin);
      hn::StoreU(hn::IfThenElse(taken, one, mark), d, reset.marks + bin);
    }
    for (; bin < end; ++bin) {
      if (all || reset.marks[bin] != 0.0f) {
        reset.synthPhase[bin] = reset.phase[bin];
        reset.marks[bin] = 1.0f;
      }
    }
  }
}

}  // namespace vmOskel_v1_2::region_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::region_kernels {

HWY_EXPORT(ScoreRegionsKernel);
HWY_EXPORT(WeighRegionsKernel);
HWY_EXPORT(SpreadOverRegionsKernel);
HWY_EXPORT(ResetRegionsKernel);

void ScoreRegions(int count, const RegionScoring& scoring) {
  HWY_DYNAMIC_DISPATCH(ScoreRegionsKernel)(count, scoring);
}

void WeighRegions(int count, const ChannelAgreement& agreement) {
  HWY_DYNAMIC_DISPATCH(WeighRegionsKernel)(count, agreement);
}

void SpreadOverRegions(int count, const int* starts, const int* ends, const float* values,
                       float* row) {
  HWY_DYNAMIC_DISPATCH(SpreadOverRegionsKernel)(count, starts, ends, values, row);
}

void ResetRegions(int count, const RegionReset& reset) {
  HWY_DYNAMIC_DISPATCH(ResetRegionsKernel)(count, reset);
}

}  // namespace vmOskel_v1_2::region_kernels
#endif  // HWY_ONCE
