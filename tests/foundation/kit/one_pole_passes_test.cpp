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

// The passes one element after another, in the precision of T.
template <class T>
std::vector<T> Sequential(std::vector<T> y, T c, int passes) {
  const std::size_t n = y.size();
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 1; i < n; ++i)
      y[i] = y[i - 1] + c * (y[i] - y[i - 1]);
    for (std::size_t i = n - 1; i-- > 0;)
      y[i] = y[i + 1] + c * (y[i] - y[i + 1]);
  }
  return y;
}

// The exact recurrence, as near as double comes.
std::vector<double> Exact(const std::vector<float>& y, float c, int passes) {
  return Sequential(std::vector<double>(y.begin(), y.end()), static_cast<double>(c), passes);
}

// A power spectrum: harmonics over a floor, spanning many decades, falling
// by 60 dB from the first bin to the last.
std::vector<float> Spectrum(std::size_t n) {
  std::vector<float> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double harmonic = std::pow(std::cos(0.31 * static_cast<double>(i)), 20.0);
    const double fall = std::exp(-6.9 * static_cast<double>(i) / static_cast<double>(n));
    y[i] = static_cast<float>(1e-6 + 50.0 * harmonic * fall);
  }
  return y;
}

// Values of one sign spread evenly over nine decades, each independent of its
// neighbours: spikes and steep rises wherever a stretch may start.
std::vector<float> Spikes(std::size_t n, std::uint32_t seed) {
  std::vector<float> y(n);
  for (float& value : y) {
    seed = seed * 1664525u + 1013904223u;
    value = static_cast<float>(std::pow(10.0, -6.0 + 9.0 * (seed >> 8) / 16777216.0));
  }
  return y;
}

// The largest error of y against expected, relative to expected.
double LargestRelativeError(const std::vector<float>& y, const std::vector<double>& expected) {
  double largest = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i)
    largest = std::max(largest, std::abs(y[i] - expected[i]) / expected[i]);
  return largest;
}

// Counts on both sides of where the arrays start and stop running in
// stretches (of 16 to 1024 elements, 16 stretches with four lanes, 32 with
// eight, 64 with sixteen), and a few in between, with and without elements
// left over after the stretches.
constexpr std::size_t kStretchEdges[] = {256,  257,   512,   513,   1024,  1025,  2048,
                                         2080, 16400, 16401, 32800, 32801, 65600, 65601};

TEST_P(OnePolePasses, MatchesTheRecurrenceOnDataOfOneSign) {
  struct Case {
    std::size_t count;
    float coefficient;
    int passes;
  };
  std::vector<Case> cases = {{1, 0.5f, 3},     {2, 0.5f, 1},    {7, 0.3f, 2},     {16, 0.36f, 1},
                             {17, 0.36f, 8},   {33, 0.05f, 8},  {2049, 0.36f, 8}, {2049, 1.0f, 2},
                             {4097, 0.02f, 8}, {1000, 0.9f, 0}, {600, 0.2f, 8},   {1000, 0.05f, 3},
                             {20000, 0.1f, 2}};
  for (const std::size_t count : kStretchEdges)
    cases.push_back({count, 0.16f, count % 2 == 0 ? 1 : 8});
  for (const Case& c : cases) {
    std::vector<float> y = Spectrum(c.count);
    const std::vector<double> expected = Exact(y, c.coefficient, c.passes);
    std::vector<float> scratch(c.count);
    IPP::OnePoleForwardBackward_Float(static_cast<int>(c.count), c.coefficient, c.passes, y.data(),
                                      scratch.data());
    // Within 1/c times the larger of the plain recurrence's error in single
    // precision and a part in 10^6.
    const double plainError =
        LargestRelativeError(Sequential(Spectrum(c.count), c.coefficient, c.passes), expected);
    const double tolerance = std::max(plainError, 1e-6) / c.coefficient;
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_LE(std::abs(y[i] - expected[i]) / expected[i], tolerance)
          << "count " << c.count << " coefficient " << c.coefficient << " at " << i;
    }
  }
}

// Where a stretch starts on a spike its own values may exceed the result by
// up to 1/c, and their rounding with them: the same bound must hold.
TEST_P(OnePolePasses, MatchesTheRecurrenceOnSpikesWithinItsBound) {
  for (const std::size_t count : kStretchEdges) {
    for (const float coefficient : {0.05f, 0.36f}) {
      for (const int passes : {1, 3}) {
        const std::vector<float> input = Spikes(count, static_cast<std::uint32_t>(count + passes));
        const std::vector<double> expected = Exact(input, coefficient, passes);
        std::vector<float> y = input;
        std::vector<float> scratch(count);
        IPP::OnePoleForwardBackward_Float(static_cast<int>(count), coefficient, passes, y.data(),
                                          scratch.data());
        const double plainError =
            LargestRelativeError(Sequential(input, coefficient, passes), expected);
        const double tolerance = std::max(plainError, 1e-6) / coefficient;
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_LE(std::abs(y[i] - expected[i]) / expected[i], tolerance)
              << "count " << count << " coefficient " << coefficient << " passes " << passes
              << " at " << i;
        }
      }
    }
  }
}

// Levels in dB cross zero, so the error is measured against their range.
TEST_P(OnePolePasses, MatchesTheRecurrenceOnLevelsOfEitherSign) {
  const std::size_t count = 2049;
  std::vector<float> y(count);
  for (std::size_t i = 0; i < count; ++i)
    y[i] = i > 1500 ? -400.0f : static_cast<float>(-60.0 + 40.0 * std::sin(0.05 * i));
  const std::vector<double> expected = Exact(y, 0.16f, 8);
  std::vector<float> scratch(count);
  IPP::OnePoleForwardBackward_Float(static_cast<int>(count), 0.16f, 8, y.data(), scratch.data());
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_NEAR(y[i], expected[i], 400.0 * 4e-6) << "at " << i;
}

}  // namespace
