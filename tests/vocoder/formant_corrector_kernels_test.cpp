// The formant correction's per-bin kernels on every instruction set this
// processor can run, against the decibel conversions they stand for, at
// counts around the vector widths.

#include "vocoder/hop/formant_corrector_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The float with these bits.
float FromBits(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Checks one level: silence gives -400 dB, +inf and NaN stay as they are,
// and every other level lies within 8 2^-24 of 20 log10 x relatively, the
// sum of the roundings of the logarithm's steps, each at its largest.
void ExpectLevel(float magnitude, float level) {
  if (std::isnan(magnitude)) {
    ASSERT_TRUE(std::isnan(level)) << "NaN gave " << level;
    return;
  }
  if (magnitude == std::numeric_limits<float>::infinity()) {
    ASSERT_EQ(level, magnitude);
    return;
  }
  if (!(double{magnitude} >= DSP::kSilentAmplitude)) {
    ASSERT_EQ(level, DSP::kSilenceDb) << "magnitude " << magnitude;
    return;
  }
  const long double exact = 20.0L * std::log10(static_cast<long double>(magnitude));
  ASSERT_LE(std::fabs(level - exact), 8.0L * 0x1p-24L * std::fabs(exact))
      << "magnitude " << magnitude << " gave " << level;
}

// The edges (+inf and NaN first, so that a count of 7 leaves them to the
// one-lane tail; then the silence threshold and its neighbours, zeros,
// negatives, 1, the smallest subnormal and normal and the largest float),
// then every 997th float from the threshold to the largest, at counts that
// end both inside and past whole vectors.
TEST_P(FormantCorrectorKernels, LevelsAreTwentyTimesTheDecimalLogarithm) {
  const float threshold = static_cast<float>(DSP::kSilentAmplitude);
  std::vector<float> magnitude = {std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  threshold,
                                  std::nextafter(threshold, 0.0f),
                                  std::nextafter(threshold, 1.0f),
                                  0.0f,
                                  -0.0f,
                                  -1.0f,
                                  -std::numeric_limits<float>::infinity(),
                                  1.0f,
                                  std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(),
                                  std::numeric_limits<float>::max()};
  for (std::uint32_t bits = 0x1e3ce508u; bits < 0x7f800000u; bits += 997)
    magnitude.push_back(FromBits(bits));
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{7}, std::size_t{33}, magnitude.size()}) {
    std::vector<float> levels(count + 1, 1.0f);
    formant_corrector_kernels::LevelsDb(static_cast<unsigned>(count), magnitude.data(),
                                        levels.data());
    for (std::size_t i = 0; i < count; ++i)
      ExpectLevel(magnitude[i], levels[i]);
    EXPECT_EQ(levels[count], 1.0f);
  }
}

TEST_P(FormantCorrectorKernels, GainsAreThoseOfTheLimitedDifferences) {
  for (const float amount : {1.0f, 0.3f, 2.0f, 0.0f}) {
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
        const float db = difference * amount;
        // The exponent's roundings grow with it; the series' own roundings
        // add up to about 3 units (the powers of two are exact).
        const long double exact = std::pow(10.0L, static_cast<long double>(db) / 20.0L);
        const long double bound = (3.0L + 0.15L * std::fabs(db)) * 0x1p-24L * exact;
        ASSERT_LE(std::fabs(gains[i] - exact), bound) << "bin " << i << ", " << db << " dB";
        if (db == 0.0f) {
          ASSERT_EQ(gains[i], 1.0f) << "bin " << i;
        }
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
