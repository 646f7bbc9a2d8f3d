#pragma once

#include <span>
#include <vector>

#include "foundation/kit/transforms/fft_holder.h"

namespace vmOskel_v1_2 {

// Sharpens a pitch estimate on a short Gaussian-windowed spectrum of the frame:
// the strongest of the first five harmonics of the estimate is located by
// frequency reassignment (the phase slope that a time-weighted window reveals),
// which resolves a fraction of a bin. Also rates a frequency by the spectral
// magnitude at its harmonics. Frequencies in Hz, lags in samples; the caller
// gathers Size() samples into Frame() and calls Transform() before asking.
class HarmonicRefinement {
 public:
  // The longest power of two up to maxSize that spans at most 0.14 s.
  void Setup(float sampleRate, unsigned maxSize);

  unsigned Size() const { return size_; }
  std::span<float> Frame() { return frame_; }

  // Spectra of the frame under the Gaussian and the time-weighted Gaussian.
  void Transform();

  // The lag (samples) whose fundamental puts the dominant harmonic of `lag`
  // at its reassigned frequency.
  float RefineLag(float lag) const;

  // Sum of the spectral magnitudes at the first five harmonics of frequencyHz.
  float HarmonicMagnitude(float frequencyHz) const;

  // The packed Gaussian-windowed spectrum, Size() + 2 floats.
  const float* Spectrum() const { return spectrum_.data(); }

 private:
  double Power(unsigned bin) const;
  unsigned LimitBin(double bin) const;

  IPP::FFTHolder fft_;
  unsigned size_ = 0;
  float sampleRate_ = 0.0f;
  float timeSpread_ = 1.0f;  // RMS time offset of the window's half, in samples
  std::vector<float> frame_;
  std::vector<float> windowed_;
  std::vector<float> spectrum_;          // under gauss_
  std::vector<float> weightedSpectrum_;  // under timeWeighted_
  std::vector<float> gauss_;             // RMS 1
  std::vector<float> timeWeighted_;      // gauss_ times the time from the centre, over timeSpread_
};

}  // namespace vmOskel_v1_2
