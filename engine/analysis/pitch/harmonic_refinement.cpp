/*
 * Refines a lag by measuring where one of its harmonics really lies between spectrum bins. Setup
 * fixes the size and builds a Gaussian window and its time-weighted twin; Transform applies both
 * to the same frame. RefineLag and HarmonicMagnitude only read the resulting spectra, so Transform
 * has to run after the frame is filled and before either is asked.
 */
#include "engine/analysis/pitch/harmonic_refinement.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {
namespace {

constexpr int kHarmonics = 5;
// How much each harmonic counts when choosing the one to reassign: the lowest
// are the most reliable.
constexpr std::array<float, kHarmonics> kHarmonicWeights = {1.0f, 0.5f, 0.2f, 0.07f, 0.02f};
// Reassignment further than this many bins from the harmonic's bin is not believed.
constexpr double kMaxShiftBins = 7.0;

}  // namespace

void HarmonicRefinement::Setup(float sampleRate, unsigned maxSize) {
  assert(sampleRate > 0.0f && maxSize >= 16);
  constexpr double kMaxSeconds = 0.14;
  sampleRate_ = sampleRate;
  size_ = maxSize;
  // At 44.1 kHz, 8192 samples last 0.186 s and are halved to 4096 (0.093 s).
  while (size_ > 16 && size_ / static_cast<double>(sampleRate) > kMaxSeconds)
    size_ /= 2;
  const unsigned half = size_ / 2;
  fft_.SetSize(static_cast<int>(size_));

  gauss_.resize(size_);
  const double width = 0.18 * size_;
  double sumSquares = 0.0;
  for (unsigned i = 0; i < size_; ++i) {
    // The half-sample offset puts the centre between the two middle samples, which keeps the
    // window symmetric.
    const double t = (i + 0.5 - 0.5 * size_) / width;
    gauss_[i] = static_cast<float>(std::exp(-t * t));
    sumSquares += static_cast<double>(gauss_[i]) * gauss_[i];
  }
  const auto scale = static_cast<float>(std::sqrt(size_ / sumSquares));
  for (float& g : gauss_)
    g *= scale;

  // By that symmetry the upper half alone gives the spread.
  double moment = 0.0;
  double mass = 0.0;
  for (unsigned k = 0; k < half; ++k) {
    moment += (k + 0.5) * (k + 0.5) * gauss_[half + k];
    mass += gauss_[half + k];
  }
  timeSpread_ = static_cast<float>(std::sqrt(moment / mass));

  timeWeighted_.resize(size_);
  for (unsigned i = 0; i < size_; ++i) {
    // The signed casts keep the first half's times negative; unsigned subtraction would wrap.
    const double t = static_cast<double>(static_cast<int>(i) - static_cast<int>(half)) + 0.5;
    timeWeighted_[i] = static_cast<float>(t * gauss_[i] / timeSpread_);
  }

  frame_.resize(size_);
  windowed_.resize(size_);
  spectrum_.resize(size_ + 2);
  weightedSpectrum_.resize(size_ + 2);
}

void HarmonicRefinement::Transform() {
  const int n = static_cast<int>(size_);
  IPP::Mul_Float(n, frame_.data(), gauss_.data(), windowed_.data());
  fft_.Forward(windowed_.data(), spectrum_.data());
  // windowed_ is scratch for both products, so the first transform must be done before this
  // overwrites it.
  IPP::Mul_Float(n, frame_.data(), timeWeighted_.data(), windowed_.data());
  fft_.Forward(windowed_.data(), weightedSpectrum_.data());
}

double HarmonicRefinement::Power(unsigned bin) const {
  const double re = spectrum_[2 * bin];
  const double im = spectrum_[2 * bin + 1];
  return re * re + im * im;
}

unsigned HarmonicRefinement::LimitBin(double bin) const {
  const int rounded = RoundDoubleToInt(bin);
  return static_cast<unsigned>(std::clamp(rounded, 1, static_cast<int>(size_ / 2) - 1));
}

float HarmonicRefinement::RefineLag(float lag) const {
  int harmonic = 1;
  unsigned bin = 1;
  // Starting below 0 lets a silent frame still pick harmonic 1.
  float strongest = -1.0f;
  for (int m = 1; m <= kHarmonics; ++m) {
    const unsigned candidate = LimitBin(static_cast<double>(m) * size_ / lag);
    const auto weighted = static_cast<float>(kHarmonicWeights[m - 1] * Power(candidate));
    if (weighted > strongest) {
      strongest = weighted;
      harmonic = m;
      bin = candidate;
    }
  }

  const double re = spectrum_[2 * bin];
  const double im = spectrum_[2 * bin + 1];
  const double weightedRe = weightedSpectrum_[2 * bin];
  const double weightedIm = weightedSpectrum_[2 * bin + 1];
  // The small constant makes the slope 0 for silence instead of 0 / 0.
  const double slope = (im * weightedRe - re * weightedIm) / (re * re + im * im + 1e-15);
  // A Gaussian's derivative is proportional to its time-weighted copy, so the slope over
  // timeSpread_ is a frequency offset in radians per sample; size_ / 2 pi turns it into bins. With
  // this window that is about 1.25 bins per unit of slope.
  const double binsPerSlope = size_ / (2.0 * std::numbers::pi * timeSpread_);
  const double reassigned = std::clamp(bin - binsPerSlope * slope, 1.0, 0.5 * size_);
  const double harmonicBin = std::abs(reassigned - bin) < kMaxShiftBins ? reassigned : bin;
  // The fundamental lies at harmonicBin / harmonic: with size 2048, harmonic 2 found at bin 41.2
  // gives a lag of 4096 / 41.2, about 99.4.
  return static_cast<float>(harmonic * static_cast<double>(size_) / harmonicBin);
}

float HarmonicRefinement::HarmonicMagnitude(float frequencyHz) const {
  float sum = 0.0f;
  for (int m = 1; m <= kHarmonics; ++m) {
    // Harmonics past the spectrum's end read the last bin below Nyquist, through LimitBin.
    const double bin = static_cast<double>(m) * frequencyHz * size_ / sampleRate_;
    sum += static_cast<float>(std::sqrt(Power(LimitBin(bin))));
  }
  return sum;
}

}  // namespace vmOskel_v1_2
