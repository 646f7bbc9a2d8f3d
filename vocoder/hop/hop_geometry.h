// The sizes of the vocoder's frames and hops, and its windows. The frame and
// transform sizes and the analysis windows follow from the sample rate and
// the quality alone; the hops, the bins in use, the longest transient stage
// and the synthesis windows also follow from the ratio (time ratio x pitch
// ratio) and are derived again at every change of it (the synthesis windows
// only when their lengths change). Init allocates; Configure works in the
// storage Init sized.
#pragma once

#include <array>
#include <span>

#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"

namespace vmOskel_v1_2 {

class HopGeometry {
 public:
  // Four band signals in modes below 10 (one above, kept in band 0).
  static constexpr int kBandCount = 4;
  static constexpr int kMicroBandCount = 5;
  // Modes from this one up analyse one band with a shorter frame.
  static constexpr int kSingleBandMode = 10;
  static constexpr int kHighestMode = 12;

  // mode: the stream's quality, 0 to kHighestMode. Also configures for ratio.
  void Init(int mode, unsigned sampleRate, double ratio);
  // Hops, bins in use, transient limit and synthesis windows for a new ratio.
  void Configure(double ratio);

  int Mode() const { return mode; }
  bool SingleBand() const { return mode >= kSingleBandMode; }
  unsigned SampleRate() const { return sampleRate; }
  int FrameLength() const { return frameLength; }
  int HalfFrame() const { return frameLength / 2; }
  int FFTSize() const { return fftSize; }
  int Bins() const { return fftSize / 2 + 1; }

  double Ratio() const { return ratio; }
  int BinsUsed() const { return binsUsed; }
  int Ha() const { return ha; }                      // the default analysis hop, input frames
  int Hs() const { return hs; }                      // the default synthesis hop, output frames
  double ExactHs() const { return exactHs; }         // ha x ratio, unrounded
  int OverlapCount() const { return overlapCount; }  // frames overlapping one frame, about
  int MaxTransientFrames() const { return maxTransientFrames; }

  // Band b's analysis window, FrameLength() long and centred in the frame.
  const float* AnalysisWindow(int band) const { return analysisWindows.Channel(band); }
  int AnalysisWindowLength(int band) const { return analysisLengths[band]; }
  // Row 0 shapes the low part of the output, row 1 the rest.
  const float* SynthesisWindow(int row) const { return synthesisWindows.Channel(row); }
  int SynthesisWindowLength(int row) const { return synthesisLengths[row]; }
  // The transform bins of 0, 250, 1000, 4000 and 10000 Hz and of half the rate.
  std::span<const int, kMicroBandCount + 1> MicroBandBins() const { return microBandBins; }

 private:
  void ConfigureHops(double newRatio);
  void BuildAnalysisWindows();
  void ReshapeLowBandWindow(float lowFactor);
  void BuildSynthesisWindows();

  int mode = 0;
  unsigned sampleRate = 0;
  int frameLength = 0;
  int fftSize = 0;
  double ratio = 1.0;
  int binsUsed = 0;
  int ha = 1;
  int hs = 1;
  double exactHs = 1.0;
  int overlapCount = 1;
  int maxTransientFrames = 1;
  DSP::DataTail analysisWindows;   // one row per band
  DSP::DataTail synthesisWindows;  // rows 0 and 1
  std::array<int, kBandCount> analysisLengths{};
  std::array<int, 2> synthesisLengths{};
  std::array<int, kMicroBandCount + 1> microBandBins{};
  IppVector<float> scratch;  // one frame
};

}  // namespace vmOskel_v1_2
