#pragma once

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"

namespace IPP {

// The type-I cosine transform of M + 1 points, M a power of two of at least 2,
// through a real FFT of M points:
//   y[k] = (x[0] + (-1)^k x[M]) / 2 + sum_{j=1}^{M-1} x[j] cos(pi j k / M),  k = 0 .. M.
class DCTHolder {
 public:
  // points = M + 1.
  void SetSize(int points);
  int Points() const { return points_; }

  // x and y hold M + 1 values and may be the same array.
  void Transform(const float* x, float* y);

 private:
  int points_ = 0;
  int length_ = 0;  // M
  FFTHolder fft_;
  IppVector<float> spectrum_;
  IppVector<float> sines_;    // sin(pi i / M), i < M
  IppVector<float> cosines_;  // cos(pi i / M), i < M
};

}  // namespace IPP
