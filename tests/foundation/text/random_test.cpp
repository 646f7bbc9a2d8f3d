/*
 * Checks a seeded generator for a fixed sequence, exact replay after reseeding, a clock-based
 * default seed and the range of its unit draws. Replay depends on the generator's state alone, so
 * the tests compare runs of draws from separate or reseeded objects.
 */
#include "foundation/math/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace Util {
namespace {

// Takes the generator by reference, so the draws advance the caller's object.
std::vector<int> Draws(Random& random, int count) {
  std::vector<int> draws;
  draws.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    draws.push_back(random.Next());
  return draws;
}

TEST(Random, KnownSeedsGiveTheKnownSequence) {
  Random one(1);
  EXPECT_EQ(Draws(one, 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  Random zero(0);
  EXPECT_EQ(zero.Next(), 38);
  // Seed() still reports the starting seed after five draws.
  EXPECT_EQ(one.Seed(), 1);
}

TEST(Random, ReseedingReplaysTheSequence) {
  Random first(1);
  const std::vector<int> expected = Draws(first, 1000);
  Random second;  // seeded from the clock
  // Moves the state on first, so Reseed has to replace it completely.
  Draws(second, 17);
  second.Reseed(1);
  EXPECT_EQ(Draws(second, 1000), expected);
  first.Reseed(1);
  EXPECT_EQ(Draws(first, 1000), expected);
  EXPECT_EQ(first.Seed(), 1);
}

TEST(Random, AnUnsetSeedTakesTheClock) {
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  // Built between two clock readings, so its seed must lie within them even if the second changes.
  const Random random;
  const auto after = static_cast<std::uint32_t>(std::time(nullptr));
  EXPECT_GE(static_cast<std::uint32_t>(random.Seed()), before);
  EXPECT_LE(static_cast<std::uint32_t>(random.Seed()), after);
}

TEST(Random, UnitDrawsSpanZeroToOneInclusive) {
  // Draw both from twin generators until both extremes have come up.
  Random integers(12345);
  // The same seed and one draw per call keep the twins in step, so each unit value can be checked
  // against its integer: 18467 gives about 0.5636.
  Random units(12345);
  bool sawZero = false;
  bool sawOne = false;
  // Ends once both extremes are seen, or after 4194304 draws, in which case the final checks fail.
  for (int i = 0; i < (1 << 22) && !(sawZero && sawOne); ++i) {
    const int draw = integers.Next();
    const float unit = units.NextUnit();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, Random::kMaxDraw);
    if (draw == 0) {
      sawZero = true;
      ASSERT_EQ(unit, 0.0f);
    } else if (draw == Random::kMaxDraw) {
      sawOne = true;
      ASSERT_EQ(unit, 1.0f);
    } else {
      ASSERT_GT(unit, 0.0f);
      ASSERT_LT(unit, 1.0f);
      ASSERT_NEAR(unit, draw / 32767.0, 1e-7);
    }
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);
}

}  // namespace
}  // namespace Util
