#include "foundation/math/design_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "tests/foundation/math/reference_bessel.h"

namespace DSP {
namespace {

using testing::ReferenceI0;

struct KbdCase {
  int n;
  float alpha;
};

// Shows the case by its values in test listings rather than as raw bytes.
void PrintTo(const KbdCase& c, std::ostream* os) {
  *os << "n " << c.n << ", alpha " << c.alpha;
}

class MathKbdWindow : public ::testing::TestWithParam<KbdCase> {};

TEST_P(MathKbdWindow, IsTheRootOfTheKernelsRunningSumAndPowerComplementary) {
  const auto [n, alpha] = GetParam();
  std::vector<float> window(n);
  KbdWindow(window.data(), n, alpha);

  const int half = n / 2;
  std::vector<double> running(half + 1);
  double total = 0.0;
  for (int k = 0; k <= half; ++k) {
    const double x = 4.0 * k / n - 1.0;
    total += static_cast<double>(ReferenceI0(std::numbers::pi * alpha * std::sqrt(1.0 - x * x)));
    running[k] = total;
  }
  for (int j = 0; j < half; ++j) {
    const double expected = std::sqrt(running[j] / total);
    EXPECT_NEAR(window[j], expected, expected * 0x1p-23) << "j = " << j;
    EXPECT_EQ(window[n - 1 - j], window[j]) << "j = " << j;
    const double power =
        double{window[j]} * window[j] + double{window[j + half]} * window[j + half];
    EXPECT_NEAR(power, 1.0, 3e-7) << "j = " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MathKbdWindow,
                         ::testing::Values(KbdCase{2, 4.0f}, KbdCase{8, 1.0f}, KbdCase{64, 4.0f},
                                           KbdCase{256, 6.0f}, KbdCase{2048, 4.0f}));

// The smoother as its definition states it, one full sum per output, with the
// ends mirrored (the first sample not repeated, the last one repeated).
std::vector<double> ReferenceSmooth(const std::vector<double>& src, unsigned halfWidth) {
  const long n = static_cast<long>(src.size());
  const long h = std::min<long>(halfWidth, n / 2 - 1);
  if (n < 3 || h <= 0) return src;
  const long width = 2 * h + 1;
  std::vector<double> dst(n);
  for (long i = 0; i < n; ++i) {
    double sum = 0.0;
    for (long k = -h; k <= h; ++k) {
      long j = i + k;
      if (j < 0) j = -j;
      if (j > n - 1) j = 2 * n - 1 - j;
      sum += src[j] * (1.0 + std::cos(2.0 * std::numbers::pi * k / width));
    }
    dst[i] = sum / width;
  }
  return dst;
}

struct SmoothCase {
  unsigned n;
  unsigned halfWidth;
};

// Shows the case by its values in test listings rather than as raw bytes.
void PrintTo(const SmoothCase& c, std::ostream* os) {
  *os << "n " << c.n << ", half width " << c.halfWidth;
}

class MathHannSmooth : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(MathHannSmooth, MatchesTheDirectWeightedSum) {
  const auto [n, halfWidth] = GetParam();
  std::vector<double> src(n);
  for (unsigned i = 0; i < n; ++i)
    src[i] = std::sin(0.37 * i) + 0.25 * std::cos(2.9 * i) + 0.001 * i;
  std::vector<double> dst(n, -1.0);
  HannSmooth(src.data(), dst.data(), n, halfWidth);
  const std::vector<double> expected = ReferenceSmooth(src, halfWidth);
  for (unsigned i = 0; i < n; ++i)
    EXPECT_NEAR(dst[i], expected[i], 1e-12) << "i = " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, MathHannSmooth,
                         ::testing::Values(SmoothCase{0, 3}, SmoothCase{2, 5}, SmoothCase{3, 1},
                                           SmoothCase{7, 0}, SmoothCase{10, 2},
                                           SmoothCase{10, 100},  // width limited to n/2 - 1
                                           SmoothCase{11, 4}, SmoothCase{5000, 64}));

TEST(MathHannSmoothEdges, ConstantStaysConstant) {
  // The weights sum to 1 at every width, also where only one point is left.
  for (unsigned n : {3u, 4u, 9u, 100u}) {
    const std::vector<double> src(n, 2.5);
    std::vector<double> dst(n);
    HannSmooth(src.data(), dst.data(), n, 8);
    for (double x : dst)
      EXPECT_NEAR(x, 2.5, 1e-13) << "n = " << n;
  }
}

}  // namespace
}  // namespace DSP
