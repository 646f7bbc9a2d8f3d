// The kit's vector log2 and power-of-two pieces on every instruction set this
// processor runs, against long double log2l and exp2l, each held to the bound
// its header states: over every mantissa, over strides of every float of the
// other domains, and at their edges. Most arrays' lengths leave a tail for
// the one-lane path.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/kit/float_series.h"
#include "tests/foundation/kit/log_exp_lanes.h"
#include "tests/support/every_target.h"

namespace {

namespace pieces = oskel_test::log_exp;

constexpr long double kUnit = 0x1p-24L;
// The header's bounds, in units of 2^-24 of the value named.
constexpr long double kMantissaLogBound = 6.1L;  // of scale log2 m
constexpr long double kExp2Bound = 4.4L;         // of 2^r, and so of 2^y
constexpr float kSentinel = -12345.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

const IPP::Log2Series kUnitLog2{1.0};
const IPP::Exp2Series kExp2Series;

class FloatLogExp : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, FloatLogExp,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

float FromBits(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::uint32_t BitsOf(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The floats whose bits run from first to last by stride, and last.
void AddFloats(std::vector<float>& floats, std::uint32_t first, std::uint32_t last,
               std::uint32_t stride) {
  for (std::uint64_t bits = first; bits < last; bits += stride)
    floats.push_back(FromBits(static_cast<std::uint32_t>(bits)));
  floats.push_back(FromBits(last));
}

// The largest float below v.
float FloatBelow(long double v) {
  const auto f = static_cast<float>(v);
  return f < v ? f : std::nextafter(f, 0.0f);
}

// A piece's output for each input, with a check that it wrote nothing past
// the last.
template <class Piece>
std::vector<float> Apply(const std::vector<float>& in, const Piece& piece) {
  std::vector<float> out(in.size() + 1, kSentinel);
  piece(in.size(), in.data(), out.data());
  EXPECT_EQ(out.back(), kSentinel) << "written past " << in.size() << " outputs";
  out.pop_back();
  return out;
}

std::vector<float> Log2Of(const std::vector<float>& x) {
  return Apply(
      x, [](std::size_t n, const float* in, float* out) { pieces::Log2(n, in, kUnitLog2, out); });
}

std::vector<float> Exp2Of(const std::vector<float>& y) {
  return Apply(
      y, [](std::size_t n, const float* in, float* out) { pieces::Exp2(n, in, kExp2Series, out); });
}

// The mantissas are exact and run from the float just below sqrt(1/2) to the
// second below sqrt(2), the first below it going to the next octave: a range
// narrower than an octave, so the octave is the only one that holds them.
TEST_P(FloatLogExp, SplitOctavesIsExactWithinItsRange) {
  const float least = FloatBelow(std::sqrt(0.5L));
  const float most = std::nextafter(FloatBelow(std::sqrt(2.0L)), 0.0f);
  std::vector<float> x;
  AddFloats(x, 0x00800000u, 0x7f7fffffu, 997);
  // Around sqrt(1/2) and sqrt(2) in every octave, and the powers of two.
  for (int k = -126; k <= 127; ++k) {
    for (const float near : {least, FloatBelow(std::sqrt(2.0L)), 1.0f}) {
      for (const float f : {std::nextafter(near, 0.0f), near, std::nextafter(near, 2.0f)}) {
        if (std::isnormal(std::ldexp(f, k))) x.push_back(std::ldexp(f, k));
      }
    }
  }
  std::vector<float> mantissa(x.size() + 1, kSentinel);
  std::vector<std::int32_t> octave(x.size() + 1, -1);
  pieces::SplitOctaves(x.size(), x.data(), mantissa.data(), octave.data());
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(std::ldexp(static_cast<double>(mantissa[i]), octave[i]), x[i])
        << x[i] << " gave " << mantissa[i] << " 2^" << octave[i];
    ASSERT_GE(mantissa[i], least) << x[i];
    ASSERT_LE(mantissa[i], most) << x[i];
  }
  EXPECT_EQ(mantissa.back(), kSentinel);
  EXPECT_EQ(octave.back(), -1);
}

// Every mantissa SplitOctaves gives, at scale 1 (so 1 gives exactly 0), and
// every 31st at the scales of a power and of a decibel conversion.
TEST_P(FloatLogExp, ScaledLog2OfMantissaIsWithinItsBoundForEveryMantissa) {
  const std::uint32_t least = BitsOf(FloatBelow(std::sqrt(0.5L)));
  const std::uint32_t most = BitsOf(FloatBelow(FloatBelow(std::sqrt(2.0L))));
  const struct {
    double scale;
    std::uint32_t stride;
  } kScales[] = {{1.0, 1}, {0.95, 31}, {6.020599913279624, 31}};
  for (const auto& [scale, stride] : kScales) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const IPP::Log2Series series(scale);
    std::vector<float> m;
    AddFloats(m, least, most, stride);
    const std::vector<float> scaledLog = Apply(m, [&](std::size_t n, const float* in, float* out) {
      pieces::ScaledLog2OfMantissa(n, in, series, out);
    });
    for (std::size_t i = 0; i < m.size(); ++i) {
      const long double exact = scale * std::log2(static_cast<long double>(m[i]));
      ASSERT_LE(std::fabs(scaledLog[i] - exact), kMantissaLogBound * kUnit * std::fabs(exact))
          << "m " << m[i] << " gave " << scaledLog[i];
    }
  }
}

// log2 of a float within the header's bound, 6.1 2^-24 of log2 m (log2 x
// less its nearest whole number) and 2^-24 of log2 x for the final sum.
void ExpectLog2(float x, float result, long double exact) {
  const long double ofMantissa = std::fabs(exact - std::nearbyint(exact));
  ASSERT_LE(std::fabs(result - exact),
            kMantissaLogBound * kUnit * ofMantissa + kUnit * std::fabs(exact))
      << "x " << x << " (bits " << std::hex << BitsOf(x) << ") gave " << result;
}

// Every 4093rd positive normal float, and the edges: each power of two
// exactly (1, the smallest normal and the largest power among them), the
// floats around sqrt(2) and sqrt(1/2) in low and high octaves, the largest
// float.
TEST_P(FloatLogExp, Log2IsWithinItsBoundOverThePositiveNormalFloats) {
  std::vector<float> x;
  AddFloats(x, 0x00800000u, 0x7f7fffffu, 4093);
  for (const float near : {FloatBelow(std::sqrt(0.5L)), FloatBelow(std::sqrt(2.0L))}) {
    for (const int k : {-126, -1, 0, 1, 126}) {
      for (const float f : {std::nextafter(near, 0.0f), near, std::nextafter(near, 2.0f)}) {
        if (std::isnormal(std::ldexp(f, k))) x.push_back(std::ldexp(f, k));
      }
    }
  }
  const std::vector<float> log = Log2Of(x);
  for (std::size_t i = 0; i < x.size(); ++i)
    ExpectLog2(x[i], log[i], std::log2(static_cast<long double>(x[i])));

  std::vector<float> powers;
  for (int k = -126; k <= 127; ++k)
    powers.push_back(std::ldexp(1.0f, k));
  const std::vector<float> exponents = Log2Of(powers);
  for (int k = -126; k <= 127; ++k)
    ASSERT_EQ(exponents[static_cast<std::size_t>(k + 126)], k);
}

// Outside its domain: for the sign bit clear, log2 of the bits read as a
// normal float's (every 997th subnormal, zero, +inf, NaNs); with it set, at
// least something finite.
TEST_P(FloatLogExp, Log2ReadsOtherFloatsAsTheHeaderSays) {
  std::vector<float> x = {0.0f, kInfinity};
  AddFloats(x, 0x00000001u, 0x007fffffu, 997);
  for (const std::uint32_t nan : {0x7fc00000u, 0x7f800001u, 0x7fffffffu})
    x.push_back(FromBits(nan));
  const std::vector<float> log = Log2Of(x);
  EXPECT_EQ(log[0], -127.0f);
  EXPECT_EQ(log[1], 128.0f);
  for (std::size_t i = 2; i < x.size(); ++i) {
    const std::uint32_t bits = BitsOf(x[i]);
    const long double fraction = 1.0L + std::ldexp(static_cast<long double>(bits & 0x7fffffu), -23);
    const long double exact = static_cast<int>(bits >> 23) - 127 + std::log2(fraction);
    ExpectLog2(x[i], log[i], exact);
  }
  for (std::size_t i = x.size() - 3; i < x.size(); ++i) {
    EXPECT_GE(log[i], 128.0f);
    EXPECT_LE(log[i], 129.0f);
  }

  const std::vector<float> negative = {-0.0f,      -std::numeric_limits<float>::denorm_min(),
                                       -1.0f,      -std::numeric_limits<float>::max(),
                                       -kInfinity, -std::numeric_limits<float>::quiet_NaN()};
  for (const float value : Log2Of(negative))
    EXPECT_TRUE(std::isfinite(value)) << value;
}

// Every 509th float in [-1/2, 1/2] of either sign, both ends, and 0, which
// gives 1 exactly.
TEST_P(FloatLogExp, Exp2OfFractionIsWithinItsBoundOverItsDomain) {
  std::vector<float> r;
  AddFloats(r, 0x00000000u, BitsOf(0.5f), 509);
  AddFloats(r, 0x80000000u, BitsOf(-0.5f), 509);
  const std::vector<float> power = Apply(r, [](std::size_t n, const float* in, float* out) {
    pieces::Exp2OfFraction(n, in, kExp2Series, out);
  });
  for (std::size_t i = 0; i < r.size(); ++i) {
    const long double exact = std::exp2(static_cast<long double>(r[i]));
    ASSERT_LE(std::fabs(power[i] - exact), kExp2Bound * kUnit * exact)
        << "r " << r[i] << " gave " << power[i];
  }
  EXPECT_EQ(power[0], 1.0f);
}

// Every 1021st float in [-126, 127], each half-integer (the fraction at
// +-1/2, whole numbers rounding to even), and each whole number, which gives
// its power of two exactly, the domain's ends among them.
TEST_P(FloatLogExp, Exp2IsWithinItsBoundOverItsDomain) {
  std::vector<float> y;
  AddFloats(y, 0x00000000u, BitsOf(127.0f), 1021);
  AddFloats(y, 0x80000000u, BitsOf(-126.0f), 1021);
  for (float half = -125.5f; half < 127.0f; half += 1.0f)
    y.push_back(half);
  y.push_back(std::nextafter(-126.0f, 0.0f));
  y.push_back(std::nextafter(127.0f, 0.0f));
  const std::vector<float> power = Exp2Of(y);
  for (std::size_t i = 0; i < y.size(); ++i) {
    const long double exact = std::exp2(static_cast<long double>(y[i]));
    ASSERT_LE(std::fabs(power[i] - exact), kExp2Bound * kUnit * exact)
        << "y " << y[i] << " gave " << power[i];
  }

  std::vector<float> whole;
  for (int n = -126; n <= 127; ++n)
    whole.push_back(static_cast<float>(n));
  const std::vector<float> powers = Exp2Of(whole);
  for (int n = -126; n <= 127; ++n)
    ASSERT_EQ(powers[static_cast<std::size_t>(n + 126)], std::ldexp(1.0f, n)) << "y " << n;
}

// Every whole number of the range, the ends among them, times values of
// either sign at both ends of their magnitudes and between, with odd low bits
// that a subnormal result must round away: the result is that of ldexp, one
// rounding, whether it is normal, subnormal, zero or infinite.
TEST_P(FloatLogExp, TimesPowerOfTwoRoundsOnceAsLdexpDoes) {
  std::vector<float> value = {0.0f, 0x1p62f, -0x1p62f};
  for (const float mantissa : {1.0f, FloatBelow(std::sqrt(2.0L)), 1.0f + 0x1p-23f, 1.5f + 0x1p-23f,
                               1.75f + 0x3p-23f, 2.0f - 0x1p-23f}) {
    for (const int octave : {-62, 0, 61}) {
      value.push_back(std::ldexp(mantissa, octave));
      value.push_back(-std::ldexp(mantissa, octave));
    }
  }
  std::vector<float> values, wholes;
  for (int n = -127; n <= 129; ++n) {
    for (const float v : value) {
      values.push_back(v);
      wholes.push_back(static_cast<float>(n));
    }
  }
  std::vector<float> scaled(values.size() + 1, kSentinel);
  pieces::TimesPowerOfTwo(values.size(), values.data(), wholes.data(), scaled.data());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(scaled[i], std::ldexp(values[i], static_cast<int>(wholes[i])))
        << values[i] << " 2^" << wholes[i];
  }
  EXPECT_EQ(scaled.back(), kSentinel);
}

}  // namespace
