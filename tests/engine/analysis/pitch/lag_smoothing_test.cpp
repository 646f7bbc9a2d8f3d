// The short-lag smoothing against the two FFTs it stands for: the inverse FFT
// of the power spectrum, the lag window over every lag and its mirror image,
// and the forward FFT; at the sizes its callers use, from the smallest to
// those of 384 kHz, for power spectra of any kind and of short frames.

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

// The power spectrum of frameLength random samples zero-padded to fftSize.
std::vector<float> FramePowerSpectrum(unsigned fftSize, unsigned frameLength, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> frame(fftSize, 0.0f);
  for (unsigned i = 0; i < frameLength; ++i)
    frame[i] = sample(random);
  IPP::FFTHolder fft(static_cast<int>(fftSize));
  std::vector<float> spectrum(fftSize + 2);
  fft.Forward(frame.data(), spectrum.data());
  std::vector<float> power(fftSize / 2 + 1);
  for (unsigned b = 0; b < power.size(); ++b)
    power[b] = spectrum[2 * b] * spectrum[2 * b] + spectrum[2 * b + 1] * spectrum[2 * b + 1];
  return power;
}

double LargestMagnitude(const std::vector<float>& values) {
  double largest = 0.0;
  for (const float v : values)
    largest = std::max(largest, std::abs(static_cast<double>(v)));
  return largest;
}

// The running sum of the cosine transform lets the rounding grow as the
// square root of the size; a wrong scale, window or lag is off by far more.
double RoundingBound(unsigned fftSize) {
  return 4.0 * std::sqrt(static_cast<double>(fftSize)) * std::ldexp(1.0, -24);
}

TEST(LagSmoothing, GivesWhatTheTwoFftsGive) {
  // A frame as long as the transform says nothing of the spectrum; shorter
  // frames let the short lags come from every second or fourth bin, up to
  // the longest frame for which that holds (the pitch detector's frames at
  // 44.1 kHz among them), and no further; nor further than the shorter
  // transform keeps three points and every lag of the window.
  struct Case {
    unsigned fftSize;
    unsigned windowLags;
    unsigned frameLength;
    unsigned binStep;
  };
  const Case cases[] = {
      {8, 1, 8, 1},         {8, 3, 8, 1},          {256, 32, 256, 1},       {2048, 112, 2048, 1},
      {4096, 512, 4096, 1}, {8192, 1024, 8192, 1}, {16384, 2048, 16384, 1}, {65536, 8192, 65536, 1},
      {8192, 382, 3060, 2}, {8192, 306, 2450, 2},  {4096, 65, 1984, 2},     {4096, 65, 1985, 1},
      {4096, 60, 900, 4},   {16, 1, 4, 4},         {16, 1, 2, 4},           {64, 20, 12, 1}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.fftSize << " points, " << c.windowLags
                                    << " lags, frames of " << c.frameLength);
    const unsigned bins = c.fftSize / 2 + 1;
    const std::vector<float> power = c.frameLength == c.fftSize
                                         ? PowerSpectrum(bins, c.fftSize)
                                         : FramePowerSpectrum(c.fftSize, c.frameLength, c.fftSize);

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
    std::vector<float> expectedEnvelope(bins);
    for (unsigned b = 0; b < bins; ++b)
      expectedEnvelope[b] = spectrum[2 * b];
    const double lagTolerance = RoundingBound(c.fftSize) * LargestMagnitude(lags);
    const double envelopeTolerance = RoundingBound(c.fftSize) * LargestMagnitude(expectedEnvelope);

    LagSmoothing smoothing;
    smoothing.Setup(c.fftSize, c.windowLags, c.frameLength);
    ASSERT_EQ(smoothing.BinCount(), bins);
    ASSERT_EQ(smoothing.BinStep(), c.binStep);
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(inPlace ? "in place" : "apart");
      std::vector<float> autocorrelation = power;
      std::vector<float> envelope = power;
      std::vector<float> input = power;
      if (inPlace) {
        smoothing.Autocorrelation(autocorrelation.data(), autocorrelation.data());
        smoothing.Smooth(envelope.data(), envelope.data());
      } else {
        smoothing.Autocorrelation(input.data(), autocorrelation.data());
        smoothing.Smooth(input.data(), envelope.data());
        ASSERT_EQ(input, power) << "the power spectrum was written";
      }
      for (unsigned b = 0; b < bins; ++b) {
        ASSERT_NEAR(autocorrelation[b], lags[b], lagTolerance) << "lag " << b;
        ASSERT_NEAR(envelope[b], expectedEnvelope[b], envelopeTolerance) << "bin " << b;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2::test
