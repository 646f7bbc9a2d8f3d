// The vector operations that run on per-instruction-set kernels, checked on
// every instruction set this processor can run, against double-precision
// formulas, at lengths around the vector widths and at unaligned addresses.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/kit/vector_ops.h"
#include "tests/foundation/kit/guarded_array.h"
#include "tests/support/every_target.h"

namespace {

using IPP::ComplexFloat;

constexpr double kFloatEpsilon = 1.0 / (1 << 23);  // one unit in the last place at 1
constexpr double kHalfUlp = kFloatEpsilon / 2;     // the relative rounding of one float operation
constexpr double kUlpAtPi = 2 * kFloatEpsilon;     // float spacing between 2 and 4

// Lengths below, at and around the vector widths of every instruction set, and
// a long one. Offsets differ per array so that no two share an alignment.
const std::vector<std::size_t> kLengths = {0, 1, 7, 33, 1000};
constexpr std::size_t kOffsetA = 1, kOffsetB = 3, kOffsetDst = 2;

class VectorKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, VectorKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Two-operand element-wise float operations, each with its exact double formula.
struct BinaryCase {
  const char* name;
  void (*run)(int count, const float* a, float* b, float* dst);
  double (*expected)(double a, double b, double dst);
  bool inPlace;         // the result lands in b, dst is not used
  bool productThenSum;  // a rounded product may precede the rounded sum
};

const BinaryCase kBinaryCases[] = {
    {"Add", [](int n, const float* a, float* b, float* d) { IPP::Add_Float(n, a, b, d); },
     [](double a, double b, double) { return a + b; }, false, false},
    {"AddInPlace", [](int n, const float* a, float* b, float*) { IPP::AddInPlace_Float(n, a, b); },
     [](double a, double b, double) { return a + b; }, true, false},
    {"Mul", [](int n, const float* a, float* b, float* d) { IPP::Mul_Float(n, a, b, d); },
     [](double a, double b, double) { return a * b; }, false, false},
    {"MulInPlace", [](int n, const float* a, float* b, float*) { IPP::MulInPlace_Float(n, a, b); },
     [](double a, double b, double) { return a * b; }, true, false},
    {"MulConst",
     [](int n, const float* a, float*, float* d) { IPP::MulConst_Float(n, a, d, 0.7f); },
     [](double a, double, double) { return a * double{0.7f}; }, false, false},
    {"MulConstInPlace",
     [](int n, const float* a, float* b, float*) {
       IPP::Copy_Float(n, a, b);
       IPP::MulConstInPlace_Float(n, b, -1.3f);
     },
     [](double a, double, double) { return a * double{-1.3f}; }, true, false},
    {"AddProduct",
     [](int n, const float* a, float* b, float* d) { IPP::AddProduct_Float(n, a, b, d); },
     [](double a, double b, double d) { return d + a * b; }, false, true},
    {"ThresholdLower",
     [](int n, const float* a, float* b, float*) {
       IPP::Copy_Float(n, a, b);
       IPP::ThresholdLowerInPlace_Float(n, b, -0.25f);
     },
     [](double a, double, double) { return a < -0.25 ? -0.25 : a; }, true, false},
};

TEST_P(VectorKernels, ElementWiseFloatOperationsMatchTheFormulas) {
  for (const BinaryCase& op : kBinaryCases) {
    for (std::size_t n : kLengths) {
      GuardedArray<float> a(n, kOffsetA), b(n, kOffsetB), dst(n, kOffsetDst);
      FillUniform(a.data(), n, -2.0, 2.0, 1);
      FillUniform(b.data(), n, -2.0, 2.0, 2);
      FillUniform(dst.data(), n, -2.0, 2.0, 3);
      const std::vector<float> b0(b.data(), b.data() + n), dst0(dst.data(), dst.data() + n);

      op.run(a.count(), a.data(), b.data(), dst.data());

      const float* result = op.inPlace ? b.data() : dst.data();
      for (std::size_t i = 0; i < n; ++i) {
        const double exact = op.expected(a[i], b0[i], dst0[i]);
        // Correctly rounded; without a fused multiply-add the product is
        // rounded once more before the sum.
        const double productError = op.productThenSum ? std::abs(double{a[i]} * b0[i]) : 0.0;
        const double bound = kHalfUlp * (std::abs(exact) + productError);
        ASSERT_NEAR(result[i], exact, bound) << op.name << " n=" << n << " i=" << i;
      }
      EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact() && dst.GuardsIntact())
          << op.name << " n=" << n;
    }
  }
}

TEST_P(VectorKernels, DoubleOperationsMatchTheFormulas) {
  for (std::size_t n : kLengths) {
    GuardedArray<double> scaled(n, kOffsetA), floored(n, kOffsetB);
    FillUniform(scaled.data(), n, -2.0, 2.0, 4);
    const std::vector<double> source(scaled.data(), scaled.data() + n);
    IPP::Copy_Double(floored.count(), scaled.data(), floored.data());

    IPP::MulConstInPlace_Double(scaled.count(), scaled.data(), 0.3);
    IPP::ThresholdLowerInPlace_Double(floored.count(), floored.data(), 0.5);

    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(scaled[i], source[i] * 0.3) << "n=" << n << " i=" << i;
      ASSERT_EQ(floored[i], source[i] < 0.5 ? 0.5 : source[i]) << "n=" << n << " i=" << i;
    }
    EXPECT_TRUE(scaled.GuardsIntact() && floored.GuardsIntact()) << "n=" << n;
  }
}

TEST_P(VectorKernels, ThresholdLeavesNaNAlone) {
  float values[] = {-1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
  IPP::ThresholdLowerInPlace_Float(3, values, 0.0f);
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_TRUE(std::isnan(values[1]));
  EXPECT_EQ(values[2], 2.0f);
}

TEST_P(VectorKernels, ComplexProductsMatchTheFormula) {
  for (bool inPlace : {false, true}) {
    for (std::size_t n : kLengths) {
      GuardedArray<float> a(2 * n, kOffsetA), b(2 * n, kOffsetB), dst(2 * n, kOffsetDst);
      FillUniform(a.data(), 2 * n, -2.0, 2.0, 5);
      FillUniform(b.data(), 2 * n, -2.0, 2.0, 6);
      const std::vector<float> b0(b.data(), b.data() + 2 * n);
      const int count = static_cast<int>(n);
      if (inPlace) {
        IPP::MulInPlace_Complex_Float(count, IPP::Cast(a.data()), IPP::Cast(b.data()));
      } else {
        IPP::Mul_Complex_Float(count, IPP::Cast(a.data()), IPP::Cast(b.data()),
                               IPP::Cast(dst.data()));
      }
      const float* result = inPlace ? b.data() : dst.data();

      for (std::size_t i = 0; i < n; ++i) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b0[2 * i], bi = b0[2 * i + 1];
        // Each part is two rounded products and one rounded sum.
        const double reBound = 2 * kHalfUlp * (std::abs(ar * br) + std::abs(ai * bi));
        const double imBound = 2 * kHalfUlp * (std::abs(ar * bi) + std::abs(ai * br));
        ASSERT_NEAR(result[2 * i], ar * br - ai * bi, reBound) << "n=" << n << " i=" << i;
        ASSERT_NEAR(result[2 * i + 1], ar * bi + ai * br, imBound) << "n=" << n << " i=" << i;
      }
      EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact() && dst.GuardsIntact()) << "n=" << n;
    }
  }
}

TEST_P(VectorKernels, SumsAndNormMatchDoubleSums) {
  for (std::size_t n : kLengths) {
    GuardedArray<float> values(n, kOffsetA);
    // Magnitudes of at least 0.5, so that dropping any element shows.
    FillUniform(values.data(), n, 0.5, 1.0, 7);
    for (std::size_t i = 0; i < n; i += 3)
      values[i] = -values[i];
    double sum = 0, sumOfSquares = 0, sumOfMagnitudes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += values[i];
      sumOfSquares += double{values[i]} * values[i];
      sumOfMagnitudes += std::abs(values[i]);
    }
    // Any order of n float additions stays within n half-ulps of the magnitudes.
    const double sumBound = static_cast<double>(n) * kHalfUlp * sumOfMagnitudes;
    EXPECT_NEAR(IPP::Sum_Float(values.count(), values.data()), sum, sumBound) << "n=" << n;
    // Each square rounds once more (fused or not, at most one half-ulp).
    const double squaresBound = (static_cast<double>(n) + 1) * kHalfUlp * sumOfSquares;
    EXPECT_NEAR(IPP::SumOfSquares_Float(values.count(), values.data()), sumOfSquares, squaresBound)
        << "n=" << n;
    const double norm = std::sqrt(sumOfSquares);
    const double normBound = (static_cast<double>(n) + 2) * kHalfUlp * norm;
    EXPECT_NEAR(IPP::NormL2_Float(values.count(), values.data()), norm, normBound) << "n=" << n;
  }
}

TEST_P(VectorKernels, MaxFindsTheFirstLargestElementAnywhere) {
  for (std::size_t n : kLengths) {
    if (n == 0) continue;
    // All negative, so that a maximum started from zero would show.
    GuardedArray<float> values(n, kOffsetA);
    FillUniform(values.data(), n, -3.0, -1.0, 8);
    const std::vector<float> original(values.data(), values.data() + n);
    for (std::size_t first : {std::size_t{0}, n / 2, n - 1}) {
      IPP::Copy_Float(values.count(), original.data(), values.data());
      // Later equal maxima, next to the first and at the end, must not win.
      for (std::size_t i : {first, std::min(first + 1, n - 1), n - 1})
        values[i] = -0.5f;
      float maximum = 0;
      EXPECT_EQ(IPP::MaxIndex_Float(values.count(), values.data(), &maximum),
                static_cast<int>(first))
          << "n=" << n;
      EXPECT_EQ(maximum, -0.5f);
      EXPECT_EQ(IPP::Max_Float(values.count(), values.data()), -0.5f) << "n=" << n;
    }
  }
}

TEST_P(VectorKernels, PolarConversionMatchesTheFormulas) {
  for (std::size_t n : kLengths) {
    GuardedArray<float> cartesian(2 * n, kOffsetA), magnitude(n, kOffsetB), phase(n, kOffsetDst);
    GuardedArray<float> back(2 * n, kOffsetB);
    FillUniform(cartesian.data(), 2 * n, -3.0, 3.0, 9);
    const int count = static_cast<int>(n);

    IPP::CartToPolar_Complex_Float(count, IPP::Cast(cartesian.data()), magnitude.data(),
                                   phase.data());
    for (std::size_t i = 0; i < n; ++i) {
      const double re = cartesian[2 * i], im = cartesian[2 * i + 1];
      const double exactMagnitude = std::hypot(re, im);
      // Two roundings in the sum of squares, halved by the root, and the root's own.
      ASSERT_NEAR(magnitude[i], exactMagnitude, 2 * kHalfUlp * exactMagnitude) << "i=" << i;
      // The arc tangent's three ulps at pi/4, the ratio's rounding and the
      // reflection about pi/2 or pi stay within three float ulps of pi.
      ASSERT_NEAR(phase[i], std::atan2(im, re), 3 * kUlpAtPi) << "n=" << n << " i=" << i;
    }

    IPP::PolarToCart_Complex_Float(count, magnitude.data(), phase.data(), IPP::Cast(back.data()));
    for (std::size_t i = 0; i < n; ++i) {
      const double m = magnitude[i], p = phase[i];
      // Sine and cosine within three ulps at 1, and the product's rounding.
      const double bound = 3.5 * kFloatEpsilon * m;
      ASSERT_NEAR(back[2 * i], m * std::cos(p), bound) << "n=" << n << " i=" << i;
      ASSERT_NEAR(back[2 * i + 1], m * std::sin(p), bound) << "n=" << n << " i=" << i;
    }

    IPP::Magnitude_Complex_Float(count, IPP::Cast(cartesian.data()), back.data());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(back[i], magnitude[i]) << "i=" << i;
    EXPECT_TRUE(cartesian.GuardsIntact() && magnitude.GuardsIntact() && phase.GuardsIntact())
        << "n=" << n;
  }
}

TEST_P(VectorKernels, PolarToCartesianHoldsForUnwrappedPhases) {
  constexpr std::size_t n = 257;
  std::vector<float> magnitude(n, 1.5f), phase(n), pairs(2 * n);
  FillUniform(phase.data(), n, -200.0, 200.0, 10);
  IPP::PolarToCart_Complex_Float(static_cast<int>(n), magnitude.data(), phase.data(),
                                 IPP::Cast(pairs.data()));
  // Phases many turns away from zero are reduced without losing accuracy.
  const double bound = 3.5 * kFloatEpsilon * 1.5;
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_NEAR(pairs[2 * i], 1.5 * std::cos(double{phase[i]}), bound) << "i=" << i;
    ASSERT_NEAR(pairs[2 * i + 1], 1.5 * std::sin(double{phase[i]}), bound) << "i=" << i;
  }
}

// The angle of special points: the axes, signed zeros, infinities and NaN,
// against the C library's atan2 in float.
TEST_P(VectorKernels, PhaseOfSpecialPointsFollowsTheCLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<ComplexFloat> points = {
      {0.0f, 0.0f},  {-0.0f, 0.0f},  {0.0f, -0.0f},     {-0.0f, -0.0f},  {1.0f, 0.0f},
      {-1.0f, 0.0f}, {-1.0f, -0.0f}, {0.0f, 2.0f},      {0.0f, -2.0f},   {3.0f, 3.0f},
      {-3.0f, 3.0f}, {-3.0f, -3.0f}, {inf, inf},        {-inf, inf},     {inf, 1.0f},
      {-inf, -1.0f}, {1.0f, inf},    {2e-40f, -3e-40f}, {1e30f, 1e-30f}, {nan, 1.0f},
      {1.0f, nan}};
  const int count = static_cast<int>(points.size());
  std::vector<float> magnitude(points.size()), phase(points.size());
  IPP::CartToPolar_Complex_Float(count, points.data(), magnitude.data(), phase.data());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float expected = std::atan2(points[i].imag(), points[i].real());
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(phase[i])) << "point " << i;
      continue;
    }
    EXPECT_NEAR(phase[i], expected, 3 * kUlpAtPi) << "point " << i;
    EXPECT_EQ(std::signbit(phase[i]), std::signbit(expected)) << "point " << i;
  }
}

}  // namespace
