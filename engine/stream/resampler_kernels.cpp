// The resampler's filter loop, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/stream/resampler_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "engine/stream/resampler_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::resampler_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Dot product of count taps with ring frames start .. start + count - 1,
// each index wrapped once into the ring.
float WrappedDot(const float* taps, int count, const float* channel, long start, long ringLength) {
  float sum = 0.0f;
  for (int j = 0; j < count; ++j) {
    long index = start + j;
    if (index < 0) {
      index += ringLength;
    } else if (index >= ringLength) {
      index -= ringLength;
    }
    sum += taps[j] * channel[index];
  }
  return sum;
}

// Dot product of count taps with as many frames, a vector at a time and the
// taps past the last whole vector one by one, so that no frame past count is
// read.
HWY_INLINE float Dot(const float* taps, int count, const float* frames) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto sum = hn::Zero(d);
  int j = 0;
  for (; j + lanes <= count; j += lanes) {
    sum = hn::MulAdd(hn::LoadU(d, taps + j), hn::LoadU(d, frames + j), sum);
  }
  float total = hn::GetLane(hn::SumOfLanes(d, sum));
  for (; j < count; ++j)
    total += taps[j] * frames[j];
  return total;
}

// Dot product of count taps rounded up to whole vectors: the taps past count
// are zero, and the frames they meet (which must exist) add nothing.
HWY_INLINE float PaddedDot(const float* taps, int vectors, const float* frames) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto sum = hn::Zero(d);
  for (int v = 0, j = 0; v < vectors; ++v, j += lanes) {
    sum = hn::MulAdd(hn::LoadU(d, taps + j), hn::LoadU(d, frames + j), sum);
  }
  return hn::GetLane(hn::SumOfLanes(d, sum));
}

void ResampleKernel(const FilterTable& table, const float* const* ring, int channels,
                    unsigned ringLength, double position, double step, float* const* out,
                    int outOffset, unsigned count) {
  const long length = static_cast<long>(ringLength);
  const int lanes = static_cast<int>(hn::Lanes(hn::ScalableTag<float>()));
  assert(table.tapStride % lanes == 0);
  double x = position;
  for (unsigned i = 0; i < count; ++i, x += step) {
    const long whole = static_cast<long>(x);
    const int phase = static_cast<int>((x - static_cast<double>(whole)) * table.phaseCount + 0.5);
    const int tapCount = table.tapCounts[phase];
    const float* taps = table.taps + static_cast<std::size_t>(table.tapStride) * phase;
    const long start = whole - table.startOffsets[phase];
    const int frame = outOffset + static_cast<int>(i);
    const int vectors = (tapCount + lanes - 1) / lanes;
    if (start >= 0 && start + vectors * lanes <= length) {
      for (int channel = 0; channel < channels; ++channel) {
        out[channel][frame] = PaddedDot(taps, vectors, ring[channel] + start);
      }
    } else if (start >= 0 && start + tapCount <= length) {
      for (int channel = 0; channel < channels; ++channel) {
        out[channel][frame] = Dot(taps, tapCount, ring[channel] + start);
      }
    } else {
      for (int channel = 0; channel < channels; ++channel) {
        out[channel][frame] = WrappedDot(taps, tapCount, ring[channel], start, length);
      }
    }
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
