// The harmonic alignment's per-bin update, held bit for bit to its formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/phase_kernels.h"

namespace vmOskel_v1_2 {
namespace {

TEST(AlignRegionsToPitchGrid, MatchesTheFormulaBitForBit) {
  OnEveryInstructionSet([&] {
    constexpr int kBins = 300;
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> phase(kBins), synthesis(kBins), last(kBins), previous(kBins);
    for (std::size_t b = 0; b < kBins; ++b) {
      phase[b] = uniform(generator) * kPi;
      synthesis[b] = uniform(generator) * 100.0f;
      last[b] = uniform(generator);
      previous[b] = uniform(generator);
    }
    // Regions from `first` on, short, long and empty ones; a negative length
    // leaves that many bins out. Some reach the rows' end.
    const std::vector<std::vector<int>> layouts = {{300},
                                                   {1, 2, 7, 0, 19, 3, 40, 1, 1, 9},
                                                   {4, -3, 6, 9, -11, 2, 33, -1, 5},
                                                   {250, 17, 3, 1, 1}};
    for (const float slope : {-0.0123f, 0.7071f, -2.5f}) {
      for (const std::vector<int>& layout : layouts) {
        std::vector<int> starts, ends;
        std::vector<float> accepted, next;
        int bin = layout.size() == 1 ? 0 : 28;
        for (const int length : layout) {
          if (length < 0) {
            bin -= length;
            continue;
          }
          starts.push_back(bin);
          ends.push_back(std::min(bin + length, kBins));
          // A third of the regions rejected, each with its deviation.
          const bool take = starts.size() % 3 != 0;
          accepted.push_back(take ? 1.0f : 0.0f);
          next.push_back(take ? 0.0f : uniform(generator));
          bin += length;
        }
        std::vector<float> expected = synthesis;
        std::vector<float> expectedLast = last;
        std::vector<float> expectedPrevious = previous;
        for (std::size_t k = 0; k < starts.size(); ++k) {
          for (int b = starts[k]; b < ends[k]; ++b) {
            const auto i = static_cast<std::size_t>(b);
            const auto target = static_cast<float>(static_cast<double>(slope) * b + phase[i]);
            if (accepted[k] != 0.0f) expected[i] += PlainWrap(target - expected[i]);
            expectedPrevious[i] = expectedLast[i];
            expectedLast[i] = next[k];
          }
        }
        std::vector<float> moved = synthesis;
        std::vector<float> movedLast = last;
        std::vector<float> movedPrevious = previous;
        phase_kernels::AlignRegionsToPitchGrid(
            {starts.data(), ends.data(), accepted.data(), next.data(),
             static_cast<int>(starts.size()), kBins},
            slope, phase.data(), moved.data(), movedLast.data(), movedPrevious.data());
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
