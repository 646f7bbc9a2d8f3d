// The hop's vector kernels against their scalar formulas, bit for bit, on
// every instruction set this processor runs, at lengths around the vector
// widths, with phases far outside one turn, exact half turns and ramp edges.
#include "vocoder/hop/hop_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/stream/numeric.h"
#include "tests/support/every_target.h"
#include "vocoder/hop/phase_kernels.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {
namespace {

// Each test fills rows with seeded random values, works out the expected rows in a plain scalar
// loop, runs the kernel on the same input and compares the two bit for bit. Rows that a kernel
// changes in place are copied before the call, so both sides start alike. The suite is
// parameterised by Highway target, and every test repeats its check for each of these lengths.
// Length 0 covers the empty call, and the odd lengths leave a remainder behind whole vectors of
// two or more lanes.
const std::vector<std::size_t> kLengths = {0, 1, 3, 7, 33, 1001};

class HopKernels : public EveryTarget {};

// The list holds the targets that are both compiled in and supported by the processor, so its
// length differs between machines.
INSTANTIATE_TEST_SUITE_P(AllTargets, HopKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// The fixed seed gives the same row on each target, so a failure on one can be set against a pass
// on another. Within a test each row has its own seed, which keeps the rows from repeating one
// another.
std::vector<float> Uniform(std::size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  std::vector<float> out(n);
  for (float& x : out)
    x = value(generator);
  return out;
}

void ExpectSameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                    const char* what) {
  // A failed ASSERT returns from this helper only; the calling test still goes on to its next
  // check.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Comparing the patterns as integers tells 0.0 from -0.0, which == would call equal, and lets
    // identical NaNs match.
    std::uint32_t a = 0;
    std::uint32_t e = 0;
    std::memcpy(&a, &actual[i], sizeof a);
    std::memcpy(&e, &expected[i], sizeof e);
    ASSERT_EQ(a, e) << what << " at " << i << ": " << actual[i] << " vs " << expected[i];
  }
}

TEST_P(HopKernels, WrapPhasesIsWrapPhase) {
  for (const std::size_t n : kLengths) {
    std::vector<float> phases = Uniform(n, -300.0f, 300.0f, 1);
    // Exact half and whole turns, and values on either side of them.
    const float edges[] = {kPi, -kPi, kTwoPi, -kTwoPi, 3.0f * kPi, 0.0f, -0.0f, 1e-30f};
    // Short rows take just the first edges: length 3 gets pi, -pi and two pi, length 7 misses the
    // last edge, and 33 is the first length that holds all eight beside random phases.
    for (std::size_t i = 0; i < n && i < std::size(edges); ++i)
      phases[i] = edges[i];
    std::vector<float> expected = phases;
    for (float& x : expected)
      x = WrapPhase(x);
    phase_kernels::WrapPhases(n, phases.data());
    ExpectSameBits(phases, expected, "phase");
  }
}

TEST_P(HopKernels, SmoothMagnitudesIsItsFormula) {
  for (const std::size_t n : kLengths) {
    const std::vector<float> pairs = Uniform(2 * n, -50.0f, 50.0f, 11);
    // The pairs' magnitudes reach about 70.7 (50 times the root of 2), so starting values up to 70
    // are smoothed both upwards and downwards.
    std::vector<float> smoothed = Uniform(n, 0.0f, 70.0f, 12);
    std::vector<float> expected = smoothed;
    const float coefficient = 0.3127f;
    for (std::size_t b = 0; b < n; ++b) {
      const float re = pairs[2 * b];
      const float im = pairs[2 * b + 1];
      // One smoothing step towards the magnitude: from 10 with the pair (3, 4), it gives 10 +
      // 0.3127 * (5 - 10) = 8.4365.
      expected[b] += coefficient * (std::sqrt(re * re + im * im) - expected[b]);
    }
    kernels::SmoothMagnitudes(n, pairs.data(), coefficient, smoothed.data());
    ExpectSameBits(smoothed, expected, "smoothed");
  }
}

TEST_P(HopKernels, PullTowardsNoiseIsItsFormula) {
  const float lo = 1.2f;
  const float hi = 3.2f;
  for (const bool coherent : {false, true}) {
    for (const std::size_t n : kLengths) {
      std::vector<float> peakiness = Uniform(n, 0.0f, 5.0f, 2);
      if (n > 2) {
        peakiness[0] = lo * 0.5f;  // exactly on the ramp's ends once divided
        peakiness[1] = hi * 0.5f;
      }
      std::vector<float> weight = Uniform(n, 0.0f, 1.0f, 3);
      const std::vector<float> target = Uniform(n, -3.2f, 3.2f, 4);
      const std::vector<float> coherence = Uniform(n, 0.0f, 1.0f, 5);
      std::vector<float> phase = Uniform(n, -3.2f, 3.2f, 6);
      std::vector<float> magnitude = Uniform(n, 0.0f, 10.0f, 7);
      if (n > 2) {
        // With weight 1 the divisor below is exactly 0.5, so the first two peakiness values come
        // out as lo and hi themselves: 0.6 / 0.5 = 1.2.
        weight[0] = 1.0f;
        weight[1] = 1.0f;
      }
      const float amount = 0.5f;
      std::vector<float> expectedPhase = phase;
      std::vector<float> expectedMagnitude = magnitude;
      for (std::size_t b = 0; b < n; ++b) {
        const float noisiness = 1.0f - Ramp(peakiness[b] / (amount * weight[b]), lo, hi);
        // Wrapping the difference takes the short way round: from -3 to a target of 3 the raw step
        // is 6, the wrapped one about -0.283. The sum is not wrapped again, so the phase may leave
        // the range of one turn.
        expectedPhase[b] += noisiness * WrapPhase(target[b] - expectedPhase[b]);
        float boost = 1.0f + 0.5f * noisiness;
        // The coherence term exists only when the kernel is given a coherence row; the other pass
        // hands it null. At noisiness 1 and coherence 0.5 the boost is 1 + 0.5 + 0.1 = 1.6.
        if (coherent) boost = 1.0f + 0.5f * noisiness + 0.2f * noisiness * coherence[b];
        expectedMagnitude[b] *= boost;
      }
      kernels::PullTowardsNoise(
          n, kernels::NoisePull{peakiness.data(), weight.data(), target.data(),
                                coherent ? coherence.data() : nullptr, phase.data(),
                                magnitude.data(), amount, lo, hi});
      ExpectSameBits(phase, expectedPhase, "phase");
      ExpectSameBits(magnitude, expectedMagnitude, "magnitude");
    }
  }
}

TEST_P(HopKernels, RandomNoiseOffsetsIsItsFormula) {
  const float lo = 1.2f;
  const float hi = 3.2f;
  const double scale = 1.7320508075688772;
  const float perDraw = 0.00019175345f;
  for (const std::size_t n : kLengths) {
    std::vector<float> peakiness = Uniform(n, 0.0f, 5.0f, 8);
    if (n > 2) {
      peakiness[0] = lo;
      peakiness[1] = hi;
    }
    const std::vector<float> weight = Uniform(n, 0.0f, 1.0f, 9);
    std::vector<float> draws = Uniform(n, -32767.0f, 32767.0f, 10);
    // Draws are whole numbers held as floats. Below 2^24 these are exact, so the cast back to int
    // in the formula loses nothing.
    for (float& draw : draws)
      draw = static_cast<float>(static_cast<int>(draw));
    std::vector<float> offset(n);
    std::vector<float> gain(n);
    std::vector<float> expectedOffset(n);
    std::vector<float> expectedGain(n);
    for (std::size_t b = 0; b < n; ++b) {
      const float noisiness = 1.0f - Ramp(peakiness[b], lo, hi);
      // The product of scale and weight is rounded to float before it is widened again. A kernel
      // that kept it in double throughout could differ in the last bits.
      const double extent = noisiness * static_cast<double>(static_cast<float>(scale * weight[b]));
      // The offset uses the extent in double and rounds once at the end, while the gain below
      // starts from the extent already rounded to float.
      expectedOffset[b] = static_cast<float>(static_cast<int>(draws[b]) * extent * perDraw);
      const auto rounded = static_cast<float>(extent);
      // Noisiness 1 and weight 1 would give an extent of about 1.732 and so a gain of about 1 +
      // 6.5 * 3 = 20.5.
      expectedGain[b] = static_cast<float>(1.0 + 6.5 * rounded * rounded);
    }
    kernels::RandomNoiseOffsets(
        n, kernels::NoiseOffsets{peakiness.data(), weight.data(), draws.data(), offset.data(),
                                 gain.data(), scale, perDraw, 6.5, lo, hi});
    ExpectSameBits(offset, expectedOffset, "offset");
    ExpectSameBits(gain, expectedGain, "gain");
  }
}

TEST_P(HopKernels, ApplyRandomNoiseIsItsFormula) {
  for (const std::size_t n : kLengths) {
    const std::vector<float> offset = Uniform(n, -6.0f, 6.0f, 13);
    const std::vector<float> gain = Uniform(n, 1.0f, 27.0f, 14);
    const std::vector<float> mean = Uniform(n, 1.0f, 27.0f, 15);
    const std::vector<float> coherence = Uniform(n, 0.0f, 1.0f, 16);
    std::vector<float> phase = Uniform(n, -3.2f, 3.2f, 17);
    std::vector<float> magnitude = Uniform(n, 0.0f, 10.0f, 18);
    std::vector<float> expectedPhase = phase;
    std::vector<float> expectedMagnitude = magnitude;
    for (std::size_t b = 0; b < n; ++b) {
      expectedPhase[b] += offset[b];
      // Coherence slides the gain towards the mean: gain 10, mean 4 and coherence 0.5 multiply the
      // magnitude by 7, and coherence 0 leaves the gain as it is.
      expectedMagnitude[b] *= gain[b] + (mean[b] - gain[b]) * coherence[b];
    }
    kernels::ApplyRandomNoise(
        n, kernels::NoiseApplication{offset.data(), gain.data(), mean.data(), coherence.data(),
                                     phase.data(), magnitude.data()});
    ExpectSameBits(phase, expectedPhase, "phase");
    ExpectSameBits(magnitude, expectedMagnitude, "magnitude");
  }
}

TEST_P(HopKernels, WriteFrameRunAddsOrStoresItsFormula) {
  for (const bool add : {false, true}) {
    for (const std::size_t n : kLengths) {
      const std::vector<float> lowWindow = Uniform(n, 0.0f, 1.5f, 19);
      const std::vector<float> restWindow = Uniform(n, 0.0f, 1.5f, 20);
      const std::vector<float> low = Uniform(n, -1.0f, 1.0f, 21);
      const std::vector<float> rest = Uniform(n, -1.0f, 1.0f, 22);
      // The output starts with random values, so storing must replace them completely and adding
      // must keep them.
      std::vector<float> out = Uniform(n, -1.0f, 1.0f, 23);
      std::vector<float> expected = out;
      const float gain = 0.23552f;
      for (std::size_t i = 0; i < n; ++i) {
        // With both windows at 1, rest 0.5 and low 0.25, the value is 0.23552 * 0.75 = 0.17664.
        const float value = gain * (restWindow[i] * rest[i] + lowWindow[i] * low[i]);
        expected[i] = add ? expected[i] + value : value;
      }
      kernels::WriteFrameRun(
          n, kernels::FrameRun{lowWindow.data(), restWindow.data(), low.data(), rest.data(), gain},
          out.data(), add);
      ExpectSameBits(out, expected, "output");
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
