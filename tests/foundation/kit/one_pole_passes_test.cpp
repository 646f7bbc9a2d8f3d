// The one-pole passes, on every instruction set this processor can run,
// against the sequential recurrence in double precision, at lengths around
// the vector widths.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/kit/one_pole_passes.h"
#include "tests/support/every_target.h"

namespace {

class OnePolePasses : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, OnePolePasses,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

std::vector<double> Sequential(std::vector<double> y, double c, int passes) {
  const std::size_t n = y.size();
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 1; i < n; ++i)
      y[i] = y[i - 1] + c * (y[i] - y[i - 1]);
    for (std::size_t i = n - 1; i-- > 0;)
      y[i] = y[i + 1] + c * (y[i] - y[i + 1]);
  }
  return y;
}

// A power spectrum: harmonics over a floor, spanning many decades.
std::vector<float> Spectrum(std::size_t n) {
  std::vector<float> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double harmonic = std::pow(std::cos(0.31 * static_cast<double>(i)), 20.0);
    y[i] = static_cast<float>(1e-6 + 50.0 * harmonic * std::exp(-0.01 * static_cast<double>(i)));
  }
  return y;
}

TEST_P(OnePolePasses, MatchesTheRecurrenceOnDataOfOneSign) {
  struct Case {
    std::size_t count;
    float coefficient;
    int passes;
  };
  const Case cases[] = {{1, 0.5f, 3},     {2, 0.5f, 1},    {7, 0.3f, 2},     {16, 0.36f, 1},
                        {17, 0.36f, 8},   {33, 0.05f, 8},  {2049, 0.36f, 8}, {2049, 1.0f, 2},
                        {4097, 0.02f, 8}, {1000, 0.9f, 0}, {600, 0.2f, 8},   {1000, 0.05f, 3},
                        {20000, 0.1f, 2}};
  for (const Case& c : cases) {
    std::vector<float> y = Spectrum(c.count);
    const std::vector<double> expected =
        Sequential(std::vector<double>(y.begin(), y.end()), c.coefficient, c.passes);
    std::vector<float> scratch(c.count);
    IPP::OnePoleForwardBackward_Float(static_cast<int>(c.count), c.coefficient, c.passes, y.data(),
                                      scratch.data());
    std::vector<float> plain = Spectrum(c.count);
    for (int pass = 0; pass < c.passes; ++pass) {
      for (std::size_t i = 1; i < c.count; ++i)
        plain[i] = plain[i - 1] + c.coefficient * (plain[i] - plain[i - 1]);
      for (std::size_t i = c.count - 1; i-- > 0;)
        plain[i] = plain[i + 1] + c.coefficient * (plain[i] - plain[i + 1]);
    }
    // As close as the plain recurrence in single precision comes, or within
    // a part in 10^6 where that is closer still.
    double plainError = 0.0;
    for (std::size_t i = 0; i < c.count; ++i)
      plainError = std::max(plainError, std::abs(plain[i] - expected[i]) / expected[i]);
    const double tolerance = std::max(plainError, 1e-6);
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_LE(std::abs(y[i] - expected[i]) / expected[i], tolerance)
          << "count " << c.count << " coefficient " << c.coefficient << " at " << i;
    }
  }
}

// Levels in dB cross zero, so the error is measured against their range.
TEST_P(OnePolePasses, MatchesTheRecurrenceOnLevelsOfEitherSign) {
  const std::size_t count = 2049;
  std::vector<float> y(count);
  for (std::size_t i = 0; i < count; ++i)
    y[i] = i > 1500 ? -400.0f : static_cast<float>(-60.0 + 40.0 * std::sin(0.05 * i));
  const std::vector<double> expected = Sequential(std::vector<double>(y.begin(), y.end()), 0.16, 8);
  std::vector<float> scratch(count);
  IPP::OnePoleForwardBackward_Float(static_cast<int>(count), 0.16f, 8, y.data(), scratch.data());
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_NEAR(y[i], expected[i], 400.0 * 4e-6) << "at " << i;
}

}  // namespace
