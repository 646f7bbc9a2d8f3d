// Region rows filled a region at a time give what a plain fill of every
// region gives, and nothing at or past the limit is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vocoder/hop/channel_spectrum.h"

namespace vmOskel_v1_2 {
namespace {

TEST(FillRegion, MatchesAPlainFillOfTouchingRegions) {
  constexpr int kBins = 64;
  constexpr int kUntouched = -1;
  // Touching regions from `first`, short, long and empty ones, the last
  // close to or at the row's end.
  const std::vector<std::vector<int>> layouts = {{3, 1, 2, 8, 9, 1, 1}, {1, 1, 1}, {20, 0, 2, 7},
                                                 {16, 16, 16, 15},      {5, 3},    {33, 1, 17}};
  std::mt19937 generator(7);
  for (const std::vector<int>& lengths : layouts) {
    for (const int first : {0, 5, 40}) {
      int total = first;
      for (const int length : lengths)
        total += length;
      if (total > kBins) continue;
      std::vector<int> expected(kBins, kUntouched);
      std::vector<int> row(kBins, kUntouched);
      int start = first;
      for (const int length : lengths) {
        const int value = static_cast<int>(generator() % 1000);
        std::fill(expected.begin() + start, expected.begin() + start + length, value);
        FillRegion(row.data(), start, start + length, value, total);
        start += length;
      }
      // Every bin as the plain fill left it: the regions' values inside,
      // nothing written at or past the limit or before the first region.
      for (int b = 0; b < kBins; ++b)
        ASSERT_EQ(row[b], expected[b]) << "first " << first << " bin " << b;
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
