#include "foundation/kit/transforms/dct_holder.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "foundation/kit/transforms/dct_kernels.h"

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
  const auto m = static_cast<std::size_t>(length_);
  const float firstOdd = detail::FoldForCosineTransform(m, x, y, sines_.data(), cosines_.data());
  fft_.Forward(y, spectrum_.data());
  detail::UnfoldCosineTransform(m, spectrum_.data(), firstOdd, y);
}

}  // namespace IPP
