/*
 * Finds the fractional lag at which a stretch of mono samples best repeats itself. The constructor
 * fixes the sample rate and the lag range, and FirstLag keeps all its work in locals, so calls
 * share no changing state. Data passes through Transform four times: samples to spectrum, power to
 * autocorrelation, the tapered autocorrelation back to a smooth envelope, and whitened power to
 * scores. The best whole lag is then moved by at most one sample.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vmOskel_v1_2::test {

// A direct double-precision model of the detector's first lag estimate on a
// plain mono history, with no octave correction and no refinement: the Hann
// windowed frame, its power spectrum whitened against its lag-windowed
// envelope, the weighted autocorrelation, the falling start masked, the best
// lag and its parabola. Written from the formulas with its own FFT.
class ScoreModel {
 public:
  ScoreModel(double sampleRate, unsigned minLag, unsigned maxLag)
      : sampleRate_(sampleRate), minLag_(minLag), maxLag_(maxLag) {}

  // The frame is read without bounds checks, so signal must hold frameLength / 2 samples before
  // centre and the rest of the frame from centre on. minLag_ must be at least 1, because score[k -
  // 1] is read.
  double FirstLag(const std::vector<float>& signal, std::size_t centre) const {
    const unsigned frameLength = static_cast<unsigned>(2.5 * maxLag_);
    // Padding to at least twice the frame keeps the circular autocorrelation from wrapping onto
    // itself. A maxLag_ of 800 gives a frame of 2000 and n = 4096.
    unsigned n = 128;
    while (n < 2 * frameLength)
      n *= 2;
    const unsigned bins = n / 2 + 1;

    std::vector<Complex> frame(n);
    double energy = 0.0;
    for (unsigned i = 0; i < frameLength; ++i) {
      const double x = signal[centre - frameLength / 2 + i];
      energy += x * x;
      frame[i] = x * (0.5 - 0.5 * std::cos(2.0 * kPi * i / frameLength));
    }
    Transform(frame, false);
    std::vector<double> power(n);
    for (unsigned b = 0; b < n; ++b)
      power[b] = std::norm(frame[b]);

    std::vector<Complex> smoothed(power.begin(), power.end());
    Transform(smoothed, true);
    const unsigned envelopeLags = frameLength / 8;
    for (unsigned i = 0; i < n; ++i) {
      // Indices above n / 2 stand for negative lags, so both halves get equal weights and the
      // envelope comes out real.
      const unsigned lag = std::min(i, n - i);
      const double w = lag == 0             ? 1.0
                       : lag < envelopeLags ? 0.5 + 0.5 * std::cos(kPi * lag / envelopeLags)
                                            : 0.0;
      smoothed[i] *= w;
    }
    Transform(smoothed, false);

    // The caps at bins - 2 and bins - 1 keep each ramp at least one bin wide, so its divisor is
    // never zero.
    const unsigned taperStart = std::min(Bin(4000.0, n), bins - 2);
    const unsigned whitenEnd = std::min(Bin(10000.0, n) + 1, bins - 1);
    const unsigned lowBin = std::min(Bin(20.0, n), bins - 2);
    const unsigned fadeEnd = std::min(Bin(150.0, n) + 1, bins - 1);
    // The 1e-6 keeps the divisor above zero for a silent frame.
    const double floor = sampleRate_ * std::max(0.2 * energy, 1e-6) / 44100.0;
    std::vector<Complex> whitened(n);
    for (unsigned b = lowBin; b < whitenEnd; ++b) {
      double w = power[b] / (std::pow(std::max(smoothed[b].real(), 0.0), 0.95) + floor);
      if (b < fadeEnd) w *= 0.5 - 0.5 * std::cos(kPi * (b - lowBin) / (fadeEnd - lowBin));
      if (b >= taperStart)
        w *= 0.5 + 0.5 * std::cos(kPi * (b - taperStart) / (whitenEnd - taperStart));
      whitened[b] = w;
      if (b > 0 && b < n / 2) whitened[n - b] = w;
    }
    Transform(whitened, true);

    std::vector<double> score(bins);
    for (unsigned i = 0; i < bins; ++i)
      score[i] = whitened[i].real() * (1.0 - double(i) / bins);
    // Masks the slope down from lag 0, which would otherwise beat the true period. Each comparison
    // reads scores not yet overwritten.
    for (unsigned i = 0; i < maxLag_ && score[i] > score[i + 1]; ++i)
      score[i] = -1000.0;
    unsigned k = minLag_;
    for (unsigned i = minLag_ + 1; i <= maxLag_; ++i) {
      if (score[i] > score[k]) k = i;
    }
    // Scores 0.5, 1.0, 0.7 give slope 0.2 and curvature 0.8, so the lag moves by 0.125.
    const double slope = score[k + 1] - score[k - 1];
    const double curvature = 2.0 * score[k] - score[k + 1] - score[k - 1];
    const double lag = curvature == 0.0 ? k : k + slope / (2.0 * curvature);
    return std::clamp(lag, k - 1.0, k + 1.0);
  }

 private:
  using Complex = std::complex<double>;
  static constexpr double kPi = std::numbers::pi;

  unsigned Bin(double hz, unsigned n) const {
    return static_cast<unsigned>(std::lround(hz * n / sampleRate_));
  }

  // Radix-2 FFT in place; the inverse divides by the size.
  static void Transform(std::vector<Complex>& a, bool inverse) {
    const std::size_t n = a.size();
    // j counts in bit-reversed order: for n = 8, i = 1 pairs with j = 4. The size must be a power
    // of two.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
      std::size_t bit = n >> 1;
      for (; j & bit; bit >>= 1)
        j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
      const Complex unit = std::polar(1.0, (inverse ? 2.0 : -2.0) * kPi / len);
      for (std::size_t i = 0; i < n; i += len) {
        Complex w = 1.0;
        for (std::size_t j = 0; j < len / 2; ++j) {
          const Complex u = a[i + j];
          const Complex v = a[i + j + len / 2] * w;
          a[i + j] = u + v;
          a[i + j + len / 2] = u - v;
          w *= unit;
        }
      }
    }
    if (inverse) {
      for (Complex& x : a)
        x /= static_cast<double>(n);
    }
  }

  double sampleRate_;
  unsigned minLag_;
  unsigned maxLag_;
};

}  // namespace vmOskel_v1_2::test
