#include "engine/stream/numeric.h"

#include <gtest/gtest.h>

namespace vmOskel_v1_2 {
namespace {

TEST(Rounding, HalvesGoAwayFromZero) {
  struct Case {
    float in;
    int out;
  };
  for (const Case c : {Case{0.5f, 1}, Case{-0.5f, -1}, Case{1.49999f, 1}, Case{2.5f, 3},
                       Case{-2.5f, -3}, Case{0.49999997f, 0}}) {
    EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
  }
  EXPECT_EQ(RoundToInt64(-1e10 - 0.5), -10000000001LL);
  EXPECT_EQ(RoundToInt64(4611686018427387904.0), 4611686018427387904LL);
  EXPECT_EQ(RoundDoubleToInt(-2.5), -3);
}

TEST(Semitones, ConvertBothWays) {
  EXPECT_DOUBLE_EQ(SemitonesToRatio(12), 2.0);
  EXPECT_DOUBLE_EQ(SemitonesToRatio(-36), 0.125);
  EXPECT_DOUBLE_EQ(RatioToSemitones(2.0), 12.0);
  EXPECT_NEAR(RatioToSemitones(SemitonesToRatio(7.25)), 7.25, 1e-12);
}

TEST(RingArithmetic, ModuloIsNeverNegative) {
  EXPECT_EQ(NonNegativeModulo(-3, 10), 7);
  EXPECT_EQ(NonNegativeModulo(23, 10), 3);
  EXPECT_EQ(NonNegativeModulo(-20, 10), 0);
  EXPECT_EQ(NonNegativeModulo(-1000000000007LL, 10), 3);
}

TEST(RingArithmetic, WrapFoldsIntoTheLoopingPart) {
  const RingRange whole{0, 0, 100};
  EXPECT_EQ(WrapRingPosition(whole, 99), 99);
  EXPECT_EQ(WrapRingPosition(whole, 100), 0);
  EXPECT_EQ(WrapRingPosition(whole, 250), 50);
  EXPECT_EQ(WrapRingPosition(whole, -5), -5);
  const RingRange looped{0, 10, 100};
  EXPECT_EQ(WrapRingPosition(looped, 100), 10);
  EXPECT_EQ(WrapRingPosition(looped, 190), 10);
  EXPECT_EQ(WrapRingPosition(looped, 189), 99);
}

TEST(Ramp, ClampsAndInterpolates) {
  EXPECT_FLOAT_EQ(Ramp(0.5f, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(Ramp(-1, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(Ramp(2, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(Ramp(3, 2, 6), 0.25f);
}

}  // namespace
}  // namespace vmOskel_v1_2
