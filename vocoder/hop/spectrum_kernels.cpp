// The spectrum analysis kernels, compiled once for every instruction set that
// Highway targets. The peak test runs a vector of bins at a time and packs
// the peaks found; the regions are mostly a few bins wide, so each takes one
// vector with its smallest (and largest) found across the lanes. The file is
// compiled without contracting products and sums into fused multiply-adds,
// which would round the refined positions differently.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/spectrum_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "vocoder/hop/phase_math-inl.h"
#include "vocoder/hop/spectrum_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::spectrum_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using phase_vectors::HWY_NAMESPACE::RefinedPeakPosition;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Tests the bins [bin, bin + lanes) and appends the peaks among them, with
// their refined positions, at peakBins + count and positions + count (which
// may be written up to a whole vector on). lanes holds 0, 1, 2 ... Returns the
// new count.
template <class D>
HWY_INLINE int AppendPeaks(D d, hn::Vec<hn::RebindToSigned<D>> lanes, const float* magnitude,
                           int bin, int count, int* peakBins, float* positions) {
  const hn::RebindToSigned<D> di;
  const auto left = hn::LoadU(d, magnitude + bin - 1);
  const auto centre = hn::LoadU(d, magnitude + bin);
  const auto right = hn::LoadU(d, magnitude + bin + 1);
  const auto isPeak = hn::And(hn::Lt(left, centre), hn::Lt(right, centre));
  const auto bins = hn::Add(lanes, hn::Set(di, bin));
  const auto position = RefinedPeakPosition(d, hn::ConvertTo(d, bins), left, centre, right);
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  // The processor packs lanes itself. Packing in registers and storing
  // whole vectors is faster on some processors than a packing store.
  hn::StoreU(hn::Compress(position, isPeak), d, positions + count);
  hn::StoreU(hn::Compress(bins, hn::RebindMask(di, isPeak)), di, peakBins + count);
#else
  // Without a packing instruction: every lane is written at the next free
  // place, which moves on past the peaks only.
  constexpr std::size_t kMaxLanes = hn::MaxLanes(d);
  alignas(64) float lanePositions[kMaxLanes];
  alignas(64) std::uint8_t laneBits[(kMaxLanes + 7) / 8] = {};
  hn::Store(position, d, lanePositions);
  hn::StoreMaskBits(d, isPeak, laneBits);
  int next = count;
  for (std::size_t lane = 0; lane < hn::Lanes(d); ++lane) {
    positions[next] = lanePositions[lane];
    peakBins[next] = bin + static_cast<int>(lane);
    next += (laneBits[lane / 8] >> (lane % 8)) & 1;
  }
#endif
  return count + static_cast<int>(hn::CountTrue(d, isPeak));
}

int FindPeaksKernel(const float* magnitude, int binsUsed, int* peakBins, float* positions) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // The candidates are the bins [1, last]; a vector reads one bin either side.
  const int last = binsUsed - 2;
  int count = 0;
  int bin = 1;
  // Made once: a lane index made in the loop would go through memory.
  const auto lane = hn::Iota(hn::RebindToSigned<decltype(d)>(), 0);
  for (; bin + lanes - 1 <= last; bin += lanes)
    count = AppendPeaks(d, lane, magnitude, bin, count, peakBins, positions);
  const hn::CappedTag<float, 1> one;
  const auto first = hn::Zero(hn::RebindToSigned<decltype(one)>());
  for (; bin <= last; ++bin)
    count = AppendPeaks(one, first, magnitude, bin, count, peakBins, positions);
  return count;
}

// How many of count lanes fall into the second of two vectors.
HWY_INLINE std::size_t Beyond(int count, int lanes) {
  return static_cast<std::size_t>(count > lanes ? count - lanes : 0);
}

// Index of the first smallest of values[0 .. count), count >= 1, as the plain scan with
// `<` finds it: a NaN is never smaller, and a leading NaN stays chosen.
// values[0 .. readable) may be loaded. Up to two vectors (most regions) take one
// path, without a branch on the length.
template <class D>
HWY_INLINE int FirstSmallest(D d, const float* values, int count, int readable) {
  if (!(values[0] == values[0])) return 0;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto infinity = hn::Set(d, kInfinity);
  if (count <= 2 * lanes && 2 * lanes <= readable) {
    const auto first = hn::LoadU(d, values);
    const auto second = hn::LoadU(d, values + lanes);
    const auto kept0 =
        hn::IfThenElse(hn::And(hn::FirstN(d, count), hn::Eq(first, first)), first, infinity);
    const auto kept1 = hn::IfThenElse(
        hn::And(hn::FirstN(d, Beyond(count, lanes)), hn::Eq(second, second)), second, infinity);
    const auto smallest = hn::MinOfLanes(d, hn::Min(kept0, kept1));
    // Lane 0 holds a number, so the smallest is one of the first count lanes.
    const std::intptr_t inFirst = hn::FindFirstTrue(d, hn::Eq(kept0, smallest));
    const std::intptr_t inSecond = hn::FindFirstTrue(d, hn::Eq(kept1, smallest));
    return static_cast<int>(inFirst >= 0 ? inFirst : lanes + inSecond);
  }
  if (count < lanes) {
    int best = 0;
    for (int i = 1; i < count; ++i)
      best = values[i] < values[best] ? i : best;
    return best;
  }
  auto smallest = infinity;
  for (int i = 0;; i += lanes) {
    // The last vector ends at count, overlapping the one before.
    const auto block = hn::LoadU(d, values + (i + lanes < count ? i : count - lanes));
    smallest = hn::Min(smallest, hn::IfThenElse(hn::Eq(block, block), block, infinity));
    if (i + lanes >= count) break;
  }
  smallest = hn::MinOfLanes(d, smallest);
  for (int i = 0;; i += lanes) {
    const int at = i + lanes < count ? i : count - lanes;
    const std::intptr_t found = hn::FindFirstTrue(d, hn::Eq(hn::LoadU(d, values + at), smallest));
    if (found >= 0) return at + static_cast<int>(found);
  }
}

// low > 0 ? high / low : unmeasured, with low and high the smallest and
// largest numbers of values[0 .. count), count >= 1, as the plain scan with `<` finds
// them (unmeasured when values[0] is NaN). values[0 .. readable) may be loaded.
template <class D>
HWY_INLINE float Peakiness(D d, const float* values, int count, int readable, float unmeasured) {
  if (!(values[0] == values[0])) return unmeasured;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto infinity = hn::Set(d, kInfinity);
  const auto negativeInfinity = hn::Set(d, -kInfinity);
  float low = values[0];
  float high = values[0];
  if (count <= 2 * lanes && 2 * lanes <= readable) {
    const auto first = hn::LoadU(d, values);
    const auto second = hn::LoadU(d, values + lanes);
    const auto valid0 = hn::And(hn::FirstN(d, count), hn::Eq(first, first));
    const auto valid1 = hn::And(hn::FirstN(d, Beyond(count, lanes)), hn::Eq(second, second));
    const auto smallest =
        hn::Min(hn::IfThenElse(valid0, first, infinity), hn::IfThenElse(valid1, second, infinity));
    const auto largest = hn::Max(hn::IfThenElse(valid0, first, negativeInfinity),
                                 hn::IfThenElse(valid1, second, negativeInfinity));
    low = hn::GetLane(hn::MinOfLanes(d, smallest));
    high = hn::GetLane(hn::MaxOfLanes(d, largest));
  } else if (count < lanes) {
    for (int i = 1; i < count; ++i) {
      low = values[i] < low ? values[i] : low;
      high = high < values[i] ? values[i] : high;
    }
  } else {
    auto smallest = infinity;
    auto largest = negativeInfinity;
    for (int i = 0;; i += lanes) {
      const auto block = hn::LoadU(d, values + (i + lanes < count ? i : count - lanes));
      const auto number = hn::Eq(block, block);
      smallest = hn::Min(smallest, hn::IfThenElse(number, block, infinity));
      largest = hn::Max(largest, hn::IfThenElse(number, block, negativeInfinity));
      if (i + lanes >= count) break;
    }
    low = hn::GetLane(hn::MinOfLanes(d, smallest));
    high = hn::GetLane(hn::MaxOfLanes(d, largest));
  }
  return low > 0.0f ? high / low : unmeasured;
}

// row[start, end) = value. A region that fits one vector takes one store,
// which also writes past `end` (bins that later regions overwrite) when that
// stays below `limit`.
template <class D>
HWY_INLINE void FillRegion(D d, float* row, int start, int end, float value, int limit) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto fill = hn::Set(d, value);
  if (end - start <= lanes && start + lanes <= limit) {
    hn::StoreU(fill, d, row + start);
    return;
  }
  if (end - start < lanes) {
    for (int i = start; i < end; ++i)
      row[i] = value;
    return;
  }
  for (int i = start; i + lanes < end; i += lanes)
    hn::StoreU(fill, d, row + i);
  hn::StoreU(fill, d, row + end - lanes);
}

void MapRegionsKernel(const RegionMap& map) {
  const hn::ScalableTag<float> d;
  const float* magnitude = map.magnitude;
  const int* peaks = map.peaks;
  const int count = map.count;
  const int binsUsed = map.binsUsed;
  const int rowSize = map.rowSize;
  int* starts = map.starts;
  int* ends = map.ends;
  // The edges first: each region's end depends on its own peaks only.
  starts[0] = FirstSmallest(d, magnitude, peaks[0] + 1, rowSize);
  for (int k = 0; k < count; ++k) {
    const int peak = peaks[k];
    const int next = k + 1 < count ? peaks[k + 1] : binsUsed;
    const int end = peak + FirstSmallest(d, magnitude + peak, next - peak, rowSize - peak);
    ends[k] = end;
    if (k + 1 < count) starts[k + 1] = end;
  }
  if (map.smoothed == nullptr) return;
  const float* smoothed = map.smoothed;
  float* peakiness = map.peakiness;
  const float unmeasured = map.unmeasured;
  // Every bin from the end of a region up to the last peak lies in a later region.
  const int fillLimit = peaks[count - 1];
  for (int k = 0; k < count; ++k) {
    const int start = starts[k];
    const int end = ends[k];
    const float value =
        Peakiness(d, smoothed + start, end - start + 1, rowSize - start, unmeasured);
    FillRegion(d, peakiness, start, end, value, fillLimit);
  }
}

}  // namespace vmOskel_v1_2::spectrum_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::spectrum_kernels {

HWY_EXPORT(FindPeaksKernel);
HWY_EXPORT(MapRegionsKernel);

int FindPeaks(const float* magnitude, int binsUsed, int* peakBins, float* positions) {
  return HWY_DYNAMIC_DISPATCH(FindPeaksKernel)(magnitude, binsUsed, peakBins, positions);
}

void MapRegions(const RegionMap& map) {
  HWY_DYNAMIC_DISPATCH(MapRegionsKernel)(map);
}

}  // namespace vmOskel_v1_2::spectrum_kernels
#endif  // HWY_ONCE
