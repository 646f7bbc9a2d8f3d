// How impulsive a signal is in five frequency bands on a time scale of about
// 2 ms: per channel and band, the RMS over the mean of the last band sums of
// a reassigned short-time spectrum. A steady band gives about 1, a band whose
// energy comes in clicks more. Init sizes everything (allocates); Process
// then takes GetHop() new samples of every channel and allocates nothing.
#pragma once

#include <array>
#include <vector>

#include "dsp/analysis/reassignment_analyzer.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"

namespace vmOskel_v1_2 {

class MicroTransience {
 public:
  static constexpr unsigned kBandCount = 5;

  virtual ~MicroTransience() = default;

  // historySamples: the span of input the band statistics cover.
  void Init(int channels, float sampleRate, unsigned historySamples);
  // Consumes GetHop() samples of in[ch] and writes the five band values of
  // every channel to out[ch][0 .. 4]. Returns the band count.
  unsigned Process(const float* const* in, float* const* out);
  // Back to silence: empty analyser, band histories and smoothed values at 0.
  void Reset();

  unsigned GetHop() const { return hop; }
  unsigned GetFFTSize() const { return fftSize; }
  unsigned GetHistoryLength() const { return historyLength; }
  // Band b covers bins BandEdge(b) .. BandEdge(b + 1) - 1 of the transform.
  unsigned BandEdge(unsigned edge) const { return bandBins[edge]; }

 private:
  // Sums the fourth roots of every channel's reassigned power over each band,
  // into bandSums (row channel * 5 + band).
  void SumBands();
  // Takes every row's newest band sum into its history and updates the
  // smoothed RMS-over-mean of the history.
  void UpdateRatios();
  // At the end of a lap of the rings: their sums from every place to the end.
  void TakeSuffixSums();

  float sampleRate = 0.0f;
  int channelCount = 0;
  unsigned rowCount = 0;  // channelCount * kBandCount
  unsigned fftSize = 0;   // 2 ms or more, a power of two of at least 16
  unsigned hop = 0;       // fftSize / 16
  unsigned binCount = 0;
  unsigned historyLength = 0;      // band sums kept per band
  float rootHistoryLength = 0.0f;  // its square root, which turns the RMS into the sum's scale
  std::array<unsigned, kBandCount + 1> bandBins{};
  DSP::ReassignmentAnalyzer analyzer;
  DSP::DataTail reassigned;  // per channel the reassigned power of the hop
  // Rows channel * 5 + band, interleaved: entry i of row r at i * rowCount + r,
  // so that one hop's work on all rows runs over neighbouring values.
  // bandHistory holds a ring of each band's last historyLength sums; historyCursor is
  // where the next sums go, over the oldest. The history's sums are only ever
  // sums of what it holds, never running totals that take values off again,
  // so they cannot drift and an empty history sums to exactly 0: the entries
  // written in the current lap of the ring (below the cursor) are summed as
  // they arrive, and those left from the last lap (from the cursor on) are
  // taken from sums to the end of the ring formed when that lap ended.
  IppVector<float> bandHistory;
  unsigned historyCursor = 0;
  struct HistorySums {
    std::vector<double> suffix;  // historyLength + 1 per row: sums from each entry to the end
    std::vector<double> lap;     // per row: sum of this lap's entries
  };
  HistorySums sums;     // of the band sums
  HistorySums squares;  // of their squares
  // Fourth roots of the reassigned power of every channel's hop, per bin.
  DSP::DataTail roots;
  IppVector<float> bandSums;  // per row the newest band sum
  IppVector<float> smoothed;  // per row the smoothed ratio
};

}  // namespace vmOskel_v1_2
