#pragma once

#include <span>

#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"

namespace DSP {

// Window choices of OversampledFilterbank::Setup besides a Kaiser-Bessel-derived
// window, which any parameter >= 0 selects (the parameter is its alpha). Any
// other negative value selects a sinc-weighted Hann analysis window with a
// Kaiser synthesis window.
inline constexpr float kFilterbankHann = -1.0f;
inline constexpr float kFilterbankBlackman = -2.0f;
// Window length equal to the FFT size.
inline constexpr int kFullWindow = -1;

// One call's input and where its spectra go: frame h of channel c goes to
// out[c] + (N + 2) * h + outOffset in the CCS layout, unscaled.
struct FilterbankAnalysis {
  const float* const* in = nullptr;
  int n = 0;  // samples per channel, read from in[c] + inOffset
  float* const* out = nullptr;
  int inOffset = 0;
  int outOffset = 0;
};

// Spectra to resynthesise (frame h of channel c at spectra[c] + (N + 2) * h +
// specOffset) and the n output samples per channel they complete.
struct FilterbankSynthesis {
  float* const* out = nullptr;
  int n = 0;
  const float* const* spectra = nullptr;
  int outOffset = 0;
  int specOffset = 0;
};

// Short-time Fourier analysis of multichannel audio with frames of windowLength
// samples (zero-padded to the FFT size) advanced by hop, and its overlap-add
// resynthesis. It keeps windowLength - hop samples of every channel between
// calls, so each whole hop of input completes one frame ending at the hop's
// last sample; the latency is windowLength - hop. Callers pass whole hops and
// keep hop <= windowLength <= fftSize, fftSize a power of two.
class OversampledFilterbank {
 public:
  OversampledFilterbank();
  virtual ~OversampledFilterbank();
  OversampledFilterbank(const OversampledFilterbank&) = default;
  OversampledFilterbank& operator=(const OversampledFilterbank&) = default;

  // Stores the format; after a Setup it also resizes the history and the bin
  // edges. Then Reset.
  virtual void SetFormat(int channels, int sampleRate, int maxBlockLength);
  // Zeroes the input history and the pending synthesis overlap.
  virtual void Reset();

  // Frame geometry and windows; the analysis and synthesis windows are scaled
  // so that the sum of their product is hop, which makes overlap-add of frames
  // at this hop reproduce the input for windows that overlap to a constant.
  void Setup(int fftSize, int hop, float windowParam, int windowLength = kFullWindow);
  // Setup with the FFT size of FFTSizeForTime (in single precision) and hop =
  // fftSize / overlap.
  void SetupByTime(float seconds, unsigned overlap, float windowParam,
                   int windowLength = kFullWindow);
  // Sizes the history to the current channels and recomputes the bin edges.
  void UpdateBinEdges();

  // floor(n / hop) frames per channel. Samples past the last whole hop still
  // enter the history, which shifts the frame grid.
  void Analyze(const FilterbankAnalysis& block);
  // Overlap-adds floor(n / hop) frames per channel (inverse transform scaled by
  // 1/N, times the synthesis window) and writes the n samples they complete.
  void Synthesize(const FilterbankSynthesis& block);

  // The smallest power of two (8, or 16 and up) at least 0.7 x seconds x rate.
  static int FFTSizeForTime(float sampleRate, float seconds);
  static int HopForTime(float sampleRate, float seconds, unsigned overlap);
  static int LatencyForTime(float sampleRate, float seconds, unsigned overlap, int windowLength);

  int GetLatency() const { return latency_; }
  int GetHop() const { return hop_; }
  int GetFFTSize() const { return fftSize_; }
  int GetWindowLength() const { return windowLength_; }
  int GetChannelCount() const { return channels_; }
  int GetSampleRate() const { return sampleRate_; }
  int GetMaxBlockLength() const { return maxBlockLength_; }
  std::span<const float> AnalysisWindow() const { return analysisWindow_; }
  std::span<const float> SynthesisWindow() const { return synthesisWindow_; }
  // Frequency limits of each bin 0 .. N/2, in Hz.
  std::span<const float> BinLowHz() const { return binLowHz_; }
  std::span<const float> BinHighHz() const { return binHighHz_; }

 private:
  void MakeWindows(float windowParam);
  void AnalyzeChannel(const float* in, int n, float* out, float* history);
  void SynthesizeChannel(const float* spectra, int n, float* out, float* overlap);

  IppVector<float> binLowHz_;
  IppVector<float> binHighHz_;
  int maxBlockLength_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  int latency_ = 0;
  int fftSize_ = 0;
  int windowLength_ = 0;
  int hop_ = 0;
  int historyLength_ = 0;
  IPP::FFTHolder fft_;
  IppVector<float> frame_;
  IppVector<float> analysisWindow_;
  IppVector<float> synthesisWindow_;
  DataTailCirc inputHistory_;   // the last historyLength input samples per channel
  DataTailCirc outputOverlap_;  // synthesis output not yet complete, per channel
};

}  // namespace DSP
