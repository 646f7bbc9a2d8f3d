// The library's spare helpers that are not plain one-liners.
#include "vocoder/vocoder_extras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vmOskel_v1_2 {
namespace {

TEST(VocoderExtras, HannSmoothingMatchesItsSum) {
  std::mt19937 generator(9);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (const auto& [count, n] : {std::pair{50, 3}, {200, 10}, {9, 7}, {1000, 40}}) {
    std::vector<float> src(count);
    for (float& x : src)
      x = uniform(generator);
    std::vector<float> dst(count);
    HannSmoothFloat(src.data(), dst.data(), count, n);
    // A reach of half the row or more is cut to `count / 2 - 1`: 9 values with n = 7 give 9 / 2 -
    // 1 = 3, a window 7 wide.
    const int reach = n >= count / 2 ? count / 2 - 1 : n;
    const int width = 2 * reach + 1;
    for (int i = 0; i < count; ++i) {
      double expected = 0.0;
      for (int k = -reach; k <= reach; ++k) {
        int j = i + k;
        // Mirrors at the ends without repeating the edge value: -1 reads 1, and for 9 values 9
        // reads 7. The limited reach makes one reflection enough.
        if (j < 0) j = -j;
        if (j > count - 1) j = 2 * (count - 1) - j;
        // The cosine sums to zero over the full window, so the weights add up to 1.
        expected += src[j] * (1.0 + std::cos(2.0 * std::numbers::pi * k / width)) / width;
      }
      ASSERT_NEAR(dst[i], expected, 2e-5) << count << " " << n << " " << i;
    }
  }
}

TEST(VocoderExtras, LinearMapAndClamps) {
  EXPECT_FLOAT_EQ(LinearMap(0.5f, 0.0f, 1.0f, 10.0f, 20.0f), 15.0f);
  // An input range of zero width gives the lower output bound instead of dividing by zero.
  EXPECT_FLOAT_EQ(LinearMap(3.0f, 2.0f, 2.0f, 10.0f, 20.0f), 10.0f);
  EXPECT_FLOAT_EQ(ClampFloat(-1.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ClampFloat(2.0f, 0.0f, 1.0f), 1.0f);
  // Of two equal minima the first wins.
  EXPECT_EQ(ArgMinInRange(std::vector<float>{3, 1, 2, 1}.data(), 0, 3), 1);
  // Halves go to the even neighbour, so 2.5 falls and 3.5 rises.
  EXPECT_EQ(RoundToNearest(2.5f), 2);
  EXPECT_EQ(RoundToNearest(3.5f), 4);
}

}  // namespace
}  // namespace vmOskel_v1_2
