// The pitch detector's vector kernels, on every instruction set this
// processor can run, against the scalar formulas they replace, at lengths
// around the vector widths and at unaligned addresses.

#include "engine/analysis/pitch/pitch_kernels.h"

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

TEST_P(PitchKernels, PowerSpectrumIsTheSumOfTheSquares) {
  std::mt19937 generator(1);
  for (const std::size_t bins : kLengths) {
    std::vector<float> storage(2 * bins + 1);
    float* const pairs = storage.data() + 1;  // unaligned
    std::vector<float> expected(bins);
    for (std::size_t b = 0; b < bins; ++b) {
      pairs[2 * b] = WideValue(generator);
      pairs[2 * b + 1] = b % 5 == 0 ? 0.0f : WideValue(generator);
      const float re = pairs[2 * b];
      const float im = pairs[2 * b + 1];
      expected[b] = re * re + im * im;  // each rounded, as this file fuses nothing
    }
    Guarded powers(bins);
    kernels::PowerSpectrum(bins, pairs, powers.data());
    for (std::size_t b = 0; b < bins; ++b)
      ASSERT_EQ(powers[b], expected[b]) << bins << " bins, bin " << b;
    EXPECT_TRUE(powers.GuardsIntact());
  }
}

const kernels::FloatPower kPower095{0.95};

// The bound the kernel promises on each quotient, relative to the exact one.
constexpr long double kQuotientError = 8.0L / (1 << 24);
// What it reaches without a floor over every normal envelope (4.2 2^-24 at
// most), with a little room: a lost series term shows here long before the
// promise breaks.
constexpr long double kQuotientErrorWithoutFloor = 4.5L / (1 << 24);

// Within `error` where the quotient is normal; subnormal ones round to their
// own, coarser spacing.
bool WithinBound(float result, long double exact, long double error = kQuotientError) {
  return std::fabs(result - exact) <=
         error * exact + std::numeric_limits<float>::denorm_min() / 2.0L;
}

using kernels::NegativeEnvelope;

// p / (e^0.95 + floor) in long double, e the envelope or its magnitude as
// `negatives` says, counted as 0 unless positive.
long double ExactWhitened(float power, float envelope, NegativeEnvelope negatives, float floor) {
  const long double read =
      negatives == NegativeEnvelope::kCountsByMagnitude ? std::fabs(envelope) : envelope;
  const long double e = read > 0.0L ? read : 0.0L;
  return power / (std::pow(e, 0.95L) + floor);
}

TEST_P(PitchKernels, WhitenBinsGivesTheQuotientWithinItsBound) {
  const float floors[] = {1e-6f, 0.37f, 2.5e7f};
  std::mt19937 generator(2);
  std::uniform_real_distribution<float> mantissa(0.5f, 1.0f);
  std::uniform_int_distribution<int> octave(-126, 120);
  for (const auto negatives :
       {NegativeEnvelope::kCountsAsZero, NegativeEnvelope::kCountsByMagnitude}) {
    for (const float floor : floors) {
      for (const std::size_t bins : kLengths) {
        Guarded power(bins);
        Guarded envelope(bins);
        Guarded whitened(2 * bins);
        for (std::size_t b = 0; b < bins; ++b) {
          envelope[b] =
              b % 7 == 3 ? -envelope[b - 1] : std::ldexp(mantissa(generator), octave(generator));
          // Quotients mostly within 2^+-31 of 1, so that few leave the normal floats.
          const int denominatorOctave =
              -std::ilogb(ExactWhitened(1.0f, envelope[b], negatives, floor));
          power[b] = std::ldexp(mantissa(generator),
                                std::clamp(denominatorOctave + octave(generator) / 4, -126, 127));
        }
        kernels::WhitenBins(bins, power.data(), envelope.data(), kPower095, floor, negatives,
                            whitened.data());
        for (std::size_t b = 0; b < bins; ++b) {
          const long double exact = ExactWhitened(power[b], envelope[b], negatives, floor);
          ASSERT_TRUE(WithinBound(whitened[2 * b], exact))
              << bins << " bins, bin " << b << ": " << whitened[2 * b] << " against " << exact;
          ASSERT_EQ(whitened[2 * b + 1], 0.0f);
        }
        EXPECT_TRUE(whitened.GuardsIntact());
      }
    }
  }
}

// Every octave of the normal floats, and in each mantissas spread over
// [1, 2) with both sides of sqrt(2), where the split of x moves to the next
// octave, at several exponents. Without a floor, the quotients hold the
// powers' whole error; the powers are powers of two near e^a, so that every
// quotient is a normal float.
TEST_P(PitchKernels, WhitenBinsRaisesEveryOctaveAsPowDoes) {
  std::vector<float> envelopes;
  for (int k = std::numeric_limits<float>::min_exponent - 1; k <= 127; ++k) {
    for (std::uint32_t fraction = 0; fraction < (1u << 23); fraction += 0x1fffb) {
      envelopes.push_back(std::ldexp(1.0f + std::ldexp(static_cast<float>(fraction), -23), k));
    }
    for (const std::uint32_t bits : {0x3fb504f2u, 0x3fb504f3u, 0x3fb504f4u, 0x3fffffffu}) {
      float mantissa;
      std::memcpy(&mantissa, &bits, sizeof mantissa);
      envelopes.push_back(std::ldexp(mantissa, k));
    }
  }
  const std::size_t bins = envelopes.size();
  for (const double exponent : {0.95, 0.5, 1.0, 0.013}) {
    const kernels::FloatPower envelopePower{exponent};
    std::vector<float> powers(bins);
    for (std::size_t b = 0; b < bins; ++b) {
      const long double exact = std::pow(static_cast<long double>(envelopes[b]), exponent);
      powers[b] = std::ldexp(1.0f, std::ilogb(exact));
    }
    std::vector<float> whitened(2 * bins);
    kernels::WhitenBins(bins, powers.data(), envelopes.data(), envelopePower, 0.0f,
                        NegativeEnvelope::kCountsAsZero, whitened.data());
    for (std::size_t b = 0; b < bins; ++b) {
      const long double exact =
          powers[b] / std::pow(static_cast<long double>(envelopes[b]), exponent);
      ASSERT_TRUE(WithinBound(whitened[2 * b], exact, kQuotientErrorWithoutFloor))
          << "exponent " << exponent << ", envelope " << envelopes[b] << ": " << whitened[2 * b]
          << " against " << exact;
    }
    // Bin by bin, each value takes the one-lane path, which the widest
    // vectors reach only past their last whole vector. That path agrees with
    // the vectors bit for bit, and so does the negated value read by its
    // magnitude.
    for (std::size_t b = 0; b < bins; ++b) {
      float alone[2];
      kernels::WhitenBins(1, &powers[b], &envelopes[b], envelopePower, 0.0f,
                          NegativeEnvelope::kCountsAsZero, alone);
      ASSERT_EQ(alone[0], whitened[2 * b])
          << "exponent " << exponent << ", envelope " << envelopes[b];
      const float negated = -envelopes[b];
      kernels::WhitenBins(1, &powers[b], &negated, envelopePower, 0.0f,
                          NegativeEnvelope::kCountsByMagnitude, alone);
      ASSERT_EQ(alone[0], whitened[2 * b])
          << "exponent " << exponent << ", envelope " << negated << " by its magnitude";
    }
  }
}

TEST_P(PitchKernels, WhitenBinsTakesTheEnvelopesEdgesAsPowDoes) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Envelopes counted as 0, subnormal ones too, leave power / floor; 1 is its
  // own power; +inf leaves nothing. Read by magnitude, negative ones count as
  // their positive twins.
  const struct {
    float envelope;
    float asZero;
    float byMagnitude;
  } kCases[] = {{0.0f, 20.0f, 20.0f},      {-0.0f, 20.0f, 20.0f}, {-1.0f, 20.0f, 4.0f},
                {-kInfinity, 20.0f, 0.0f}, {kNaN, 20.0f, 20.0f},  {1e-45f, 20.0f, 20.0f},
                {-1e-39f, 20.0f, 20.0f},   {1.0f, 4.0f, 4.0f},    {kInfinity, 0.0f, 0.0f}};
  constexpr std::size_t kBins = std::size(kCases);
  const std::vector<float> powers(kBins, 5.0f);
  float envelopes[kBins];
  for (std::size_t b = 0; b < kBins; ++b)
    envelopes[b] = kCases[b].envelope;
  float whitened[2 * kBins];
  kernels::WhitenBins(kBins, powers.data(), envelopes, kPower095, 0.25f,
                      NegativeEnvelope::kCountsAsZero, whitened);
  for (std::size_t b = 0; b < kBins; ++b)
    EXPECT_EQ(whitened[2 * b], kCases[b].asZero) << "envelope " << kCases[b].envelope;
  kernels::WhitenBins(kBins, powers.data(), envelopes, kPower095, 0.25f,
                      NegativeEnvelope::kCountsByMagnitude, whitened);
  for (std::size_t b = 0; b < kBins; ++b) {
    EXPECT_EQ(whitened[2 * b], kCases[b].byMagnitude)
        << "envelope " << kCases[b].envelope << " by its magnitude";
  }
  // Without a floor, the largest subnormal still counts as 0 and the smallest
  // normal float does not, in whole vectors and past them.
  constexpr std::size_t kTinyBins = 37;
  constexpr float kSmallestNormal = std::numeric_limits<float>::min();
  std::vector<float> tiny(kTinyBins);
  for (std::size_t b = 0; b < kTinyBins; ++b)
    tiny[b] = b % 2 == 0 ? std::nextafter(kSmallestNormal, 0.0f) : kSmallestNormal;
  const std::vector<float> fives(kTinyBins, 5.0f);
  std::vector<float> tinyWhitened(2 * kTinyBins);
  kernels::WhitenBins(kTinyBins, fives.data(), tiny.data(), kPower095, 0.0f,
                      NegativeEnvelope::kCountsAsZero, tinyWhitened.data());
  const double normalQuotient = 5.0 / std::pow(static_cast<double>(kSmallestNormal), 0.95);
  for (std::size_t b = 0; b < kTinyBins; ++b) {
    if (b % 2 == 0) {
      EXPECT_EQ(tinyWhitened[2 * b], kInfinity) << "bin " << b;
    } else {
      EXPECT_NEAR(tinyWhitened[2 * b], normalQuotient, 1e-6 * normalQuotient) << "bin " << b;
    }
  }
}

// The source holds exactly the floats the kernel may read, so that a read
// past them shows under the address sanitizer.
TEST_P(PitchKernels, TakeEveryOtherTakesTheEvenFloatsAndReadsNoFurther) {
  std::mt19937 generator(5);
  for (const std::size_t count : kLengths) {
    std::vector<float> src(count == 0 ? 0 : 2 * count - 1);
    for (float& x : src)
      x = WideValue(generator);
    Guarded dst(count);
    kernels::TakeEveryOther(count, src.data(), dst.data());
    for (std::size_t k = 0; k < count; ++k)
      ASSERT_EQ(dst[k], src[2 * k]) << "element " << k;
    EXPECT_TRUE(dst.GuardsIntact());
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
