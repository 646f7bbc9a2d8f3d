#pragma once

#include <span>
#include <vector>

#include "engine/analysis/pitch/lag_smoothing.h"
#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/kit/transforms/fft_holder.h"

namespace vmOskel_v1_2 {

// The autocorrelation of one analysis frame, computed by FFT: plainly, or
// after whitening the power spectrum against its own smoothed envelope so that
// every harmonic counts alike and the formants do not pull the peak. The
// caller gathers frameLength samples into Frame() and then asks for one of the
// two; lags are in samples, and the score it writes has BinCount() entries.
// The envelope is the power spectrum smoothed through its short lags.
class FrameAutocorrelation {
 public:
  void Setup(float sampleRate, unsigned frameLength);

  unsigned FftSize() const { return fftSize_; }
  unsigned BinCount() const { return binCount_; }
  unsigned FrameLength() const { return frameLength_; }

  // Receives the frame; the transforms pad it with zeros.
  std::span<float> Frame() { return std::span(input_).first(frameLength_); }

  // Whitened autocorrelation of the frame of the given energy (its sum of
  // squares), weighted towards short lags: score[0 .. BinCount()).
  void Whitened(float energy, std::span<float> score);

  // Plain autocorrelation of the zero-padded frame, lags 0 .. BinCount() - 1,
  // through LagSmoothing's cosine transform: the smoothed estimator places
  // its peak only to about half a sample, so the transform's rounding does
  // not matter there.
  std::span<const float> Plain();

  // The packed spectrum of the last analysis: the whitened power spectrum
  // (real parts, imaginary parts 0) after Whitened(), the frame's spectrum
  // after Plain().
  const float* Spectrum() const { return spectrum_.data(); }

 private:
  // Power spectrum of the zero-padded input.
  void TransformToPower();
  void WhitenPower(float floor);

  // The envelope's weight in the whitening: the bins are divided by this
  // power of it, a little below 1.
  static constexpr double kEnvelopeExponent = 0.95;
  kernels::FloatPower envelopePower_{kEnvelopeExponent};

  IPP::FFTHolder fft_;
  LagSmoothing smoothing_;
  unsigned fftSize_ = 0;
  unsigned binCount_ = 0;
  unsigned frameLength_ = 0;
  float sampleRate_ = 0.0f;
  unsigned lowBin_ = 0;            // bins below it (about 20 Hz) are dropped
  unsigned fadeEnd_ = 0;           // bins lowBin_ .. fadeEnd_ fade in (up to about 150 Hz)
  unsigned taperStart_ = 0;        // bins from here (about 4 kHz) fade out ...
  unsigned whitenEnd_ = 0;         // ... to 0 at about 10 kHz
  std::vector<float> input_;       // FftSize(): the frame, then zeros that stay zero
  std::vector<float> frame_;       // FftSize(): the score's autocorrelation
  std::vector<float> spectrum_;    // 2 BinCount(): packed spectrum
  std::vector<float> power_;       // BinCount(): power spectrum of the frame
  std::vector<float> lags_;        // BinCount(): its autocorrelation
  std::vector<float> envelope_;    // BinCount(): smoothed power spectrum
  std::vector<float> hannWindow_;  // FrameLength()
  std::vector<float> lagWeight_;   // BinCount(): 1 - lag / BinCount()
  std::vector<float> lowFade_;     // fadeEnd_ - lowBin_
  std::vector<float> highTaper_;   // whitenEnd_ - taperStart_
};

}  // namespace vmOskel_v1_2
