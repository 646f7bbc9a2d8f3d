#include "engine/analysis/pitch/frame_autocorrelation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/analysis/pitch/pitch_kernels.h"
#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {
namespace {

// The spectrum index nearest to a frequency, but at most limit.
unsigned BinOf(double hz, unsigned fftSize, float sampleRate, unsigned limit) {
  const int bin = RoundDoubleToInt(hz * fftSize / sampleRate);
  return std::min(static_cast<unsigned>(std::max(bin, 0)), limit);
}

// n samples of a half-cosine from 0 to 1 (rising) or from 1 to 0.
void HalfCosine(std::vector<float>& out, unsigned n, bool rising) {
  out.resize(n);
  const double sign = rising ? -1.0 : 1.0;
  for (unsigned i = 0; i < n; ++i) {
    out[i] = static_cast<float>(0.5 + sign * 0.5 * std::cos(std::numbers::pi * i / n));
  }
}

}  // namespace

void FrameAutocorrelation::Setup(float sampleRate, unsigned frameLength) {
  assert(sampleRate > 0.0f && frameLength >= 1);
  sampleRate_ = sampleRate;
  frameLength_ = frameLength;
  // Room for a linear (not circular) autocorrelation of the whole frame.
  fftSize_ = 128;
  while (fftSize_ < 2 * frameLength)
    fftSize_ *= 2;
  binCount_ = fftSize_ / 2 + 1;
  fft_.SetSize(static_cast<int>(fftSize_));
  // Lags up to an eighth of the frame carry the spectral envelope.
  smoothing_.Setup(fftSize_, frameLength / 8, frameLength);

  input_.assign(fftSize_, 0.0f);
  frame_.resize(fftSize_);
  spectrum_.resize(2 * binCount_);
  power_.resize(binCount_);
  lags_.resize(binCount_);
  envelope_.resize(binCount_);

  hannWindow_.resize(frameLength);
  for (unsigned i = 0; i < frameLength; ++i) {
    hannWindow_[i] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / frameLength));
  }

  // Partials below 20 Hz are dropped and those up to 150 Hz fade in, so that
  // rumble and hum do not set the period; above 4 kHz the spectrum fades out
  // by 10 kHz, where noise outweighs harmonics.
  taperStart_ = BinOf(4000.0, fftSize_, sampleRate, binCount_ - 2);
  whitenEnd_ = std::min(BinOf(10000.0, fftSize_, sampleRate, binCount_) + 1, binCount_ - 1);
  HalfCosine(highTaper_, whitenEnd_ - taperStart_, false);
  lowBin_ = BinOf(20.0, fftSize_, sampleRate, binCount_ - 2);
  fadeEnd_ = std::min(BinOf(150.0, fftSize_, sampleRate, binCount_) + 1, binCount_ - 1);
  HalfCosine(lowFade_, fadeEnd_ - lowBin_, true);

  // Longer lags are trusted less, so a period scores above its multiples.
  lagWeight_.resize(binCount_);
  for (unsigned i = 0; i < binCount_; ++i) {
    lagWeight_[i] = static_cast<float>(1.0 - static_cast<double>(i) / binCount_);
  }
}

void FrameAutocorrelation::TransformToPower() {
  fft_.Forward(input_.data(), spectrum_.data());
  kernels::PowerSpectrum(binCount_, spectrum_.data(), power_.data());
}

std::span<const float> FrameAutocorrelation::Plain() {
  TransformToPower();
  smoothing_.Autocorrelation(power_.data(), lags_.data());
  return lags_;
}

void FrameAutocorrelation::Whitened(float energy, std::span<float> score) {
  assert(score.size() >= binCount_);
  IPP::MulInPlace_Float(static_cast<int>(frameLength_), hannWindow_.data(), input_.data());
  TransformToPower();
  smoothing_.Smooth(power_.data(), envelope_.data());

  // Dividing by the envelope evens out the partials; the floor, a fifth of the
  // frame's energy (per 44.1 kHz of sample rate), keeps the faintest bins from
  // being raised as far as the strong ones.
  const auto floor = static_cast<float>(sampleRate_ * std::max(0.2 * energy, 1e-6) / 44100.0);
  WhitenPower(floor);

  // The lag is read off the curvature of the score's peak, which the cosine
  // transform's running sum would blur: this transform stays an FFT.
  fft_.Inverse(spectrum_.data(), frame_.data());
  IPP::Mul_Float(static_cast<int>(binCount_), frame_.data(), lagWeight_.data(), score.data());
}

void FrameAutocorrelation::WhitenPower(float floor) {
  float* whitened = spectrum_.data();  // real parts at even indices
  std::fill(whitened, whitened + 2 * lowBin_, 0.0f);
  // The envelope's negative values (ripple of the smoothing) count as 0.
  kernels::WhitenBins(whitenEnd_ - lowBin_, power_.data() + lowBin_, envelope_.data() + lowBin_,
                      envelopePower_, floor, kernels::NegativeEnvelope::kCountsAsZero,
                      whitened + 2 * lowBin_);
  kernels::ScaleRealParts(fadeEnd_ - lowBin_, whitened + 2 * lowBin_, lowFade_.data());
  kernels::ScaleRealParts(whitenEnd_ - taperStart_, whitened + 2 * taperStart_, highTaper_.data());
  std::fill(whitened + 2 * whitenEnd_, whitened + 2 * binCount_, 0.0f);
}

}  // namespace vmOskel_v1_2
