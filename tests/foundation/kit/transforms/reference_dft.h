#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

// Direct discrete Fourier transforms in double precision, the yardstick of the
// transform tests, with the error measure they use.
namespace oskel_test {

// exp(sign 2 pi i m / n), the angle reduced exactly before the sine and cosine.
inline std::complex<double> Root(std::size_t m, std::size_t n, int sign) {
  const double pi = 3.14159265358979323846;
  const double angle = 2.0 * pi * static_cast<double>(m % n) / static_cast<double>(n);
  return {std::cos(angle), sign * std::sin(angle)};
}

// Bin k of the DFT of x with sign -1 (forward) or +1, unscaled. The root is
// advanced by one multiplication per sample and taken afresh every 256 samples,
// which keeps it within 1e-13 of the exact value.
template <typename T>
std::complex<double> DftBin(const std::vector<std::complex<T>>& x, std::size_t k, int sign) {
  const std::size_t n = x.size();
  const std::complex<double> step = Root(k, n, sign);
  double sumRe = 0.0;
  double sumIm = 0.0;
  std::complex<double> w;
  for (std::size_t j = 0; j < n; ++j) {
    if (j % 256 == 0) w = Root((j % n) * (k % n) % n, n, sign);
    const double xr = x[j].real();
    const double xi = x[j].imag();
    sumRe += xr * w.real() - xi * w.imag();
    sumIm += xr * w.imag() + xi * w.real();
    w = {w.real() * step.real() - w.imag() * step.imag(),
         w.real() * step.imag() + w.imag() * step.real()};
  }
  return {sumRe, sumIm};
}

template <typename T>
std::vector<std::complex<double>> Dft(const std::vector<std::complex<T>>& x, int sign) {
  std::vector<std::complex<double>> spectrum(x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    spectrum[k] = DftBin(x, k, sign);
  return spectrum;
}

template <typename T>
std::vector<std::complex<T>> ToComplex(const std::vector<T>& real) {
  return std::vector<std::complex<T>>(real.begin(), real.end());
}

// sqrt(sum |a - b|^2 / sum |b|^2): the error of a against the reference b.
template <typename A, typename B>
double RelativeRmsError(const std::vector<A>& a, const std::vector<B>& b) {
  double error = 0.0;
  double power = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    error += std::norm(std::complex<double>(a[i]) - std::complex<double>(b[i]));
    power += std::norm(std::complex<double>(b[i]));
  }
  return std::sqrt(error / power);
}

template <typename T>
std::vector<T> RandomSamples(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<T> x(n);
  for (T& v : x)
    v = static_cast<T>(uniform(random));
  return x;
}

}  // namespace oskel_test
