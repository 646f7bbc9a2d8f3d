// Per-bin phase arithmetic of the vocoder hop, compiled once for every
// instruction set that Highway targets; the first call picks the best one the
// processor runs. Loads and stores are unaligned, and the bins past the last
// whole vector run through the same code on one-lane vectors.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/phase_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/phase_kernels.h"
#include "vocoder/hop/phase_math-inl.h"
#include "vocoder/hop/phase_math.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::phase_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;
using phase_vectors::HWY_NAMESPACE::Ramp;
using phase_vectors::HWY_NAMESPACE::RefinedPeakPosition;
using phase_vectors::HWY_NAMESPACE::Wrap;

template <class V>
HWY_INLINE V Square(V x) {
  return hn::Mul(x, x);
}

void WrapPhasesKernel(std::size_t count, float* phases) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(Wrap(d, hn::LoadU(d, phases + i)), d, phases + i);
  });
}

// The alignment of one vector of bins; false, with nothing stored, when a
// lane's second pass would raise the channel its first pass raised.
template <class D>
HWY_INLINE bool AlignVector(D d, std::size_t i, const float* analysis0, const float* analysis1,
                            float* synthesis0, float* synthesis1, const float* weights,
                            int& lowest) {
  using V = hn::Vec<D>;
  const V turn = hn::Set(d, kTwoPi);
  const V halfTurn = hn::Set(d, kTwoPi / 2.0f);  // the turn shared by two channels
  const V a0 = hn::LoadU(d, analysis0 + i);
  const V a1 = hn::LoadU(d, analysis1 + i);
  const V s0 = Wrap(d, hn::LoadU(d, synthesis0 + i));
  const V s1 = Wrap(d, hn::LoadU(d, synthesis1 + i));
  const V d0 = Wrap(d, hn::Sub(s0, a0));
  const V d1 = Wrap(d, hn::Sub(s1, a1));
  const V mean = hn::Mul(hn::Add(d0, d1), hn::Set(d, 0.5f));

  // Pass 0 raises the smaller difference (channel 0 on a tie), pass 1 the
  // smaller of the two after that.
  const auto firstIsOne = hn::Lt(d1, d0);
  const V raised0 = hn::Add(d0, turn);
  const V raised1 = hn::Add(d1, turn);
  const V e0 = hn::IfThenElse(firstIsOne, d0, raised0);
  const V e1 = hn::IfThenElse(firstIsOne, raised1, d1);
  const auto secondIsOne = hn::Lt(e1, e0);
  if (!hn::AllTrue(d, hn::Xor(firstIsOne, secondIsOne))) return false;

  const V mean1 = hn::Add(mean, halfTurn);
  const V spread0 =
      hn::Add(Square(Wrap(d, hn::Sub(e0, mean1))), Square(Wrap(d, hn::Sub(e1, mean1))));
  const V mean2 = hn::Add(mean1, halfTurn);
  const V spread1 =
      hn::Add(Square(Wrap(d, hn::Sub(raised0, mean2))), Square(Wrap(d, hn::Sub(raised1, mean2))));
  // The search starts from a spread no pair of wrapped differences reaches.
  const V start = hn::Set(d, 1000000.0f);
  const V best = hn::IfThenElse(hn::Lt(spread0, start), spread0, start);
  const auto secondBest = hn::Lt(spread1, best);
  const V common = Wrap(d, hn::IfThenElse(secondBest, mean2, hn::Sub(mean2, halfTurn)));

  const V weight = hn::LoadU(d, weights + i);
  const V out0 = Wrap(d, hn::Add(s0, hn::Mul(weight, Wrap(d, hn::Sub(hn::Add(a0, common), s0)))));
  const V out1 = Wrap(d, hn::Add(s1, hn::Mul(weight, Wrap(d, hn::Sub(hn::Add(a1, common), s1)))));
  hn::StoreU(out0, d, synthesis0 + i);
  hn::StoreU(out1, d, synthesis1 + i);
  const std::size_t last = hn::Lanes(d) - 1;
  lowest = hn::ExtractLane(hn::IfThenElseZero(firstIsOne, hn::Set(d, 1.0f)), last) != 0.0f ? 1 : 0;
  return true;
}

// One bin, lane c holding channel c. The sums over the channels add the two
// lanes in either order, which gives the same bits.
bool AlignTwoChannelsAtKernel(float analysis0, float analysis1, float& synthesis0,
                              float& synthesis1, float weight, int& lowest) {
  const hn::CappedTag<float, 2> d;
  // Vectors of one lane cannot hold both channels: the caller's plain steps
  // align every bin.
  if constexpr (hn::MaxLanes(d) < 2) return false;
  using V = hn::Vec<decltype(d)>;
  const V turn = hn::Set(d, kTwoPi);
  const V halfTurn = hn::Set(d, kTwoPi / 2.0f);
  const auto sum = [&](V v) { return hn::Add(v, hn::Reverse2(d, v)); };
  const auto second = [&](V v) { return hn::GetLane(hn::Reverse2(d, v)); };
  HWY_ALIGN float pair[2] = {analysis0, analysis1};
  const V a = hn::Load(d, pair);
  pair[0] = synthesis0;
  pair[1] = synthesis1;
  const V s = Wrap(d, hn::Load(d, pair));
  const V difference = Wrap(d, hn::Sub(s, a));
  const V mean = hn::Mul(sum(difference), hn::Set(d, 0.5f));

  const bool firstIsOne = second(difference) < hn::GetLane(difference);
  const auto channel0 = hn::FirstN(d, 1);
  const V raised = hn::Add(difference, turn);
  const V e = firstIsOne ? hn::IfThenElse(channel0, difference, raised)
                         : hn::IfThenElse(channel0, raised, difference);
  const bool secondIsOne = second(e) < hn::GetLane(e);
  if (secondIsOne == firstIsOne) return false;

  const V mean1 = hn::Add(mean, halfTurn);
  const float spread0 = hn::GetLane(sum(Square(Wrap(d, hn::Sub(e, mean1)))));
  const V mean2 = hn::Add(mean1, halfTurn);
  const float spread1 = hn::GetLane(sum(Square(Wrap(d, hn::Sub(raised, mean2)))));
  const float best = spread0 < 1000000.0f ? spread0 : 1000000.0f;
  const V common = Wrap(d, spread1 < best ? mean2 : hn::Sub(mean2, halfTurn));
  const V move = Wrap(d, hn::Sub(hn::Add(a, common), s));
  hn::Store(Wrap(d, hn::Add(s, hn::Mul(hn::Set(d, weight), move))), d, pair);
  synthesis0 = pair[0];
  synthesis1 = pair[1];
  lowest = firstIsOne ? 1 : 0;
  return true;
}

std::size_t AlignTwoChannelsKernel(std::size_t count, const float* analysis0,
                                   const float* analysis1, float* synthesis0, float* synthesis1,
                                   const float* weights, int& lowest) {
  const hn::ScalableTag<float> full;
  const std::size_t lanes = hn::Lanes(full);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    if (!AlignVector(full, i, analysis0, analysis1, synthesis0, synthesis1, weights, lowest))
      return i;
  }
  const hn::CappedTag<float, 1> single;
  for (; i < count; ++i) {
    if (!AlignVector(single, i, analysis0, analysis1, synthesis0, synthesis1, weights, lowest))
      return i;
  }
  return count;
}

void LockToRegionPeaksKernel(std::size_t first, std::size_t count, const float* phase,
                             const float* peakiness, const float* peakPhase,
                             const float* peakSynthesis, float lo, float hi, float* synthesis) {
  ForEachVector<float>(count, [&](auto d, std::size_t offset) {
    const std::size_t i = first + offset;
    const auto own = hn::LoadU(d, synthesis + i);
    const auto toPeak = hn::Sub(hn::LoadU(d, phase + i), hn::LoadU(d, peakPhase + i));
    const auto toOwn = hn::Sub(hn::LoadU(d, peakSynthesis + i), own);
    const auto move = Wrap(d, hn::Add(Wrap(d, toPeak), Wrap(d, toOwn)));
    const auto weight = Ramp(d, hn::LoadU(d, peakiness + i), lo, hi);
    hn::StoreU(hn::Add(own, hn::Mul(weight, move)), d, synthesis + i);
  });
}

// The first index of the largest of values[first .. last] (last included),
// as a scalar search with `>` finds it. Most regions fit one vector; longer
// ones are searched in whole vectors and one last vector ending at `last`
// (the maximum does not mind the overlap). A NaN, or a region too close to
// the end of the row for one vector, takes the scalar search.
template <class D>
HWY_INLINE int FirstMaximum(D d, const float* values, int first, int last, int size) {
  const auto lanes = static_cast<int>(hn::Lanes(d));
  const int count = last - first + 1;
  const auto scalar = [&] {
    int best = first;
    for (int i = first + 1; i <= last; ++i)
      best = values[i] > values[best] ? i : best;
    return best;
  };
  if (count <= lanes) {
    if (first + lanes > size) return scalar();
    // Lanes past `last` repeat the first value: the maximum stays, and lane 0
    // wins any tie with them.
    const auto v = hn::IfThenElse(hn::FirstN(d, static_cast<std::size_t>(count)),
                                  hn::LoadU(d, values + first), hn::Set(d, values[first]));
    if (!hn::AllFalse(d, hn::IsNaN(v))) return scalar();
    return first + static_cast<int>(hn::FindFirstTrue(d, hn::Eq(v, hn::MaxOfLanes(d, v))));
  }
  const int tailStart = last + 1 - lanes;
  const auto tail = hn::LoadU(d, values + tailStart);
  auto top = tail;
  auto nan = hn::IsNaN(tail);
  for (int i = first; i < tailStart; i += lanes) {
    const auto v = hn::LoadU(d, values + i);
    top = hn::Max(top, v);
    nan = hn::Or(nan, hn::IsNaN(v));
  }
  if (!hn::AllFalse(d, nan)) return scalar();
  top = hn::MaxOfLanes(d, top);
  for (int i = first; i < tailStart; i += lanes) {
    const intptr_t lane = hn::FindFirstTrue(d, hn::Eq(hn::LoadU(d, values + i), top));
    if (lane >= 0) return i + static_cast<int>(lane);
  }
  return tailStart + static_cast<int>(hn::FindFirstTrue(d, hn::Eq(tail, top)));
}

// The step for the bins b .. b + Lanes(dd) - 1 of one region, whose sources
// are the consecutive bins from `from` on.
template <class DD>
HWY_INLINE void PropagateVector(DD dd, int b, int from, const PropagationFrames& frames,
                                double advance, double perSample, double synthesisAdvance,
                                float* out) {
  const hn::Rebind<float, DD> df;
  const auto previous = hn::PromoteTo(dd, hn::LoadU(df, frames.previousPhase + from));
  const auto before = hn::PromoteTo(dd, hn::LoadU(df, frames.synthesis + from));
  const auto now = hn::PromoteTo(dd, hn::LoadU(df, frames.phase + b));
  const auto turn = hn::Set(dd, advance);
  const auto deviation = hn::DemoteTo(df, hn::Sub(hn::Sub(now, previous), turn));
  const auto turned = hn::Add(turn, hn::PromoteTo(dd, Wrap(df, deviation)));
  const auto frequency = hn::DemoteTo(df, hn::Mul(hn::Set(dd, perSample), turned));
  const auto moved = hn::Mul(hn::Set(dd, synthesisAdvance), hn::PromoteTo(dd, frequency));
  hn::StoreU(hn::DemoteTo(df, hn::Add(moved, before)), df, out + b);
}

// How far the peaks of regions first .. first + count - 1 moved since the
// previous frame (their bins follow them), and the turns of their partials
// over the analysis advance, a vector of regions at a time: with before[j]
// region first + j's peak in the previous frame,
//   where      = before at bin 0 and bins - 1, else
//                RefinedPeakPosition(previousMagnitude, before)
//   advance[j] = (float)(0.5 * perBin * (where + positions[first + j]))
//   shift[j]   = before - peaks[first + j]
template <class DD>
HWY_INLINE void MovesOfPeaks(DD dd, std::size_t j, const PropagationFrames& frames,
                             const PropagationRegions& regions, int first, double halfPerBin,
                             const int* before, int* shift, float* advance) {
  const hn::Rebind<float, DD> df;
  const hn::Rebind<int, DD> di;
  const auto bin = hn::LoadU(di, before + j);
  const auto one = hn::Set(di, 1);
  const auto atEdge = hn::RebindMask(
      df, hn::Or(hn::Eq(bin, hn::Zero(di)), hn::Eq(bin, hn::Set(di, frames.bins - 1))));
  // Bins 0 and bins - 1 have a neighbour on one side only. Their lanes read
  // the magnitudes around the nearest bin that has both, so that no gather
  // leaves the row, and keep their own bin as the position below.
  const auto inside = hn::Min(hn::Max(bin, one), hn::Set(di, frames.bins - 2));
  const float* magnitude = frames.previousMagnitude;
  const auto centre = hn::ConvertTo(df, bin);
  const auto refined = RefinedPeakPosition(
      df, centre, hn::GatherIndex(df, magnitude, hn::Sub(inside, one)),
      hn::GatherIndex(df, magnitude, inside), hn::GatherIndex(df, magnitude, hn::Add(inside, one)));
  const auto where = hn::IfThenElse(atEdge, centre, refined);
  const auto sum = hn::Add(hn::PromoteTo(dd, where),
                           hn::PromoteTo(dd, hn::LoadU(df, regions.positions + first + j)));
  hn::StoreU(hn::DemoteTo(df, hn::Mul(hn::Set(dd, halfPerBin), sum)), df, advance + j);
  hn::StoreU(hn::Sub(bin, hn::LoadU(di, regions.peaks + first + j)), di, shift + j);
}

// Region by region: every bin of a region follows the same peak, so its
// sources are consecutive bins, read without a gather. A region's last
// vector may run into the next region, which is written afterwards; only the
// last region's end, the ends of the row and the bins whose source is limited
// to the row go one lane at a time. The peaks of a batch of regions are
// found before their bins are done, so that the bins' arithmetic does not
// wait on each search.
void PropagateRegionsKernel(const PropagationFrames& frames, const PropagationRegions& regions,
                            float perBin, float perSample, int synthesisAdvance, float* out) {
  if (regions.count == 0) return;
  const hn::ScalableTag<float> df;
  const hn::ScalableTag<double> dd;
  const hn::CappedTag<double, 1> single;
  const auto lanes = static_cast<int>(hn::Lanes(dd));
  const int bins = frames.bins;
  const int writeEnd = regions.ends[regions.count - 1];
  constexpr int kBatch = 64;  // regions whose peaks are found ahead (small stack arrays)
  int before[kBatch];
  int shifts[kBatch];
  float advances[kBatch];
  // 0.5 x perBin is exact in double, so taking it first rounds as the formula does.
  const double halfPerBin = 0.5 * perBin;
  for (int first = 0; first < regions.count; first += kBatch) {
    const int count = std::min(kBatch, regions.count - first);
    for (int j = 0; j < count; ++j) {
      before[j] = FirstMaximum(df, frames.previousMagnitude, regions.starts[first + j],
                               regions.ends[first + j], bins);
    }
    ForEachVector<double>(static_cast<std::size_t>(count), [&](auto d, std::size_t j) {
      MovesOfPeaks(d, j, frames, regions, first, halfPerBin, before, shifts, advances);
    });
    for (int j = 0; j < count; ++j) {
      const int shift = shifts[j];
      const double advance = advances[j];
      const int end = regions.ends[first + j];
      for (int b = regions.starts[first + j]; b < end;) {
        const int from = b + shift;
        if (b + lanes <= writeEnd && from >= 0 && from + lanes <= bins) {
          PropagateVector(dd, b, from, frames, advance, perSample, synthesisAdvance, out);
          b += lanes;
        } else {
          PropagateVector(single, b, std::clamp(from, 0, bins - 1), frames, advance, perSample,
                          synthesisAdvance, out);
          ++b;
        }
      }
    }
  }
}

void AlignToPitchGridKernel(std::size_t first, std::size_t count, float slope, const float* phase,
                            const float* accepted, const float* next, float* synthesis, float* last,
                            float* previous) {
  const auto body = [&](auto dd, std::size_t offset) {
    const hn::Rebind<float, decltype(dd)> df;
    const std::size_t i = first + offset;
    // Iota from a constant start folds to a constant; from i it would build
    // the vector through memory on every call.
    const auto bin = hn::Add(hn::Iota(dd, 0.0), hn::Set(dd, static_cast<double>(i)));
    const auto target = hn::DemoteTo(
        df, hn::Add(hn::Mul(hn::Set(dd, slope), bin), hn::PromoteTo(dd, hn::LoadU(df, phase + i))));
    const auto own = hn::LoadU(df, synthesis + i);
    const auto moved = hn::Add(own, Wrap(df, hn::Sub(target, own)));
    const auto take = hn::Ne(hn::LoadU(df, accepted + i), hn::Zero(df));
    hn::StoreU(hn::IfThenElse(take, moved, own), df, synthesis + i);
    hn::StoreU(hn::LoadU(df, last + i), df, previous + i);
    hn::StoreU(hn::LoadU(df, next + i), df, last + i);
  };
  ForEachVector<double>(count, body);
}

}  // namespace vmOskel_v1_2::phase_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::phase_kernels {

HWY_EXPORT(WrapPhasesKernel);
HWY_EXPORT(AlignTwoChannelsKernel);
HWY_EXPORT(AlignTwoChannelsAtKernel);
HWY_EXPORT(LockToRegionPeaksKernel);
HWY_EXPORT(PropagateRegionsKernel);
HWY_EXPORT(AlignToPitchGridKernel);

void WrapPhases(std::size_t count, float* phases) {
  HWY_DYNAMIC_DISPATCH(WrapPhasesKernel)(count, phases);
}

std::size_t AlignTwoChannels(std::size_t count, const float* analysis0, const float* analysis1,
                             float* synthesis0, float* synthesis1, const float* weights,
                             int& lowest) {
  return HWY_DYNAMIC_DISPATCH(AlignTwoChannelsKernel)(count, analysis0, analysis1, synthesis0,
                                                      synthesis1, weights, lowest);
}

bool AlignTwoChannelsAt(float analysis0, float analysis1, float& synthesis0, float& synthesis1,
                        float weight, int& lowest) {
  return HWY_DYNAMIC_DISPATCH(AlignTwoChannelsAtKernel)(analysis0, analysis1, synthesis0,
                                                        synthesis1, weight, lowest);
}

void LockToRegionPeaks(std::size_t first, std::size_t count, const float* phase,
                       const float* peakiness, const float* peakPhase, const float* peakSynthesis,
                       float lo, float hi, float* synthesis) {
  HWY_DYNAMIC_DISPATCH(LockToRegionPeaksKernel)
  (first, count, phase, peakiness, peakPhase, peakSynthesis, lo, hi, synthesis);
}

void PropagateRegions(const PropagationFrames& frames, const PropagationRegions& regions,
                      float perBin, float perSample, int synthesisAdvance, float* out) {
  HWY_DYNAMIC_DISPATCH(PropagateRegionsKernel)
  (frames, regions, perBin, perSample, synthesisAdvance, out);
}

void AlignToPitchGrid(std::size_t first, std::size_t count, float slope, const float* phase,
                      const float* accepted, const float* next, float* synthesis, float* last,
                      float* previous) {
  HWY_DYNAMIC_DISPATCH(AlignToPitchGridKernel)
  (first, count, slope, phase, accepted, next, synthesis, last, previous);
}

}  // namespace vmOskel_v1_2::phase_kernels
#endif  // HWY_ONCE
