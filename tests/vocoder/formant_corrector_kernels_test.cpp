// The formant correction's per-bin kernels on every instruction set this
// processor can run, against the decibel conversions they stand for, at
// counts around the vector widths.

#include "vocoder/hop/formant_corrector_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/math/decibels.h"
#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

class FormantCorrectorKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, FormantCorrectorKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

constexpr unsigned kCounts[] = {0, 1, 7, 33, 4097};

TEST_P(FormantCorrectorKernels, LevelsAreThoseOfAmpToDb) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> decade(-24.0, 3.0);
  for (const unsigned count : kCounts) {
    // Magnitudes over many decades, with zeros, negatives and the values
    // either side of the silence threshold.
    std::vector<float> magnitude(count);
    for (unsigned i = 0; i < count; ++i)
      magnitude[i] = static_cast<float>(std::pow(10.0, decade(random)));
    const float threshold = static_cast<float>(DSP::kSilentAmplitude);
    const float edges[] = {
        0.0f, -1.0f, threshold, std::nextafter(threshold, 0.0f), std::nextafter(threshold, 1.0f),
        1.0f};
    for (unsigned i = 0; i < count && i < std::size(edges); ++i)
      magnitude[count - 1 - i] = edges[i];
    std::vector<float> levels(count + 1, 1.0f);
    formant_corrector_kernels::LevelsDb(count, magnitude.data(), levels.data());
    for (unsigned i = 0; i < count; ++i)
      ASSERT_EQ(levels[i], DSP::AmpToDb(magnitude[i])) << "magnitude " << magnitude[i];
    EXPECT_EQ(levels[count], 1.0f);
  }
}

TEST_P(FormantCorrectorKernels, GainsAreThoseOfTheLimitedDifferences) {
  for (const float amount : {1.0f, 0.3f, 2.0f}) {
    for (const unsigned count : kCounts) {
      // Levels from -400 dB (silence) to +20 dB, read at bins from 0.5 to 2
      // times each bin, so that both limits are reached.
      std::vector<float> levels(2 * count + 1);
      for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] =
            i % 7 == 3 ? DSP::kSilenceDb : static_cast<float>(-60.0 + 80.0 * std::sin(0.37 * i));
      std::vector<int> source(count);
      for (unsigned i = 0; i < count; ++i)
        source[i] = static_cast<int>(i * (i % 2 == 0 ? 0.5 : 2.0));
      std::vector<float> gains(count + 1, -1.0f);
      formant_corrector_kernels::LevelGains(count, levels.data(), source.data(), amount,
                                            gains.data());
      for (unsigned i = 0; i < count; ++i) {
        const float difference =
            std::clamp(levels[static_cast<std::size_t>(source[i])] - levels[i], -40.0f, 20.0f);
        ASSERT_EQ(gains[i], DSP::DbToAmp(difference * amount)) << "bin " << i;
      }
      EXPECT_EQ(gains[count], -1.0f);
    }
  }
}

// Any order of the additions stays within a half-unit of the last place per
// addition, and each corrected term rounds twice more (the product, then its
// square), so the bounds hold for every summation order.
TEST_P(FormantCorrectorKernels, EnergiesAreTheSumsOfTheSquaredMagnitudes) {
  std::mt19937 random(12);
  std::uniform_real_distribution<float> magnitudes(0.5f, 1.0f);
  std::uniform_real_distribution<float> gainRange(0.5f, 2.0f);
  for (const unsigned count : kCounts) {
    std::vector<float> magnitude(count);
    std::vector<float> gains(count);
    double before = 0.0, after = 0.0;
    for (unsigned i = 0; i < count; ++i) {
      magnitude[i] = magnitudes(random);
      gains[i] = gainRange(random);
      const double scaled = static_cast<double>(magnitude[i]) * gains[i];
      before += static_cast<double>(magnitude[i]) * magnitude[i];
      after += scaled * scaled;
    }
    float energy = -1.0f, corrected = -1.0f;
    formant_corrector_kernels::Energies(count, magnitude.data(), gains.data(), &energy, &corrected);
    const double halfUnit = std::ldexp(1.0, -24);
    EXPECT_NEAR(energy, before, (count + 1) * halfUnit * before) << count;
    EXPECT_NEAR(corrected, after, (count + 3) * halfUnit * after) << count;
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
