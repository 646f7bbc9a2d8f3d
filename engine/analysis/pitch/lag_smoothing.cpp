#include "engine/analysis/pitch/lag_smoothing.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {

void LagSmoothing::Setup(unsigned fftSize, unsigned windowLags) {
  assert(fftSize >= 4 && (fftSize & (fftSize - 1)) == 0 && windowLags < fftSize / 2);
  binCount_ = fftSize / 2 + 1;
  inverseScale_ = 2.0f / static_cast<float>(fftSize);
  cosineTransform_.SetSize(static_cast<int>(binCount_));
  lags_.assign(binCount_, 0.0f);
  lagWindow_.assign(binCount_, 0.0f);
  const float transformScale = 2.0f * inverseScale_;
  lagWindow_[0] = transformScale;
  for (unsigned i = 1; i < windowLags; ++i) {
    const auto weight = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * i / windowLags));
    lagWindow_[i] = weight * transformScale;
  }
}

void LagSmoothing::Autocorrelation(const float* power, float* lags) {
  cosineTransform_.Transform(power, lags);
  IPP::MulConstInPlace_Float(static_cast<int>(binCount_), lags, inverseScale_);
}

void LagSmoothing::Smooth(const float* power, float* envelope) {
  cosineTransform_.Transform(power, lags_.data());
  IPP::MulInPlace_Float(static_cast<int>(binCount_), lagWindow_.data(), lags_.data());
  cosineTransform_.Transform(lags_.data(), envelope);
}

}  // namespace vmOskel_v1_2
