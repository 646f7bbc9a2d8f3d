// The split of a rebuilt frame into its zero-phase low part and the rest, on
// every instruction set this processor can run, against the sequential
// recurrence in double precision, at lengths around the vector widths.
#include "vocoder/hop/synthesizer_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

class SynthesizerKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, SynthesizerKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

struct Parts {
  std::vector<double> low;
  std::vector<double> rest;
};

// The low-pass one sample after another, as the contract states it.
Parts Sequential(const std::vector<float>& frame, std::size_t first, double c) {
  const std::size_t size = frame.size();
  const std::size_t half = size / 2;
  std::vector<double> centred(size);
  for (std::size_t i = 0; i < size; ++i)
    centred[i] = frame[(i + half) % size];
  Parts parts{std::vector<double>(size), std::vector<double>(size, 0.0)};
  std::vector<double>& low = parts.low;
  low[0] = centred[0];
  for (std::size_t i = 1; i < size; ++i)
    low[i] = low[i - 1] + c * (centred[i] - low[i - 1]);
  for (std::size_t i = size - 1; i-- > first;)
    low[i] = low[i + 1] + c * (low[i] - low[i + 1]);
  for (std::size_t i = first; i < size - first; ++i)
    parts.rest[i] = centred[i] - low[i];
  return parts;
}

// A grain of either sign: two tones and a noise floor, and a click of
// `level` at `click` that the blocks must carry on.
std::vector<float> Grain(std::size_t size, std::size_t click, float level) {
  std::vector<float> frame(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    const auto t = static_cast<double>(i);
    frame[i] =
        static_cast<float>(0.7 * std::sin(0.013 * t) + 0.2 * std::sin(1.9 * t) + 0.1 * noise);
  }
  if (level != 0.0f) frame[click % size] = level;
  return frame;
}

TEST_P(SynthesizerKernels, SplitMatchesTheRecurrenceInDouble) {
  // The step at 44100 Hz for a time constant of 15 microseconds.
  const auto step44k = static_cast<float>(std::exp(-1.0 / (1.5e-5 * 44100.0)));
  // At 8000 Hz, the smallest step a stream takes: the decay is nearest 1 and
  // the error carried from block to block fades slowest.
  const auto step8k = static_cast<float>(std::exp(-1.0 / (1.5e-5 * 8000.0)));
  struct Case {
    std::size_t size;
    std::size_t first;
    float coefficient;
    std::size_t click;
    float level;
  };
  const Case cases[] = {{2, 0, step44k, 0, 0.0f},        {2, 1, 0.5f, 1, 3000.0f},
                        {30, 7, step44k, 20, 3000.0f},   {32, 8, step44k, 3, 0.0f},
                        {34, 5, 0.05f, 17, -3000.0f},    {64, 32, 1.0f, 40, 3000.0f},
                        {1030, 3, 0.6f, 514, 0.0f},      {4096, 1024, step44k, 2085, 3000.0f},
                        {4096, 1024, step44k, 11, 0.0f}, {8192, 0, 0.1f, 4095, -3000.0f},
                        {8192, 2048, step44k, 0, 0.0f},  {4096, 1024, step8k, 2085, 3000.0f}};
  const float sentinel = -7.0f;
  for (const Case& c : cases) {
    const std::vector<float> frame = Grain(c.size, c.click, c.level);
    const Parts expected = Sequential(frame, c.first, c.coefficient);
    std::vector<float> low(c.size, sentinel);
    std::vector<float> rest(c.size, sentinel);
    kernels::SplitLowPart({frame.data(), low.data(), rest.data(), c.size, c.first, c.coefficient});
    // Each pass averages, so no part exceeds the largest sample M; rounding
    // each product and sum (u = 2^-24) leaves an error of a few u M per
    // block, and what is carried from block to block decays by the
    // block's a^lanes <= 1 - c: at most 11 u M / c a pass, both passes and
    // the rest's subtraction within 24 u M / c.
    double largest = 0.0;
    for (const float x : frame)
      largest = std::max(largest, static_cast<double>(std::fabs(x)));
    const double bound = 24.0 * std::ldexp(1.0, -24) * largest / c.coefficient;
    SCOPED_TRACE(testing::Message() << "size " << c.size << " first " << c.first << " c "
                                    << c.coefficient << " click " << c.click);
    for (std::size_t i = 0; i < c.size; ++i) {
      ASSERT_NEAR(low[i], expected.low[i], bound) << "low at " << i;
      const bool written = i >= c.first && i < c.size - c.first;
      if (written) {
        ASSERT_NEAR(rest[i], expected.rest[i], bound) << "rest at " << i;
      } else {
        ASSERT_EQ(rest[i], sentinel) << "rest written at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
