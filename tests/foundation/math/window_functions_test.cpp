#include "foundation/math/window_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "tests/foundation/math/reference_bessel.h"

namespace DSP {
namespace {

using testing::ReferenceI0;

// One float rounding of a value of this size, with room for one more.
double FloatUlps(double value, double ulps) {
  return std::fabs(value) * ulps * 0x1p-24;
}

double Mean(const std::vector<float>& v, bool squares) {
  double sum = 0.0;
  for (float x : v)
    sum += squares ? double{x} * x : double{x};
  return sum / static_cast<double>(v.size());
}

// Point i of the Hann window as the formula states it: the phase rounded to
// float with pi rounded to float, the half-cosine rounded to float, the power
// taken in double and rounded again.
double ReferenceHann(int i, int n, float power) {
  const double pi = static_cast<float>(std::numbers::pi);
  const float phase = static_cast<float>((i + 0.5) * 2.0 * pi / n);
  const float w = static_cast<float>((1.0 - std::cos(double{phase})) / 2.0);
  return power == 1.0f ? w : static_cast<float>(std::pow(double{w}, double{power}));
}

struct HannCase {
  int n;
  float power;
  int normMode;
};

// Shows the case by its values in test listings rather than as raw bytes.
void PrintTo(const HannCase& c, std::ostream* os) {
  *os << "n " << c.n << ", power " << c.power << ", norm mode " << c.normMode;
}

class MathHannWindow : public ::testing::TestWithParam<HannCase> {};

TEST_P(MathHannWindow, FollowsTheFormulaIsSymmetricAndIsNormalised) {
  const auto [n, power, normMode] = GetParam();
  std::vector<float> window(n);
  HannPowerWindow(window.data(), n, normMode, power);

  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = ReferenceHann(i, n, power);
    sum += normMode == kWindowNormRms ? w * w : w;
  }
  const double scale = normMode == kWindowNormNone  ? 1.0
                       : normMode == kWindowNormRms ? 1.0 / std::sqrt(sum / n)
                                                    : n / sum;
  for (int i = 0; i < n; ++i) {
    // The first half holds the mirror image of the second.
    const double expected = ReferenceHann(std::max(i, n - 1 - i), n, power) * scale;
    // One rounding in the scale and one in the product.
    EXPECT_NEAR(window[i], expected, FloatUlps(expected, 2.0)) << "i = " << i;
    EXPECT_EQ(window[i], window[n - 1 - i]) << "i = " << i;
  }
  if (normMode != kWindowNormNone) {
    EXPECT_NEAR(Mean(window, normMode == kWindowNormRms), 1.0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MathHannWindow,
    ::testing::Values(HannCase{1, 1.0f, kWindowNormNone}, HannCase{2, 1.0f, kWindowNormMean},
                      HannCase{5, 1.0f, kWindowNormNone}, HannCase{7, 2.0f, kWindowNormRms},
                      HannCase{64, 1.0f, kWindowNormMean}, HannCase{64, 0.5f, kWindowNormRms},
                      HannCase{1023, 1.5f, 5},  // any other mode: mean
                      HannCase{2048, 1.0f, kWindowNormNone}));

TEST(MathHannWindowValues, FourPoints) {
  float window[4];
  HannPowerWindow(window, 4, kWindowNormNone, 1.0f);
  const float expected[4] = {0.146447f, 0.853553f, 0.853553f, 0.146447f};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(window[i], expected[i], 1e-6) << "i = " << i;
}

// Point i of the Kaiser window of n points, in double from the extended
// reference I0.
double ReferenceKaiser(int i, int n, double beta) {
  const double centre = (n - 1) / 2.0;
  const double r = (i - centre) / centre;
  const double u = std::max(0.0, 1.0 - r * r);
  return static_cast<double>(ReferenceI0(beta * std::sqrt(u)) / ReferenceI0(beta));
}

struct KaiserCase {
  int n;
  double beta;
  int normMode;
};

// Shows the case by its values in test listings rather than as raw bytes.
void PrintTo(const KaiserCase& c, std::ostream* os) {
  *os << "n " << c.n << ", beta " << c.beta << ", norm mode " << c.normMode;
}

class MathKaiserWindow : public ::testing::TestWithParam<KaiserCase> {};

// The data is not flat, so scaling by the data's mean in place of the
// window's would show.
std::vector<float> RampData(int n) {
  std::vector<float> data(n);
  for (int i = 0; i < n; ++i)
    data[i] = 1.0f + 0.75f * static_cast<float>(i) / n;
  return data;
}

TEST_P(MathKaiserWindow, MultipliesTheWindowAndScalesByItsOwnMean) {
  const auto [n, beta, normMode] = GetParam();
  const std::vector<float> original = RampData(n);
  std::vector<float> data = original;
  ApplyKaiserWindow(data.data(), n, beta, normMode);

  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = ReferenceKaiser(i, n, beta);
    sum += normMode == kWindowNormRms ? w * w : w;
  }
  const double scale = normMode == kWindowNormNone  ? 1.0
                       : normMode == kWindowNormRms ? 1.0 / std::sqrt(sum / n)
                                                    : n / sum;
  for (int i = 0; i < n; ++i) {
    const double expected = original[i] * ReferenceKaiser(i, n, beta) * scale;
    // Roundings: the window value, the product, the scale and its product.
    EXPECT_NEAR(data[i], expected, FloatUlps(expected, 4.0)) << "i = " << i;
  }

  // On ones the result is the window itself: symmetric, ends at 1 / I0(beta)
  // before scaling, and of mean or RMS 1 after.
  std::vector<float> window(n, 1.0f);
  ApplyKaiserWindow(window.data(), n, beta, normMode);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(window[i], window[n - 1 - i]) << "i = " << i;
  const double end = static_cast<double>(1.0L / ReferenceI0(beta)) * scale;
  EXPECT_NEAR(window[0], end, FloatUlps(end, 4.0));
  if (normMode != kWindowNormNone) {
    EXPECT_NEAR(Mean(window, normMode == kWindowNormRms), 1.0, 1e-6);
  }

  // The series form builds the same window.
  std::vector<float> series(n, 1.0f);
  ApplyKaiserWindowSeries(series.data(), n, beta, normMode);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(series[i], window[i], FloatUlps(window[i], 4.0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MathKaiserWindow,
    ::testing::Values(KaiserCase{2, 5.0, kWindowNormNone}, KaiserCase{5, 0.0, kWindowNormNone},
                      KaiserCase{7, 12.0, kWindowNormMean}, KaiserCase{64, 12.0, kWindowNormMean},
                      KaiserCase{65, 5.0, kWindowNormRms}, KaiserCase{256, 14.0, kWindowNormMean},
                      KaiserCase{33, 3.0, 9},  // any other mode: mean
                      KaiserCase{4096, 12.0, kWindowNormRms}));

TEST(MathKaiserWindowEdges, ZeroBetaLeavesDataAndOnePointIsOne) {
  std::vector<float> ones(5, 1.0f);
  ApplyKaiserWindow(ones.data(), 5, 0.0, kWindowNormNone);
  for (float x : ones)
    EXPECT_EQ(x, 1.0f);

  for (int normMode : {kWindowNormRms, kWindowNormMean, kWindowNormNone}) {
    float single = 0.375f;
    ApplyKaiserWindow(&single, 1, 12.0, normMode);
    EXPECT_EQ(single, 0.375f) << "normMode " << normMode;
  }
}

}  // namespace
}  // namespace DSP
