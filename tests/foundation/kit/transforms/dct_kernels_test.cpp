// The cosine transform's fold and unfold on every instruction set this
// processor runs, against scalar loops of the formulas their header states,
// at every transform length from 2 to 4096, out of place and in place, at
// unaligned addresses. Wherever vectors hold more than one lane, every length
// leaves the fold pairs past its last whole vector, and the shortest leave the
// unfold no whole vector at all.

#include "foundation/kit/transforms/dct_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/foundation/kit/guarded_array.h"
#include "tests/support/every_target.h"

namespace {

constexpr double kUnit = 0x1p-24;  // the relative rounding of one float step
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CosineTransformKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, CosineTransformKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t m = 2; m <= 4096; m *= 2)
    lengths.push_back(m);
  return lengths;
}

// What the fold should give, in double from the same floats, with the bound
// of each output. An output of the pairs rounds h, d, s d and the sum once
// each, so it may be off by u (2|h| + 3|s d|). The returned sum of n terms
// rounds each difference and product once and, in any order, passes each term
// through at most n - 1 additions, so (n + 2) u times the sum of the terms'
// magnitudes bounds it.
struct FoldReference {
  std::vector<double> y, bound;
  double firstOdd = 0.0, firstOddBound = 0.0;
};

FoldReference Fold(std::size_t m, const float* x, const std::vector<float>& sines,
                   const std::vector<float>& cosines) {
  const std::size_t half = m / 2;
  FoldReference ref{std::vector<double>(m), std::vector<double>(m)};
  ref.y[0] = (double{x[0]} + x[m]) / 2;
  ref.bound[0] = kUnit * std::fabs(ref.y[0]);
  ref.y[half] = x[half];
  ref.firstOdd = (double{x[0]} - x[m]) / 2;
  double magnitudes = std::fabs(ref.firstOdd);
  for (std::size_t j = 1; j < half; ++j) {
    const double h = (double{x[j]} + x[m - j]) / 2;
    const double d = double{x[j]} - x[m - j];
    const double sd = sines[j] * d;
    ref.y[j] = h - sd;
    ref.y[m - j] = h + sd;
    ref.bound[j] = ref.bound[m - j] = kUnit * (2 * std::fabs(h) + 3 * std::fabs(sd));
    ref.firstOdd += cosines[j] * d;
    magnitudes += std::fabs(cosines[j] * d);
  }
  ref.firstOddBound = (static_cast<double>(half) + 2) * kUnit * magnitudes;
  return ref;
}

// The fold of one input, out of place and in place: its outputs within their
// bounds, y[M/2] exact, no table entry read outside j = 1 .. M/2 - 1, nothing
// written past y[M - 1] (in place, x[M] stays).
TEST_P(CosineTransformKernels, FoldMatchesItsFormula) {
  for (const std::size_t m : Lengths()) {
    SCOPED_TRACE(testing::Message() << "M = " << m);
    // The entries the fold may not read are NaN, which would show in its outputs.
    std::vector<float> sines(m, kNaN), cosines(m, kNaN);
    for (std::size_t j = 1; j < m / 2; ++j) {
      const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
      sines[j] = static_cast<float>(std::sin(angle));
      cosines[j] = static_cast<float>(std::cos(angle));
    }
    GuardedArray<float> x(m + 1, 1);
    FillUniform(x.data(), m + 1, -1.0, 1.0, static_cast<unsigned>(m));
    const FoldReference ref = Fold(m, x.data(), sines, cosines);

    GuardedArray<float> y(m, 3);
    const float outOfPlace =
        IPP::detail::FoldForCosineTransform(m, x.data(), y.data(), sines.data(), cosines.data());
    const float last = x[m];
    const float inPlace =
        IPP::detail::FoldForCosineTransform(m, x.data(), x.data(), sines.data(), cosines.data());
    for (const auto& [name, output, firstOdd] : {std::tuple{"out of place", y.data(), outOfPlace},
                                                 std::tuple{"in place", x.data(), inPlace}}) {
      SCOPED_TRACE(name);
      for (std::size_t j = 0; j < m; ++j)
        ASSERT_NEAR(output[j], ref.y[j], ref.bound[j]) << "y[" << j << "]";
      ASSERT_EQ(output[m / 2], ref.y[m / 2]);
      EXPECT_NEAR(firstOdd, ref.firstOdd, ref.firstOddBound);
    }
    EXPECT_EQ(x[m], last);
    EXPECT_TRUE(x.GuardsIntact());
    EXPECT_TRUE(y.GuardsIntact());
  }
}

// The unfold of one packed spectrum, out of place and in place: the even
// outputs exact copies, the odd ones within (b + 2) u of the sum of their
// terms' magnitudes of the prefix sum in double (b + 1 additions in any
// order), nothing written past y[M] (in place, Im X[M/2] stays).
TEST_P(CosineTransformKernels, UnfoldGivesCopiesAndRunningSums) {
  for (const std::size_t m : Lengths()) {
    SCOPED_TRACE(testing::Message() << "M = " << m);
    GuardedArray<float> spectrum(m + 2, 1);
    FillUniform(spectrum.data(), m + 2, -1.0, 1.0, static_cast<unsigned>(m) + 1);
    const float firstOdd = 0.625f;
    std::vector<double> sums(m / 2), bounds(m / 2);
    double sum = firstOdd, magnitudes = firstOdd;
    for (std::size_t b = 0; b < m / 2; ++b) {
      sum -= spectrum[2 * b + 1];
      magnitudes += std::fabs(spectrum[2 * b + 1]);
      sums[b] = sum;
      bounds[b] = (static_cast<double>(b) + 2) * kUnit * magnitudes;
    }
    const std::vector<float> packed(spectrum.data(), spectrum.data() + m + 2);

    GuardedArray<float> y(m + 1, 3);
    IPP::detail::UnfoldCosineTransform(m, spectrum.data(), firstOdd, y.data());
    IPP::detail::UnfoldCosineTransform(m, spectrum.data(), firstOdd, spectrum.data());
    for (const auto& [name, output] :
         {std::pair{"out of place", y.data()}, std::pair{"in place", spectrum.data()}}) {
      SCOPED_TRACE(name);
      for (std::size_t b = 0; b < m / 2; ++b) {
        ASSERT_EQ(output[2 * b], packed[2 * b]) << "y[" << 2 * b << "]";
        ASSERT_NEAR(output[2 * b + 1], sums[b], bounds[b]) << "y[" << 2 * b + 1 << "]";
      }
      ASSERT_EQ(output[m], packed[m]);
    }
    EXPECT_EQ(spectrum[m + 1], packed[m + 1]);
    EXPECT_TRUE(spectrum.GuardsIntact());
    EXPECT_TRUE(y.GuardsIntact());
  }
}

}  // namespace
