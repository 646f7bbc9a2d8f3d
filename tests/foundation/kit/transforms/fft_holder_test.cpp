/*
 * Checks the float FFT holder, the order rule of the templated transform behind it and the type-I
 * cosine transform against closed forms, a round trip and a directly evaluated sum. Spectra are
 * packed as interleaved real and imaginary parts of bins 0 to N/2, so an N-point frame needs N + 2
 * values. The random frames use fixed seeds, so every run sees the same input.
 */
#include "foundation/kit/transforms/fft_holder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace IPP {
namespace {

TEST(FFTHolder, RoundsSizesUpToPowersOfTwo) {
  const std::pair<int, int> cases[] = {{1000, 1024}, {1, 2}, {2, 2}, {3, 4}, {4096, 4096}};
  for (const auto& [size, length] : cases)
    EXPECT_EQ(FFTHolder(size).Length(), length) << size;
}

TEST(FFTHolder, ForwardThenInverseReturnsTheFrame) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> frame(1024);
  for (float& sample : frame)
    sample = uniform(random);
  FFTHolder holder(1024);
  const FFTHolder copy = holder;  // an independent set-up of the same size
  std::vector<float> spectrum(1026);
  std::vector<float> back(1024);
  // The copy goes forward and the original comes back, so the round trip holds only if both carry
  // a working set-up of equal size.
  copy.Forward(frame.data(), spectrum.data());
  holder.Inverse(spectrum.data(), back.data());
  for (size_t i = 0; i < frame.size(); ++i)
    EXPECT_NEAR(back[i], frame[i], 1e-6f) << i;
}

TEST(FFTHolder, ConstantFrameHasOnlyDirectCurrent) {
  FFTHolder holder(8);
  const std::vector<float> ones(8, 1.0f);
  // Starting at -1 makes a bin that the transform leaves unwritten fail the zero check.
  std::vector<float> spectrum(10, -1.0f);
  holder.Forward(ones.data(), spectrum.data());
  EXPECT_FLOAT_EQ(spectrum[0], 8.0f);
  for (size_t i = 1; i < spectrum.size(); ++i)
    EXPECT_NEAR(spectrum[i], 0.0f, 1e-6f) << i;
}

TEST(FFTImpl, OrderFollowsSizeOrIsGiven) {
  // A nonzero size wins over the given order: size 1 yields order 0, not 5. With size 0 the order,
  // 9 below, is used.
  EXPECT_EQ((FFTImpl<FFTState_Float, float>(5, 1).Order()), 0);
  const auto shared = std::make_shared<FFTImpl<FFTState_Double, double>>(9, 0);
  EXPECT_EQ(shared->Order(), 9);
  std::vector<double> impulse(512, 0.0);
  impulse[1] = 1.0;
  std::vector<double> spectrum(514);
  shared->Forward(impulse.data(), spectrum.data());
  // A unit impulse one sample late turns every bin by -2 pi k / N.
  for (int k = 0; k <= 256; ++k) {
    const double angle = -2.0 * std::numbers::pi * k / 512;
    EXPECT_NEAR(spectrum[2 * k], std::cos(angle), 1e-12) << k;
    // Bins 0 and N/2 of a real frame have no imaginary part, so zero is expected there outright.
    EXPECT_NEAR(spectrum[2 * k + 1], k == 0 || k == 256 ? 0.0 : std::sin(angle), 1e-12) << k;
  }
}

TEST(DCTHolder, MatchesTheDefiningSum) {
  for (const int m : {2, 8, 64}) {
    std::mt19937 random(static_cast<unsigned>(m));
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(m) + 1);
    for (float& sample : x)
      sample = uniform(random);
    DCTHolder dct;
    dct.SetSize(m + 1);
    std::vector<float> y = x;
    dct.Transform(y.data(), y.data());
    for (int k = 0; k <= m; ++k) {
      // The two end samples carry half weight, and the last one alternates in sign with k.
      double expected = (x[0] + (k % 2 == 0 ? 1.0 : -1.0) * x[static_cast<size_t>(m)]) / 2.0;
      for (int j = 1; j < m; ++j) {
        expected += x[static_cast<size_t>(j)] * std::cos(std::numbers::pi * j * k / m);
      }
      EXPECT_NEAR(y[static_cast<size_t>(k)], expected, 1e-4) << "M " << m << " k " << k;
    }
  }
  DCTHolder ones;
  ones.SetSize(9);
  std::vector<float> y(9, 1.0f);
  ones.Transform(y.data(), y.data());
  // Nine ones give (1 + 1) / 2 + 7 = 8.
  EXPECT_NEAR(y[0], 8.0f, 1e-5f);
  for (int k = 1; k <= 8; ++k)
    EXPECT_NEAR(y[static_cast<size_t>(k)], 0.0f, 1e-5f) << k;
}

}  // namespace
}  // namespace IPP
