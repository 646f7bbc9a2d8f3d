// The noise randomisation's draws, many bins at a time, against the generator
// drawn one value after another.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/math/random.h"
#include "tests/support/every_target.h"
#include "vocoder/hop/noise_draw_kernels.h"

namespace vmOskel_v1_2 {
namespace {

TEST(NoiseDraws, MatchDrawingOneAfterAnother) {
  OnEveryInstructionSet([&] {
    constexpr std::size_t kOffset = 3;
    for (const int channels : {1, 2, 3, 6}) {
      // No bins, fewer than a vector, a few vectors and a remainder.
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                      std::size_t{16}, std::size_t{67}, std::size_t{1000}}) {
        Util::Random generator{Util::Optional<int>(channels * 1000 + static_cast<int>(count))};
        for (int draw = 0; draw < 5; ++draw)
          generator.Next();
        Util::Random fast = generator;
        std::vector<std::vector<float>> expected(static_cast<std::size_t>(channels),
                                                 std::vector<float>(kOffset + count, -1.0f));
        std::vector<std::vector<float>> actual = expected;
        for (std::size_t i = 0; i < count; ++i) {
          for (auto& row : expected) {
            const int first = generator.Next();
            row[kOffset + i] = static_cast<float>(first - generator.Next());
          }
        }
        std::vector<float*> rows;
        for (auto& row : actual)
          rows.push_back(row.data());
        noise_draw_kernels::DrawDifferences(fast.State(), channels, count, kOffset, rows.data());
        fast.Skip(2 * static_cast<std::uint64_t>(channels) * count);
        ASSERT_EQ(actual, expected) << channels << " channels, " << count << " bins";
        ASSERT_EQ(fast.Next(), generator.Next()) << channels << " channels, " << count << " bins";
      }
    }
  });
}

TEST(NoiseDraws, JumpsAsFarAsTheDraws) {
  Util::Random stepped{Util::Optional<int>(7)};
  Util::Random jumped = stepped;
  for (const std::uint64_t count : {0u, 1u, 2u, 3u, 64u, 1000u, 123457u}) {
    for (std::uint64_t draw = 0; draw < count; ++draw)
      stepped.Next();
    jumped.Skip(count);
    ASSERT_EQ(jumped.State(), stepped.State()) << count;
  }
}

// The state is 32 bits and every state comes round once in 2^32 draws, so a
// jump depends on the low 32 bits of its count alone: the high bits of a
// long count must neither be lost on the way nor break the composition.
TEST(NoiseDraws, LongJumpsComeRoundWithTheGeneratorsPeriod) {
  constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;
  for (const std::uint32_t state : {0u, 7u, 0xdeadbeefu}) {
    EXPECT_EQ(Util::Random::JumpOf(kPeriod)(state), state);
    EXPECT_EQ(Util::Random::JumpOf(kPeriod + 5)(state), Util::Random::JumpOf(5)(state));
    EXPECT_EQ(Util::Random::JumpOf(~std::uint64_t{0})(state),
              Util::Random::JumpOf(kPeriod - 1)(state));
    EXPECT_EQ(Util::Random::JumpOf(kPeriod - 1)(Util::Random::JumpOf(1)(state)), state);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
