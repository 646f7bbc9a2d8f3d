#include "engine/stream/resampler_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

class ResamplerKernels : public ::testing::Test {
 protected:
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

float Noise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

// A table of five phases with 1 to 37 taps (every remainder of a vector) and
// their own start offsets, read at steps that visit every phase, up to and
// across the ring's end, against the dot product formed in double.
TEST_F(ResamplerKernels, FilterLoopMatchesTheDirectDotProduct) {
  constexpr int kPhases = 4;
  constexpr int kStride = 48;
  const std::vector<int> tapCounts = {37, 1, 9, 16, 23};
  const std::vector<int> startOffsets = {18, 0, 4, 8, 11};
  std::uint32_t state = 5;
  std::vector<float> taps(kStride * (kPhases + 1), 0.0f);
  for (int p = 0; p <= kPhases; ++p) {
    for (int j = 0; j < tapCounts[p]; ++j)
      taps[p * kStride + j] = Noise(state);
  }
  constexpr unsigned kRing = 100;
  std::vector<float> left(kRing), right(kRing);
  for (unsigned i = 0; i < kRing; ++i) {
    left[i] = Noise(state);
    right[i] = Noise(state);
  }
  const float* ring[] = {left.data(), right.data()};
  const resampler_kernels::FilterTable table{taps.data(), kStride, tapCounts.data(),
                                             startOffsets.data(), kPhases};
  constexpr unsigned kCount = 300;
  for (const std::int64_t target : AllInstructionSets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    for (const double step : {0.37, 1.0, 1.9}) {
      std::vector<float> outLeft(kCount + 2), outRight(kCount + 2);
      float* out[] = {outLeft.data(), outRight.data()};
      const double position = 3.6;
      resampler_kernels::Resample(table, ring, 2, kRing, position, step, out, 2,
                                  static_cast<unsigned>((kRing - 4) / step));
      double x = position;
      for (unsigned i = 0; i < static_cast<unsigned>((kRing - 4) / step); ++i, x += step) {
        const long whole = static_cast<long>(x);
        const int phase = static_cast<int>((x - static_cast<double>(whole)) * kPhases + 0.5);
        const long start = whole - startOffsets[phase];
        for (int c = 0; c < 2; ++c) {
          double wanted = 0.0, scale = 0.0;
          for (int j = 0; j < tapCounts[phase]; ++j) {
            const long index = (start + j + kRing) % kRing;
            const double product = static_cast<double>(taps[phase * kStride + j]) * ring[c][index];
            wanted += product;
            scale += std::fabs(product);
          }
          ASSERT_NEAR(out[c][2 + i], wanted, 1e-6 * scale + 1e-30)
              << "step " << step << ", frame " << i << ", channel " << c;
        }
      }
    }
  }
}

// 65 phases of 46 to 50 noise taps, 20 frames before the read position:
// filters of different numbers of whole vectors side by side, for vectors of
// 4, 8 and 16 lanes.
struct LongFilters {
  static constexpr int kPhases = 64;
  static constexpr int kStride = 64;

  explicit LongFilters(std::uint32_t& state)
      : taps(kStride * (kPhases + 1), 0.0f), tapCounts(kPhases + 1), startOffsets(kPhases + 1, 20) {
    for (int p = 0; p <= kPhases; ++p) {
      tapCounts[p] = 46 + p % 5;
      for (int j = 0; j < tapCounts[p]; ++j)
        taps[p * kStride + j] = Noise(state);
    }
  }
  resampler_kernels::FilterTable Table() const {
    return {taps.data(), kStride, tapCounts.data(), startOffsets.data(), kPhases};
  }

  std::vector<float> taps;
  std::vector<int> tapCounts;
  std::vector<int> startOffsets;
};

// Frames filtered together in one call come out exactly as when each is
// filtered in a call of its own, whatever the instruction set.
TEST_F(ResamplerKernels, FramesFilteredTogetherEqualFramesFilteredAlone) {
  std::uint32_t state = 11;
  const LongFilters filters(state);
  constexpr unsigned kRing = 400;
  std::vector<float> samples(kRing);
  for (float& sample : samples)
    sample = Noise(state);
  const float* ring[] = {samples.data()};
  const resampler_kernels::FilterTable table = filters.Table();
  constexpr unsigned kCount = 270;  // the last frames reach the end of the ring
  const double step = 1.2599;
  OnEveryInstructionSet([&] {
    std::vector<float> together(kCount), alone(kCount);
    float* out[] = {together.data()};
    resampler_kernels::Resample(table, ring, 1, kRing, 30.3, step, out, 0, kCount);
    double position = 30.3;
    for (unsigned i = 0; i < kCount; ++i, position += step) {
      float* single[] = {alone.data() + i};
      resampler_kernels::Resample(table, ring, 1, kRing, position, step, single, 0, 1);
    }
    for (unsigned i = 0; i < kCount; ++i)
      ASSERT_EQ(together[i], alone[i]) << "frame " << i;
  });
}

// A read that runs on over the ring's end gives exactly what the same read
// gives of the ring turned so that it does not wrap, the frames whose filters
// straddle the end included. The positions are exact in double, so that both
// reads pick the same phases.
TEST_F(ResamplerKernels, FramesComeOutAlikeWhereverTheRingWraps) {
  std::uint32_t state = 23;
  const LongFilters filters(state);
  constexpr unsigned kRing = 400;
  constexpr unsigned kTurn = 200;
  std::vector<float> samples(kRing), turned(kRing);
  for (float& sample : samples)
    sample = Noise(state);
  for (unsigned i = 0; i < kRing; ++i)
    turned[i] = samples[(i + kTurn) % kRing];
  const float* ring[] = {samples.data()};
  const float* turnedRing[] = {turned.data()};
  const resampler_kernels::FilterTable table = filters.Table();
  constexpr unsigned kCount = 150;
  OnEveryInstructionSet([&] {
    for (const double position : {300.5, 301.25, 333.75}) {
      std::vector<float> wrapping(kCount), straight(kCount);
      float* out[] = {wrapping.data()};
      float* straightOut[] = {straight.data()};
      resampler_kernels::Resample(table, ring, 1, kRing, position, 1.25, out, 0, kCount);
      resampler_kernels::Resample(table, turnedRing, 1, kRing, position - kTurn, 1.25, straightOut,
                                  0, kCount);
      for (unsigned i = 0; i < kCount; ++i)
        ASSERT_EQ(wrapping[i], straight[i]) << "position " << position << ", frame " << i;
    }
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
