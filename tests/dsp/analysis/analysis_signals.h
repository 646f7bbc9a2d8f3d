#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

// Test signals and a direct DFT for the analysis tests.
namespace analysis_test {

// A sinusoid of the given frequency in cycles per sample.
inline std::vector<float> Tone(int length, double cyclesPerSample, double amplitude,
                               double phase = 0.3) {
  std::vector<float> x(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    x[i] = static_cast<float>(amplitude *
                              std::sin(2 * std::numbers::pi * cyclesPerSample * i + phase));
  }
  return x;
}

// Uniform noise in [-amplitude, amplitude] from a fixed linear congruential
// sequence, the same on every platform.
inline std::vector<float> Noise(int length, double amplitude, std::uint32_t seed = 12345) {
  std::vector<float> x(static_cast<std::size_t>(length));
  std::uint32_t state = seed;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(amplitude * (state / 2147483648.0 - 1.0));
  }
  return x;
}

// X[k] = sum over i < n of x[i] w[i] e^(-2 pi i k i / N), k = 0 .. N/2.
inline std::vector<std::complex<double>> WindowedDft(const float* x, const double* window, int n,
                                                     int fftSize) {
  std::vector<std::complex<double>> roots(static_cast<std::size_t>(fftSize));
  for (int m = 0; m < fftSize; ++m) {
    roots[static_cast<std::size_t>(m)] = std::polar(1.0, -2 * std::numbers::pi * m / fftSize);
  }
  std::vector<std::complex<double>> spectrum(static_cast<std::size_t>(fftSize / 2 + 1));
  for (int k = 0; k <= fftSize / 2; ++k) {
    std::complex<double> sum = 0;
    for (int i = 0; i < n; ++i) {
      const auto root = roots[static_cast<std::size_t>((static_cast<long>(k) * i) % fftSize)];
      sum += static_cast<double>(x[i]) * window[i] * root;
    }
    spectrum[static_cast<std::size_t>(k)] = sum;
  }
  return spectrum;
}

}  // namespace analysis_test
