// The formant stage's per-bin kernels on every instruction set this processor
// can run, against the plain formulas they stand for, at counts around the
// vector widths.

#include "engine/time_domain/formant_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

class FormantKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, FormantKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

constexpr unsigned kCounts[] = {0, 1, 7, 33, 2049};

// Values spread over many decades, signed, with exact zeros among them.
std::vector<float> Spread(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> decade(-12.0, 6.0);
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double magnitude = i % 17 == 5 ? 0.0 : std::pow(10.0, decade(random));
    values[i] = static_cast<float>(i % 3 == 0 ? -magnitude : magnitude);
  }
  return values;
}

TEST_P(FormantKernels, ScalePairsMatchesItsFormula) {
  for (const unsigned count : kCounts) {
    const std::vector<float> pairs = Spread(2 * count + 1, 1);
    std::vector<float> scaled = pairs;
    std::vector<float> gains = Spread(count, 2);
    formant_kernels::ScalePairs(count, gains.data(), scaled.data());
    for (unsigned i = 0; i < count; ++i) {
      ASSERT_EQ(scaled[2 * i], pairs[2 * i] * gains[i]) << "bin " << i;
      ASSERT_EQ(scaled[2 * i + 1], pairs[2 * i + 1] * gains[i]) << "bin " << i;
    }
    EXPECT_EQ(scaled[2 * count], pairs[2 * count]);
  }
}

// Any order of n - 1 rounded additions of values of one sign stays within
// (n - 1) half-units of the last place of the exact sum.
TEST_P(FormantKernels, EnergiesAreTheSumsOfPowerAndGainedPower) {
  for (const unsigned count : kCounts) {
    std::vector<float> power = Spread(count, 9);
    for (float& p : power)
      p = std::abs(p);
    const std::vector<float> gains = Spread(count, 10);
    double in = 0.0, out = 0.0;
    for (unsigned i = 0; i < count; ++i) {
      in += power[i];
      out += gains[i] * gains[i] * power[i];
    }
    float energyIn = -1.0f, energyOut = -1.0f;
    formant_kernels::Energies(count, power.data(), gains.data(), &energyIn, &energyOut);
    const double rounding = count * std::ldexp(1.0, -24);
    EXPECT_NEAR(energyIn, in, rounding * in) << count;
    EXPECT_NEAR(energyOut, out, rounding * out) << count;
  }
}

TEST_P(FormantKernels, EnvelopeGainsMatchTheirFormulaAndLimits) {
  for (const float amount : {1.0f, 0.4f, 2.0f}) {
    for (const unsigned count : kCounts) {
      // An envelope with floors, steep steps and smooth stretches, read at
      // bins from 0.6 to 1.7 times each bin, so that both limits are reached.
      std::vector<float> envelope = Spread(2 * count + 2, 5);
      for (std::size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = i % 5 == 0 ? 1e-14f : std::abs(envelope[i]) * 1e-3f;
      std::vector<int> source(count);
      for (unsigned i = 0; i < count; ++i)
        source[i] = static_cast<int>(i * (i % 2 == 0 ? 0.6 : 1.7));
      std::vector<float> gains(count + 1, -1.0f);
      formant_kernels::EnvelopeGains(count, envelope.data(), source.data(), amount, gains.data());
      for (unsigned i = 0; i < count; ++i) {
        const float from = std::max(envelope[static_cast<std::size_t>(source[i])], 1e-12f);
        const float to = std::max(envelope[i], 1e-12f);
        const float gain =
            std::clamp(std::sqrt(static_cast<float>(from / double{to})), 0.01f, 40.0f);
        ASSERT_EQ(gains[i], 1.0f + amount * (gain - 1.0f)) << "bin " << i;
      }
      EXPECT_EQ(gains[count], -1.0f);
    }
  }
}

TEST_P(FormantKernels, FollowGainsSteps) {
  for (const unsigned count : kCounts) {
    const std::vector<float> target = Spread(count, 6);
    std::vector<float> state = Spread(count + 1, 7);
    const std::vector<float> before = state;
    formant_kernels::FollowGains(count, target.data(), 0.3f, state.data());
    for (unsigned i = 0; i < count; ++i)
      ASSERT_EQ(state[i], before[i] + 0.3f * (target[i] - before[i])) << "bin " << i;
    EXPECT_EQ(state[count], before[count]);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
