// The pitch detector's vector kernels, on every instruction set this
// processor can run, against the scalar formulas they replace, at lengths
// around the vector widths and at unaligned addresses.

#include "engine/analysis/pitch/pitch_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2::test {
namespace {

// Bins below, at and around every vector width, and a long run.
const std::size_t kLengths[] = {0, 1, 3, 7, 9, 33, 1000};
constexpr std::size_t kGuard = 8;
constexpr float kSentinel = -12345.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PitchKernels : public EveryTarget {};

std::string TargetName(const testing::TestParamInfo<std::int64_t>& target) {
  return hwy::TargetName(target.param);
}

INSTANTIATE_TEST_SUITE_P(AllTargets, PitchKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Floats one past an aligned start, between guard floats.
class Guarded {
 public:
  explicit Guarded(std::size_t count)
      : count_(count), storage_(count + 2 * kGuard + 1, kSentinel) {}
  float* data() { return storage_.data() + kGuard + 1; }
  float& operator[](std::size_t i) { return data()[i]; }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < storage_.size(); ++i) {
      const bool inside = i >= kGuard + 1 && i < kGuard + 1 + count_;
      if (!inside && storage_[i] != kSentinel) return false;
    }
    return true;
  }

 private:
  std::size_t count_;
  std::vector<float> storage_;
};

// Values spread over many octaves, either sign.
float WideValue(std::mt19937& generator) {
  std::uniform_real_distribution<float> mantissa(-2.0f, 2.0f);
  std::uniform_int_distribution<int> octave(-60, 60);
  return std::ldexp(mantissa(generator), octave(generator));
}

TEST_P(PitchKernels, PowerSpectrumIsTheDoubleFormulaRoundedOnce) {
  std::mt19937 generator(1);
  for (const std::size_t bins : kLengths) {
    std::vector<float> storage(2 * bins + 1);
    float* const pairs = storage.data() + 1;  // unaligned
    std::vector<float> expected(bins);
    for (std::size_t b = 0; b < bins; ++b) {
      pairs[2 * b] = WideValue(generator);
      pairs[2 * b + 1] = b % 5 == 0 ? 0.0f : WideValue(generator);
      const double re = pairs[2 * b];
      const double im = pairs[2 * b + 1];
      expected[b] = static_cast<float>(re * re + im * im);
    }
    Guarded powers(bins);
    kernels::PowerSpectrum(bins, pairs, powers.data());
    for (std::size_t b = 0; b < bins; ++b)
      ASSERT_EQ(powers[b], expected[b]) << bins << " bins, bin " << b;
    EXPECT_TRUE(powers.GuardsIntact());
  }
}

const kernels::FloatPowerTable kPower095{0.95};

// p / (e^0.95 + floor), e counted as 0 unless positive, as the scalar code forms it.
float PlainWhitened(float power, float envelope, double floor) {
  const double e = envelope > 0.0f ? envelope : 0.0;
  return static_cast<float>(power / (std::pow(e, 0.95) + floor));
}

// True when the two floats are neighbours and the exact quotient lies so close
// to the midpoint between them that a relative error of 1e-15 may pick either.
bool IsNearTie(float result, float plain, float power, float envelope, double floor) {
  if (std::nextafter(plain, result) != result) return false;
  const long double exact = power / (std::pow(static_cast<long double>(envelope), 0.95L) + floor);
  const long double midpoint = (static_cast<long double>(plain) + result) / 2;
  return std::fabs(exact - midpoint) <= 1e-15L * std::fabs(exact);
}

TEST_P(PitchKernels, WhitenBinsMatchesThePlainQuotient) {
  const double floors[] = {1e-6, 0.37, 2.5e7};
  std::mt19937 generator(2);
  std::uniform_real_distribution<float> mantissa(0.5f, 1.0f);
  std::uniform_int_distribution<int> octave(-140, 120);
  for (const double floor : floors) {
    for (const std::size_t bins : kLengths) {
      Guarded power(bins);
      Guarded envelope(bins);
      Guarded whitened(2 * bins);
      std::vector<float> plain(bins);
      for (std::size_t b = 0; b < bins; ++b) {
        power[b] = std::ldexp(mantissa(generator), octave(generator) / 2);
        envelope[b] = std::ldexp(mantissa(generator), octave(generator));
        plain[b] = PlainWhitened(power[b], envelope[b], floor);
      }
      kernels::WhitenBins(bins, power.data(), envelope.data(), kPower095, floor, whitened.data());
      for (std::size_t b = 0; b < bins; ++b) {
        const float result = whitened[2 * b];
        ASSERT_TRUE(result == plain[b] || IsNearTie(result, plain[b], power[b], envelope[b], floor))
            << bins << " bins, bin " << b << ": " << result << " against " << plain[b];
        ASSERT_EQ(whitened[2 * b + 1], 0.0f);
      }
      EXPECT_TRUE(whitened.GuardsIntact());
    }
  }
}

// Every octave of the floats, subnormal ones included, and in each the first,
// middle and last mantissa of every segment of the table, at several exponents.
TEST_P(PitchKernels, WhitenBinsRaisesEveryOctaveAndSegmentAsPowDoes) {
  std::vector<float> envelopes;
  for (int k = -149; k <= 127; ++k) {
    for (int s = 0; s < kernels::FloatPowerTable::kSegments; ++s) {
      for (const int step : {0, 1 << 15, (1 << 16) - 1}) {
        const std::uint32_t fraction = (static_cast<std::uint32_t>(s) << 16) + step;
        envelopes.push_back(std::ldexp(1.0f + std::ldexp(static_cast<float>(fraction), -23), k));
      }
    }
  }
  const std::size_t bins = envelopes.size();
  for (const double exponent : {0.95, 0.5, 1.0, 0.013}) {
    const kernels::FloatPowerTable table{exponent};
    // The powers are the envelopes, so that every quotient, e^(1 - a), is a float.
    std::vector<float> whitened(2 * bins);
    kernels::WhitenBins(bins, envelopes.data(), envelopes.data(), table, 0.0, whitened.data());
    for (std::size_t b = 0; b < bins; ++b) {
      const auto e = static_cast<long double>(envelopes[b]);
      const long double exact = e / std::pow(e, static_cast<long double>(exponent));
      const auto nearest = static_cast<float>(exact);
      const float result = whitened[2 * b];
      const bool nearTie =
          std::nextafter(nearest, result) == result &&
          std::fabs(exact - (static_cast<long double>(nearest) + result) / 2) <= 1e-15L * exact;
      ASSERT_TRUE(result == nearest || nearTie)
          << "exponent " << exponent << ", envelope " << envelopes[b] << ": " << result
          << " against " << nearest;
    }
    // Bin by bin, every value takes the one-lane path, which the widest
    // vectors reach only past their last whole vector; it agrees bit for bit.
    for (std::size_t b = 0; b < bins; ++b) {
      float alone[2];
      kernels::WhitenBins(1, &envelopes[b], &envelopes[b], table, 0.0, alone);
      ASSERT_EQ(alone[0], whitened[2 * b])
          << "exponent " << exponent << ", envelope " << envelopes[b];
    }
  }
}

TEST_P(PitchKernels, WhitenBinsTakesTheEnvelopesEdgesAsPowDoes) {
  const float envelopes[] = {0.0f,
                             -0.0f,
                             -3.0f,
                             1e-45f,
                             1e-40f,
                             1.0f,
                             3.4e38f,
                             3.4028235e38f,
                             kInfinity,
                             -kInfinity,
                             std::numeric_limits<float>::quiet_NaN()};
  constexpr std::size_t kBins = std::size(envelopes);
  const std::vector<float> powers(kBins, 5.0f);
  float whitened[2 * kBins];
  kernels::WhitenBins(kBins, powers.data(), envelopes, kPower095, 0.25, whitened);
  for (std::size_t b = 0; b < kBins; ++b) {
    EXPECT_EQ(whitened[2 * b], PlainWhitened(5.0f, envelopes[b], 0.25))
        << "envelope " << envelopes[b];
  }
}

TEST_P(PitchKernels, ScaleRealPartsMultipliesOnlyRealParts) {
  std::mt19937 generator(3);
  for (const std::size_t bins : kLengths) {
    Guarded pairs(2 * bins);
    std::vector<float> gains(bins);
    std::vector<float> re(bins);
    std::vector<float> im(bins);
    for (std::size_t b = 0; b < bins; ++b) {
      re[b] = pairs[2 * b] = WideValue(generator);
      im[b] = pairs[2 * b + 1] = WideValue(generator);
      gains[b] = WideValue(generator);
    }
    kernels::ScaleRealParts(bins, pairs.data(), gains.data());
    for (std::size_t b = 0; b < bins; ++b) {
      ASSERT_EQ(pairs[2 * b], re[b] * gains[b]);
      ASSERT_EQ(pairs[2 * b + 1], im[b]);
    }
    EXPECT_TRUE(pairs.GuardsIntact());
  }
}

TEST_P(PitchKernels, MeasurePeakFindsTheLargestMagnitudeAndAnyNonFiniteSample) {
  std::mt19937 generator(4);
  for (const std::size_t count : kLengths) {
    std::vector<float> samples(count + 1);
    float* const start = samples.data() + 1;  // unaligned
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      start[i] = WideValue(generator);
      peak = std::max(peak, std::fabs(start[i]));
    }
    const kernels::SamplePeak measured = kernels::MeasurePeak(count, start);
    EXPECT_EQ(measured.peak, peak) << count << " samples";
    EXPECT_TRUE(measured.finite);

    for (const float bad : {kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN()}) {
      for (std::size_t i = 0; i < count; i += count / 3 + 1) {
        const float kept = start[i];
        start[i] = bad;
        EXPECT_FALSE(kernels::MeasurePeak(count, start).finite)
            << bad << " at " << i << " of " << count;
        start[i] = kept;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2::test
