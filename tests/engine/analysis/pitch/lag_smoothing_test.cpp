// The short-lag smoothing against the two FFTs it stands for: the inverse FFT
// of the power spectrum, the lag window over every lag and its mirror image,
// and the forward FFT.

#include "engine/analysis/pitch/lag_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "foundation/kit/transforms/fft_holder.h"

namespace vmOskel_v1_2::test {
namespace {

// Powers over six decades, as music's spectra have them.
std::vector<float> PowerSpectrum(unsigned bins, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> decade(-6.0, 0.0);
  std::vector<float> power(bins);
  for (float& p : power)
    p = static_cast<float>(std::pow(10.0, decade(random)));
  return power;
}

double LargestMagnitude(const std::vector<float>& values) {
  double largest = 0.0;
  for (const float v : values)
    largest = std::max(largest, std::abs(static_cast<double>(v)));
  return largest;
}

TEST(LagSmoothing, GivesWhatTheTwoFftsGive) {
  struct Case {
    unsigned fftSize;
    unsigned windowLags;
  };
  for (const Case c : {Case{8, 1}, Case{8, 3}, Case{256, 32}, Case{2048, 112}, Case{8192, 1024}}) {
    SCOPED_TRACE(testing::Message() << c.fftSize << " points, " << c.windowLags << " lags");
    const unsigned bins = c.fftSize / 2 + 1;
    const std::vector<float> power = PowerSpectrum(bins, c.fftSize);

    IPP::FFTHolder fft(static_cast<int>(c.fftSize));
    std::vector<float> packed(2 * bins, 0.0f);
    for (unsigned b = 0; b < bins; ++b)
      packed[2 * b] = power[b];
    std::vector<float> lags(c.fftSize);
    fft.Inverse(packed.data(), lags.data());
    std::vector<float> windowed(c.fftSize, 0.0f);
    windowed[0] = lags[0];
    for (unsigned i = 1; i < c.windowLags; ++i) {
      const auto w = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * i / c.windowLags));
      windowed[i] = lags[i] * w;
      windowed[c.fftSize - i] = lags[c.fftSize - i] * w;
    }
    std::vector<float> spectrum(2 * bins);
    fft.Forward(windowed.data(), spectrum.data());

    LagSmoothing smoothing;
    smoothing.Setup(c.fftSize, c.windowLags);
    ASSERT_EQ(smoothing.BinCount(), bins);
    std::vector<float> autocorrelation(bins);
    smoothing.Autocorrelation(power.data(), autocorrelation.data());
    std::vector<float> envelope = power;
    smoothing.Smooth(envelope.data(), envelope.data());  // in place

    const double lagScale = LargestMagnitude(lags);
    std::vector<float> expectedEnvelope(bins);
    for (unsigned b = 0; b < bins; ++b)
      expectedEnvelope[b] = spectrum[2 * b];
    const double envelopeScale = LargestMagnitude(expectedEnvelope);
    for (unsigned b = 0; b < bins; ++b) {
      ASSERT_NEAR(autocorrelation[b], lags[b], 1e-5 * lagScale) << "lag " << b;
      ASSERT_NEAR(envelope[b], expectedEnvelope[b], 1e-5 * envelopeScale) << "bin " << b;
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2::test
