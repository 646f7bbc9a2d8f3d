#pragma once

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/dct_holder.h"

namespace vmOskel_v1_2 {

// The spectral envelope of the power spectrum of an N-point frame (bins
// 0 .. N / 2, taken as even): the frame's circular autocorrelation, which is
// the inverse FFT of its power spectrum, keeps only its short lags under a
// raised-cosine window (1 at lag 0, 0.5 + 0.5 cos(pi i / L) at lags +-i for
// 0 < i < L, 0 beyond), and goes back through the forward FFT. The envelope
// may come out below 0 where the spectrum is faint: the window's ripple.
//
// Both sequences are real and even, so both transforms run as type-I cosine
// transforms, the second of N / 2 + 1 points at about two thirds of the cost
// of the N-point FFT: the inverse FFT of such a sequence is its cosine
// transform times 2 / N, the forward FFT twice it. The cosine transform forms
// its odd outputs by a running sum, so the envelope's rounding grows as the
// square root of N: at most about 3 sqrt(N) float epsilons of its largest bin
// (3e-6 at 2048 points, 3e-5 at 65536), where the two FFTs stay near 1e-7.
//
// The first transform needs only the window's lags, and when the frames are
// short against N it takes them from fewer bins: a frame of F samples has no
// autocorrelation at lags of F and beyond, so the autocorrelation of N / D
// points, from every D-th bin of the power spectrum, equals the frame's own at
// every lag below N / D - F + 1. The smoothing takes the largest power of two
// D (up to N / 4) for which the window's lags all lie there and within the
// N / (2D) + 1 lags of that transform.
class LagSmoothing {
 public:
  // fftSize N: a power of two of at least 4; windowLags L < N / 2; the frames
  // hold at most frameLength samples, zero-padded to N (frameLength = N
  // makes no assumption). Allocates.
  void Setup(unsigned fftSize, unsigned windowLags, unsigned frameLength);

  unsigned BinCount() const { return binCount_; }

  // The frame's circular autocorrelation, lags 0 .. N / 2, from its power
  // spectrum (bins 0 .. N / 2). lags may be power.
  void Autocorrelation(const float* power, float* lags);

  // The envelope of the power spectrum, bins 0 .. N / 2: the real parts of
  // the forward FFT, whose imaginary parts are 0. envelope may be power.
  void Smooth(const float* power, float* envelope);

  // D: the short lags come from every D-th bin.
  unsigned BinStep() const { return binStep_; }

 private:
  unsigned binCount_ = 0;
  unsigned windowLags_ = 0;
  unsigned binStep_ = 1;
  float inverseScale_ = 0.0f;  // 2 / N
  IPP::DCTHolder cosineTransform_;
  IPP::DCTHolder shortTransform_;  // N / (2D) + 1 points, when D > 1
  // windowLags: the lag window times 4 D / N, which turns the two cosine
  // transforms into the two FFTs (a power of two, so exactly).
  IppVector<float> lagWindow_;
  IppVector<float> shortPower_;  // N / (2D) + 1: every D-th bin, when D > 1
  IppVector<float> shortLags_;   // N / (2D) + 1
  IppVector<float> lags_;        // BinCount(): the windowed lags, 0 from windowLags on
};

}  // namespace vmOskel_v1_2
