// The resampler's filter loop, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/stream/resampler_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "engine/stream/resampler_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::resampler_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Adds the upper half of v to its lower half until four lanes are left.
template <class D>
HWY_INLINE hn::Vec<hn::Full128<float>> FoldToFour(D d, hn::Vec<D> v) {
  if constexpr (hn::MaxLanes(D()) > 4) {
    const hn::Half<D> half;
    return FoldToFour(half, hn::Add(hn::LowerHalf(half, v), hn::UpperHalf(half, v)));
  } else {
    (void)d;
    return v;
  }
}

// The sum of v's lanes, added in one order on every instruction set: the
// halves folded down to four lanes x, then (x0 + x2) + (x1 + x3), which is
// also how x86's own reductions add them.
template <class D>
HWY_INLINE float LaneSum(D d, hn::Vec<D> v) {
  const hn::Full128<float> d4;
  const auto x = FoldToFour(d, v);
  const auto pairs = hn::Add(x, hn::ConcatUpperUpper(d4, x, x));  // x0 + x2, x1 + x3, ...
  return hn::GetLane(pairs) + hn::ExtractLane(pairs, 1);
}
#else
template <class D>
HWY_INLINE float LaneSum(D /*d*/, hn::Vec<D> v) {
  return hn::GetLane(v);
}
#endif  // HWY_TARGET != HWY_SCALAR

// Dot product of count taps rounded up to whole vectors: the taps past count
// are zero, and the frames they meet (which must exist) add nothing.
HWY_INLINE float PaddedDot(const float* taps, int vectors, const float* frames) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto sum = hn::Zero(d);
  for (int v = 0, j = 0; v < vectors; ++v, j += lanes) {
    sum = hn::MulAdd(hn::LoadU(d, taps + j), hn::LoadU(d, frames + j), sum);
  }
  return LaneSum(d, sum);
}

// Where one output frame's filter sits: its taps and the ring frame that the
// first tap meets, in [-ringLength, ringLength).
struct FrameTaps {
  const float* taps;
  int tapCount;
  long start;
};

// The filter of the output frame read at position (ring frames, not wrapped):
// the phase nearest to the position's fraction. Past the ring's end the
// frames go on from its start.
HWY_INLINE FrameTaps TapsAt(const FilterTable& table, double position, long ringLength) {
  const long whole = static_cast<long>(position);
  const int phase =
      static_cast<int>((position - static_cast<double>(whole)) * table.phaseCount + 0.5);
  long start = whole - table.startOffsets[phase];
  while (start >= ringLength)
    start -= ringLength;
  return FrameTaps{table.taps + static_cast<std::size_t>(table.tapStride) * phase,
                   table.tapCounts[phase], start};
}

// One output frame of every channel. Where its padded filter runs over an
// end of the ring, the frames it meets are gathered in order first, so that
// every frame is summed alike wherever the ring wraps.
HWY_INLINE void ResampleFrame(const FrameTaps& at, const float* const* ring, int channels,
                              long ringLength, float* const* out, int frame) {
  const int lanes = static_cast<int>(hn::Lanes(hn::ScalableTag<float>()));
  const int vectors = (at.tapCount + lanes - 1) / lanes;
  const int span = vectors * lanes;
  if (at.start >= 0 && at.start + span <= ringLength) {
    for (int channel = 0; channel < channels; ++channel) {
      out[channel][frame] = PaddedDot(at.taps, vectors, ring[channel] + at.start);
    }
    return;
  }
  assert(span <= kMaxTapStride && span <= ringLength);
  float gathered[kMaxTapStride];
  for (int channel = 0; channel < channels; ++channel) {
    for (int j = 0; j < span; ++j) {
      long index = at.start + j;
      if (index < 0) {
        index += ringLength;
      } else if (index >= ringLength) {
        index -= ringLength;
      }
      gathered[j] = ring[channel][index];
    }
    out[channel][frame] = PaddedDot(at.taps, vectors, gathered);
  }
}

#if HWY_TARGET != HWY_SCALAR
constexpr int kGroup = 4;  // output frames filtered together, one 128-bit vector of results

// The lane sums of four vectors, sum k in lane k, each added in LaneSum's
// order, so that each equals LaneSum of its vector exactly.
template <class D>
HWY_INLINE hn::Vec<hn::Full128<float>> SumsOfFour(D d, hn::Vec<D> a, hn::Vec<D> b, hn::Vec<D> c,
                                                  hn::Vec<D> e) {
  const hn::Full128<float> d4;
  const auto a4 = FoldToFour(d, a);
  const auto b4 = FoldToFour(d, b);
  const auto c4 = FoldToFour(d, c);
  const auto e4 = FoldToFour(d, e);
  // [a0 + a2, b0 + b2, a1 + a3, b1 + b3] and the same of c and e.
  const auto ab = hn::Add(hn::InterleaveLower(d4, a4, b4), hn::InterleaveUpper(d4, a4, b4));
  const auto ce = hn::Add(hn::InterleaveLower(d4, c4, e4), hn::InterleaveUpper(d4, c4, e4));
  return hn::Add(hn::ConcatLowerLower(d4, ce, ab), hn::ConcatUpperUpper(d4, ce, ab));
}

// Four consecutive output frames of every channel, when all four filters lie
// within the ring with their padding; false (nothing written) otherwise.
// Each frame gets exactly what PaddedDot gives it: zero taps past a filter's
// own count add nothing to a finite sum.
HWY_INLINE bool ResampleGroup(const FrameTaps (&at)[kGroup], const float* const* ring, int channels,
                              long ringLength, float* const* out, int frame) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int longest =
      std::max(std::max(at[0].tapCount, at[1].tapCount), std::max(at[2].tapCount, at[3].tapCount));
  const int vectors = (longest + lanes - 1) / lanes;
  for (const FrameTaps& frameTaps : at) {
    if (frameTaps.start < 0 || frameTaps.start + vectors * lanes > ringLength) return false;
  }
  const hn::Full128<float> d4;
  for (int channel = 0; channel < channels; ++channel) {
    const float* samples = ring[channel];
    auto sum0 = hn::Zero(d);
    auto sum1 = hn::Zero(d);
    auto sum2 = hn::Zero(d);
    auto sum3 = hn::Zero(d);
    for (int v = 0, j = 0; v < vectors; ++v, j += lanes) {
      sum0 =
          hn::MulAdd(hn::LoadU(d, at[0].taps + j), hn::LoadU(d, samples + at[0].start + j), sum0);
      sum1 =
          hn::MulAdd(hn::LoadU(d, at[1].taps + j), hn::LoadU(d, samples + at[1].start + j), sum1);
      sum2 =
          hn::MulAdd(hn::LoadU(d, at[2].taps + j), hn::LoadU(d, samples + at[2].start + j), sum2);
      sum3 =
          hn::MulAdd(hn::LoadU(d, at[3].taps + j), hn::LoadU(d, samples + at[3].start + j), sum3);
    }
    hn::StoreU(SumsOfFour(d, sum0, sum1, sum2, sum3), d4, out[channel] + frame);
  }
  return true;
}
#endif  // HWY_TARGET != HWY_SCALAR

void ResampleKernel(const FilterTable& table, const float* const* ring, int channels,
                    unsigned ringLength, double position, double step, float* const* out,
                    int outOffset, unsigned count) {
  const long length = static_cast<long>(ringLength);
  assert(table.tapStride % static_cast<int>(hn::Lanes(hn::ScalableTag<float>())) == 0);
  double x = position;
  unsigned i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Four frames at a time keep four independent sums in flight and share the
  // folding of their lanes.
  for (; i + kGroup <= count; i += kGroup) {
    FrameTaps at[kGroup];
    for (FrameTaps& frameTaps : at) {
      frameTaps = TapsAt(table, x, length);
      x += step;
    }
    const int frame = outOffset + static_cast<int>(i);
    if (!ResampleGroup(at, ring, channels, length, out, frame)) {
      for (int k = 0; k < kGroup; ++k)
        ResampleFrame(at[k], ring, channels, length, out, frame + k);
    }
  }
#endif
  for (; i < count; ++i, x += step) {
    ResampleFrame(TapsAt(table, x, length), ring, channels, length, out,
                  outOffset + static_cast<int>(i));
  }
}

}  // namespace vmOskel_v1_2::resampler_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::resampler_kernels {

HWY_EXPORT(ResampleKernel);

void Resample(const FilterTable& table, const float* const* ring, int channels, unsigned ringLength,
              double position, double step, float* const* out, int outOffset, unsigned count) {
  HWY_DYNAMIC_DISPATCH(ResampleKernel)
  (table, ring, channels, ringLength, position, step, out, outOffset, count);
}

}  // namespace vmOskel_v1_2::resampler_kernels
#endif  // HWY_ONCE
