/*
 * Smooths a power spectrum in the lag domain: its short lags are weighted by a window and
 * transformed back. Setup picks the bin step, sizes the buffers and folds the transforms' scaling
 * into the window, so it must come first. Smooth works through the member buffers, so calls on one
 * object must not overlap.
 */
#include "engine/analysis/pitch/lag_smoothing.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {

void LagSmoothing::Setup(unsigned fftSize, unsigned windowLags, unsigned frameLength) {
  assert(fftSize >= 4 && (fftSize & (fftSize - 1)) == 0 && windowLags < fftSize / 2);
  assert(frameLength >= 1 && frameLength <= fftSize);
  binCount_ = fftSize / 2 + 1;
  // At least one lag is kept, so lagWindow_[0] exists and windowLags_ - 1 cannot wrap.
  windowLags_ = std::max(windowLags, 1u);
  inverseScale_ = 2.0f / static_cast<float>(fftSize);
  cosineTransform_.SetSize(static_cast<int>(binCount_));

  // A step D serves when the N / D-point autocorrelation, whose cosine
  // transform gives lags 0 .. N / (2D) and needs 3 points at least, has every
  // window lag, and they all lie below N / D - frameLength + 1, where it is
  // the frame's own.
  const auto serves = [&](unsigned step) {
    const unsigned points = fftSize / step;
    return points >= 4 && points / 2 >= windowLags_ - 1 && points >= frameLength + windowLags_ - 1;
  };
  binStep_ = 1;
  // With N = 2048, 64 window lags and frames of 512, step 2 leaves 1024 points where 575 are
  // needed and serves; step 4 leaves 512 and does not, so D = 2.
  while (serves(2 * binStep_))
    binStep_ *= 2;
  const unsigned shortBins = fftSize / (2 * binStep_) + 1;
  if (binStep_ > 1) {
    shortTransform_.SetSize(static_cast<int>(shortBins));
    shortPower_.assign(shortBins, 0.0f);
  } else {
    shortPower_.clear();
  }
  shortLags_.assign(shortBins, 0.0f);
  lags_.assign(binCount_, 0.0f);

  lagWindow_.assign(windowLags_, 0.0f);
  const float transformScale = 2.0f * inverseScale_ * static_cast<float>(binStep_);
  lagWindow_[0] = transformScale;
  for (unsigned i = 1; i < windowLags_; ++i) {
    const auto weight =
        static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * i / windowLags_));
    lagWindow_[i] = weight * transformScale;
  }
}

void LagSmoothing::Autocorrelation(const float* power, float* lags) {
  cosineTransform_.Transform(power, lags);
  IPP::MulConstInPlace_Float(static_cast<int>(binCount_), lags, inverseScale_);
}

// The envelope is written only by the last transform, after power has been read, which is what
// lets both share a buffer.
void LagSmoothing::Smooth(const float* power, float* envelope) {
  if (binStep_ > 1) {
    const std::size_t shortBins = shortPower_.size();
    if (binStep_ == 2) {
      kernels::TakeEveryOther(shortBins, power, shortPower_.data());
    } else {
      for (std::size_t k = 0; k < shortBins; ++k)
        shortPower_[k] = power[k * binStep_];
    }
    shortTransform_.Transform(shortPower_.data(), shortLags_.data());
  } else {
    cosineTransform_.Transform(power, shortLags_.data());
  }
  // The lags from windowLags on stay 0.
  IPP::Mul_Float(static_cast<int>(windowLags_), shortLags_.data(), lagWindow_.data(), lags_.data());
  cosineTransform_.Transform(lags_.data(), envelope);
}

}  // namespace vmOskel_v1_2
