#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "foundation/buffers/data_tail_t.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_impl.h"

namespace DSP {

// Sizes of a reassignment analyser, in samples and hops.
struct ReassignmentConfig {
  int channels = 0;
  int windowLength = 0;  // n: input samples in one analysis window
  int fftSize = 0;       // N: a power of two, at least n and at least 2
  int hop = 0;           // new samples per Analyze, 1 to 4n
  int frames = 0;        // F: hops between a frame and its output, at least 1
};

// One hop of input and where its output goes. in[c] + inOffset holds `hop` new
// samples of channel c; out[c] + outOffset has room for N/2 + 1 powers.
template <class Sample>
struct ReassignmentBlockOf {
  const Sample* const* in = nullptr;
  float* const* out = nullptr;
  int inOffset = 0;
  int outOffset = 0;
};
using ReassignmentBlock = ReassignmentBlockOf<float>;
using ReassignmentBlockDouble = ReassignmentBlockOf<double>;

// Reassigned short-time power spectrum of a multichannel stream, one hop at a
// time. Each bin's power moves to the frequency and time where the signal's
// energy sits (estimated from spectra with a time-weighted or differentiated
// window) and is accumulated in a circular grid of 2F + 1 frames; each hop
// outputs the frame analysed F hops earlier, whose window centre lies
// n/2 + F * hop samples before the newest input sample. Unreliable estimates
// keep their power in place. Init sizes everything; Analyze allocates nothing.
class ReassignmentAnalyzer {
 public:
  ReassignmentAnalyzer();
  ~ReassignmentAnalyzer();
  ReassignmentAnalyzer(ReassignmentAnalyzer&&) noexcept;
  ReassignmentAnalyzer& operator=(ReassignmentAnalyzer&&) noexcept;
  ReassignmentAnalyzer(const ReassignmentAnalyzer&) = delete;
  ReassignmentAnalyzer& operator=(const ReassignmentAnalyzer&) = delete;

  // Also builds the double-precision path for AnalyzeDouble at the next Init.
  void SetUseDouble(bool useDouble) { useDouble_ = useDouble; }

  // Sizes and clears everything; at the sizes of the last Init it allocates
  // nothing. Keeps a window installed by SetWindow for this window length;
  // otherwise the window is the Gaussian of the last width.
  void Init(const ReassignmentConfig& config);
  // A Gaussian window exp(-(t / (n * width))^2), t in samples from the window's
  // centre; 0.16 until set. Takes effect at once once Init has run.
  void SetGaussianWindow(float width);
  // A window of the caller's; it takes effect now when n is the window length
  // of the last Init, and is replaced by the Gaussian at an Init of another length.
  void SetWindow(const float* data, unsigned n);
  // Empties the input rings and the grid.
  void Reset();

  // One hop: writes one output spectrum per channel.
  void Analyze(const ReassignmentBlock& block);
  // The same on double-precision input; needs SetUseDouble(true) before Init,
  // and returns without output otherwise. It keeps every power as computed:
  // no floor on tiny powers and none on the output.
  void AnalyzeDouble(const ReassignmentBlockDouble& block);

  // r modulo the grid's row count, as a non-negative row.
  int WrapRow(int r) const;

  int GetBinCount() const { return static_cast<int>(binCount_); }
  int GetGridRows() const { return static_cast<int>(gridRows_); }

 private:
  template <class Sample>
  using Fft =
      std::conditional_t<std::is_same_v<Sample, float>, IPP::FFTImpl<IPP::FFTState_Float, float>,
                         IPP::FFTImpl<IPP::FFTState_Double, double>>;

  // Everything one sample precision needs: its windows, transform and buffers.
  template <class Sample>
  struct Path {
    IppVector<Sample> window, derivWindow, timeWindow;
    std::shared_ptr<Fft<Sample>> fft;
    DataTailT<Sample> input;          // ring of 4n samples per channel
    DataTailT<Sample> frame;          // N samples; those from n on stay 0
    DataTailT<Sample> spectrum;       // X: plain window
    DataTailT<Sample> derivSpectrum;  // Xd: estimates frequency (and, Gaussian, time)
    DataTailT<Sample> timeSpectrum;   // Xt: estimates time for other windows
  };

  // Scratch of one channel's hop: where each bin's power goes.
  struct MoveScratch {
    IppVector<float> earlyLower, earlyUpper, lateLower, lateUpper;
    IppVector<std::int32_t> earlyIndex, lateIndex;
  };

  // How the two precisions treat tiny values.
  struct Floors {
    float power;         // bin powers below it count as 0
    float move;          // bin powers below it are not moved
    float mirrorOffset;  // keeps a frequency folded at bin 0 off bin 0
    float output;        // output powers below it leave as 0
  };

  void PrepareWindows();
  template <class Sample>
  void SizePath(Path<Sample>& path, int order);
  template <class Sample>
  void RunHop(Path<Sample>& path, const ReassignmentBlockOf<Sample>& block, const Floors& floors);
  template <class Sample>
  void WindowNewestFrame(Path<Sample>& path, int channel, const IppVector<Sample>& window);
  void Accumulate(float* grid) const;

  bool useDouble_ = false;
  bool gaussian_ = true;
  int channelCount_ = 0;
  unsigned windowLength_ = 0;
  unsigned fftSize_ = 0;
  unsigned binCount_ = 0;
  unsigned paddedBins_ = 0;
  unsigned hop_ = 0;
  unsigned frames_ = 0;
  unsigned gridRows_ = 0;
  int currentRow_ = 0;
  float width_ = 0.16f;
  double timeSpread_ = 0;  // sigma: the window's spread in time, in samples

  Path<float> single_;
  Path<double> double_;    // its windows are the ones computed; the rest only with useDouble
  DataTailT<float> grid_;  // per channel gridRows rows of binCount powers, then idle cells
  MoveScratch moves_;
};

}  // namespace DSP
