#pragma once

#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

// Independent references for the IIR tests: the textbook difference equation
// and response of sections in the cascade tap layout (b0 .. bN, a0 .. aN per
// section).
namespace filter_reference {

// Sections one after another, each y[n] = (sum b_k x[n-k] - sum_{k>0} a_k y[n-k]) / a0.
inline std::vector<double> Filter(const std::vector<double>& taps, unsigned order,
                                  unsigned sections, std::vector<double> signal) {
  const std::size_t perSection = 2 * (order + 1);
  for (unsigned s = 0; s < sections; ++s) {
    const double* b = taps.data() + s * perSection;
    const double* a = b + order + 1;
    std::vector<double> out(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n) {
      double sum = 0.0;
      for (std::size_t k = 0; k <= order && k <= n; ++k) {
        sum += b[k] * signal[n - k];
        if (k > 0) sum -= a[k] * out[n - k];
      }
      out[n] = sum / a[0];
    }
    signal = std::move(out);
  }
  return signal;
}

// H(e^{jw}) = prod over sections of sum b_k e^{-jkw} / sum a_k e^{-jkw}.
inline std::complex<double> Response(const std::vector<double>& taps, unsigned order,
                                     unsigned sections, double w) {
  const std::size_t perSection = 2 * (order + 1);
  std::complex<double> h = 1.0;
  for (unsigned s = 0; s < sections; ++s) {
    std::complex<double> numerator = 0.0;
    std::complex<double> denominator = 0.0;
    for (unsigned k = 0; k <= order; ++k) {
      const std::complex<double> power = std::polar(1.0, -w * k);
      numerator += taps[s * perSection + k] * power;
      denominator += taps[s * perSection + order + 1 + k] * power;
    }
    h *= numerator / denominator;
  }
  return h;
}

inline double Db(double amplitude) {
  return 20.0 * std::log10(amplitude);
}

// w in radians per sample of `hz` at `sampleRate`.
inline double Omega(double hz, double sampleRate) {
  return 2.0 * std::numbers::pi * hz / sampleRate;
}

inline std::vector<double> Noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x)
    v = static_cast<float>(uniform(random));  // exact in float
  return x;
}

}  // namespace filter_reference
