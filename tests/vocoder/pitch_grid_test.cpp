// The harmonic alignment's per-bin update, held bit for bit to its formula.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/phase_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// Runs the grid kernel next to a scalar loop over the same random rows and asks for identical
// floats. The loop pulls each accepted bin toward slope times bin plus analysis phase, by the
// wrapped difference, and shifts the two history rows for accepted and rejected bins alike. Both
// sides start from fresh copies of the same rows, so no slope or range sees what an earlier one
// wrote.
TEST(AlignToPitchGrid, MatchesTheFormulaBitForBit) {
  OnEveryInstructionSet([&] {
    constexpr std::size_t kBins = 300;
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> phase(kBins), accepted(kBins), next(kBins), synthesis(kBins), last(kBins),
        previous(kBins);
    for (std::size_t b = 0; b < kBins; ++b) {
      phase[b] = uniform(generator) * kPi;
      accepted[b] = (b / 7) % 3 == 0 ? 0.0f : 1.0f;  // regions of seven bins, a third rejected
      // Accepted bins hand on 0 and rejected ones a random value, so a shift that skipped either
      // kind would show in the history rows.
      next[b] = accepted[b] != 0.0f ? 0.0f : uniform(generator);
      synthesis[b] = uniform(generator) * 100.0f;
      last[b] = uniform(generator);
      previous[b] = uniform(generator);
    }
    // Slopes of a frame shifted by a fraction of a sample and by most of a period.
    for (const float slope : {-0.0123f, 0.7071f, -2.5f}) {
      // Bin 5 lies inside the first region of seven, so that range starts halfway through a
      // rejected stretch.
      for (const auto& [first, count] :
           {std::pair<std::size_t, std::size_t>{0, kBins}, {13, 1}, {5, 37}, {100, 190}}) {
        std::vector<float> expected = synthesis;
        std::vector<float> expectedLast = last;
        std::vector<float> expectedPrevious = previous;
        for (std::size_t b = first; b < first + count; ++b) {
          // The slope multiplies the absolute bin, not the offset from first: at slope -2.5, bin
          // 100 gets -250 plus its phase. Only the finished sum is rounded to float.
          const auto target =
              static_cast<float>(static_cast<double>(slope) * static_cast<double>(b) + phase[b]);
          if (accepted[b] != 0.0f) expected[b] += PlainWrap(target - expected[b]);
          // The older row must take the value before the next line replaces it, or both rows would
          // end up holding next.
          expectedPrevious[b] = expectedLast[b];
          expectedLast[b] = next[b];
        }
        std::vector<float> moved = synthesis;
        std::vector<float> movedLast = last;
        std::vector<float> movedPrevious = previous;
        phase_kernels::AlignToPitchGrid(first, count, slope, phase.data(), accepted.data(),
                                        next.data(), moved.data(), movedLast.data(),
                                        movedPrevious.data());
        // The whole row is compared, so a write before first or past the range fails too.
        for (std::size_t b = 0; b < kBins; ++b) {
          ASSERT_TRUE(SameFloat(moved[b], expected[b])) << "slope " << slope << " bin " << b;
          ASSERT_TRUE(SameFloat(movedLast[b], expectedLast[b])) << b;
          ASSERT_TRUE(SameFloat(movedPrevious[b], expectedPrevious[b])) << b;
        }
      }
    }
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
