#include "foundation/kit/transforms/dct_holder.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace IPP {

void DCTHolder::SetSize(int points) {
  assert(points >= 3 && ((points - 1) & (points - 2)) == 0);
  points_ = points;
  length_ = points - 1;
  fft_.SetSize(length_);
  const std::size_t m = static_cast<std::size_t>(length_);
  spectrum_.assign(m + 2, 0.0f);
  sines_.resize(m);
  cosines_.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double angle = std::numbers::pi * static_cast<double>(i) / static_cast<double>(m);
    sines_[i] = static_cast<float>(std::sin(angle));
    cosines_[i] = static_cast<float>(std::cos(angle));
  }
}

// The classic reduction: fold x about its middle into an M-point sequence whose
// real FFT gives the even outputs directly and the odd ones through a running
// sum of its imaginary parts.
void DCTHolder::Transform(const float* x, float* y) {
  assert(length_ >= 2);
  const int m = length_;
  const float first = x[0];
  const float last = x[m];
  float runningSum = 0.5f * (first - last);
  y[0] = 0.5f * (first + last);
  for (int j = 1; j < m / 2; ++j) {
    const float a = x[j];
    const float b = x[m - j];
    const float mean = 0.5f * (a + b);
    const float difference = a - b;
    y[j] = mean - sines_[j] * difference;
    y[m - j] = mean + sines_[j] * difference;
    runningSum += cosines_[j] * difference;
  }
  y[m / 2] = x[m / 2];
  fft_.Forward(y, spectrum_.data());
  for (int i = 0; i < m; i += 2) {
    y[i] = spectrum_[i];
    runningSum -= spectrum_[i + 1];
    y[i + 1] = runningSum;
  }
  y[m] = spectrum_[m];
}

}  // namespace IPP
