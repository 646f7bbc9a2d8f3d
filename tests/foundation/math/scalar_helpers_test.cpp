/*
 * Checks small scalar helpers against values worked out independently: decibel conversion, the
 * one-pole coefficient, index searches, and the function objects for logarithms and rounding. Most
 * cases sit at the edges, such as silence, zero time, ties and empty ranges. Exact comparison is
 * used where a result is fixed by rule, and a tolerance where it comes from rounded arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/math/decibels.h"
#include "foundation/math/function_objects.h"
#include "foundation/math/index_math.h"
#include "foundation/math/one_pole.h"

namespace DSP {
namespace {

TEST(MathDecibels, AmpToDbFollowsTwentyLog10AndFloorsSilence) {
  struct Case {
    float amplitude;
    float dB;
  };
  // Amplitudes of 1e-20 and below, negative ones included, all give -400 dB.
  const Case cases[] = {{1.0f, 0.0f},      {10.0f, 20.0f},    {0.1f, -20.0f},  {0.5f, -6.0206f},
                        {1e-19f, -380.0f}, {1e-20f, -400.0f}, {0.0f, -400.0f}, {-1.0f, -400.0f}};
  for (const Case& c : cases) {
    // The absolute part is needed at 0 dB, where the relative part vanishes.
    EXPECT_NEAR(AmpToDb(c.amplitude), c.dB, 2e-6 * std::fabs(c.dB) + 1e-6) << c.amplitude;
  }
  // Just above the floor the logarithm is used.
  EXPECT_GT(AmpToDb(1.1e-20f), -400.0f);
}

TEST(MathDecibels, DbToAmpAndGainInvertAmpToDb) {
  for (float dB : {-120.0f, -20.0f, -6.0f, 0.0f, 3.0f, 20.0f}) {
    const double expected = std::pow(10.0, dB / 20.0);
    // The exponent is rounded to float, so the error grows with |dB|.
    const double tolerance = expected * (2e-7 + std::fabs(dB) * 0.1151 * 0x1p-24);
    EXPECT_NEAR(DbToAmp(dB), expected, tolerance) << dB;
    EXPECT_NEAR(DbToGain(dB), expected, tolerance) << dB;
    EXPECT_NEAR(DbToGain(double{dB}), expected, expected * 1e-14) << dB;
  }
  EXPECT_EQ(DbToAmp(0.0f), 1.0f);
  // Only the gain forms treat levels below -400 dB as silence.
  EXPECT_EQ(DbToGain(-401.0f), 0.0f);
  EXPECT_EQ(DbToGain(-401.0), 0.0);
  // The limit itself is not silence: -400 dB still gives about 1e-20.
  EXPECT_GT(DbToGain(-400.0), 0.0);
}

TEST(MathOnePole, CoefficientFromTimeConstant) {
  // A time constant of zero, of either sign, means no smoothing.
  EXPECT_EQ(OnePoleCoefficient(0.0f, 44100.0f), 1.0f);
  EXPECT_EQ(OnePoleCoefficient(-0.0f, 44100.0f), 1.0f);
  // 0.01 s at 100 Hz is one sample, so the result is 1 - exp(-1).
  EXPECT_NEAR(OnePoleCoefficient(0.01f, 100.0f), 0.6321206f, 1e-7);
  // 50 ms at 48 kHz: 1 - exp(-1 / 2400).
  EXPECT_NEAR(OnePoleCoefficient(0.05f, 48000.0f), -std::expm1(-1.0 / 2400.0), 1e-7);
}

TEST(MathIndex, ArgMaxInRangeTakesTheFirstOfTies) {
  const float values[] = {1.0f, 5.0f, 5.0f, 2.0f, 7.0f, 7.0f};
  struct Case {
    int first, last, expected;
  };
  const Case cases[] = {
      {0, 3, 1},  // first of the tie
      {2, 3, 2},  // the range starts on the maximum
      {0, 5, 4},  // last included
      {3, 3, 3},  // one point
      {4, 2, 4},  // empty range gives first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgMaxInRange(values, c.first, c.last), c.expected) << c.first << ".." << c.last;
  }
}

TEST(MathIndex, FloorLog2CountsHalvings) {
  // Counts by plain division as a reference: 1024 takes 10 steps, while 0 and 1 take none.
  const auto halvings = [](unsigned n) {
    int count = 0;
    while (n > 1) {
      n /= 2;
      ++count;
    }
    return count;
  };
  std::vector<unsigned> values = {0,    1,    2,    3,
                                  1023, 1024, 1025, std::numeric_limits<unsigned>::max()};
  for (int bit = 0; bit < 32; ++bit)
    values.push_back(1u << bit);
  for (unsigned n : values)
    EXPECT_EQ(FloorLog2(n), halvings(n)) << n;
  EXPECT_EQ(FloorLog2(1024), 10);
}

TEST(MathFunctionObjects, FlooredLogarithmsAndRounding) {
  // The true logarithm of 1e-37 is only about -85, so -1e35 shows that the floor was used.
  const float tiny = 1e-37f;
  const float negativeTiny = -1e-37f;
  const float eight = 8.0f;
  EXPECT_EQ(LnFlooredRef{}(&tiny), -1e35f);
  EXPECT_EQ(Log2FlooredRef{}(&negativeTiny), -1e35f);
  EXPECT_NEAR(Log2FlooredRef{}(&eight), 3.0f, 1e-6);
  EXPECT_NEAR(LnFlooredRef{}(&eight), std::log(8.0), 1e-6);

  // Ties go to the even neighbour: 0.5 gives 0, but 1.5 and 2.5 both give 2.
  const double ties[] = {0.5, 1.5, 2.5, -0.5, -1.5};
  const int even[] = {0, 2, 2, 0, -2};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(RoundToNearestInt{}(ties[i]), even[i]) << ties[i];

  EXPECT_EQ(RoundHalfUp{}(2.5f), 3);
  EXPECT_EQ(RoundHalfUp{}(2.49f), 2);
  // In float, adding 0.5 to this value would round up to 1.
  EXPECT_EQ(RoundHalfUp{}(0.49999997f), 0);  // the sum is formed in double
  EXPECT_EQ(RoundHalfUp{}(-0.75f), 0);       // truncation toward zero
}

}  // namespace
}  // namespace DSP
