#pragma once

#include <array>
#include <span>
#include <vector>

#include "dsp/analysis/oversampled_filterbank.h"
#include "foundation/buffers/data_tail.h"

namespace DSP {

// Bark critical-band edges in Hz; the last entry lies above every frequency.
inline constexpr std::array<float, 26> kTransienceBarkEdges = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 1000000};

struct TransienceConfig {
  int channels = 1;
  float sampleRate = 44100;
  int maxBlockLength = 0;
  int fftSize = 128;         // analysis transform length, a power of two
  float releaseSeconds = 0;  // time constant of the fall of every value
  int overlap = 4;           // frames per transform length
  bool perChannel = false;   // analyse every channel, or only the first
};

// How strongly the energy rises or falls in each of a set of Bark-scale bands,
// hop by hop: the three newest frames of a short-time spectrum against the three
// before them, skipping the one in between. A value rises at once and falls
// with a one-pole release. The values of a hop describe the change three hops
// before the newest frame, plus the filterbank's latency. Per channel the
// measure scores each bin's power ratio from 0 (steady) to 1 (eight times
// louder); otherwise it compares band magnitudes of the first channel.
// Set up with InitByTime (or Init), SetBandGrouping and SetOutputFFTSize; then
// Process and MapBandsToBins allocate nothing.
class Transience {
 public:
  Transience();
  virtual ~Transience();

  // Init with the FFT size that covers 0.7 x windowSeconds of samples.
  void InitByTime(int channels, float sampleRate, int maxBlockLength, float windowSeconds,
                  float releaseSeconds, int overlap, bool perChannel);
  // Sets everything up and clears the history, with the current band grouping.
  void Init(const TransienceConfig& config);
  // Merges g neighbouring Bark bands into one: (g + 24) / g bands, g from 1 to
  // 24. Clears the band values and history.
  void SetBandGrouping(int g);
  // Prepares MapBandsToBins for the n/2 + 1 bins of an n-point spectrum.
  // Clears the band values.
  void SetOutputFFTSize(int n);

  // Analyses floor(n / hop) hops of in[c] + inOffset; for hop h writes the
  // overall value to globalOut[h] and the band values to bandOut[h][0 ..
  // bandCount) (either may be null). Samples past the last whole hop are not
  // analysed: pass whole hops.
  void Process(const float* const* in, unsigned n, int inOffset, float* globalOut,
               float* const* bandOut);
  // For every row r < rows and output bin i, binRows[r][i] = the band values
  // bandRows[r] interpolated across the band centres to bin i's frequency
  // (cubic inside, linear in the outer intervals, constant beyond the outer
  // centres). Returns the output bin count, 0 before SetOutputFFTSize.
  int MapBandsToBins(const float* const* bandRows, float* const* binRows, unsigned rows) const;

  // Clears the history and the values; the geometry stays.
  void Reset();

  int GetBandCount() const { return bandCount_; }
  int GetHop() const { return hop_; }
  int GetFFTSize() const { return fftSize_; }
  int GetLatency() const { return filterbank_.GetWindowLength() - filterbank_.GetHop(); }
  std::span<const float> BandEdgesHz() const { return edgesHz_; }
  std::span<const float> BandCentersHz() const { return centersHz_; }

 private:
  // Up to four neighbouring bands feed one output bin.
  struct BinWeights {
    int firstBand = 0;
    int count = 0;
    std::array<float, 4> weights{};
  };

  static constexpr int kHistoryFrames = 7;

  static int PositiveMod7(int frame);
  void AnalyzeHop(const float* const* in, int offset);
  // The unsmoothed value of every band for the newest frame.
  void MeasureBands();
  void ProcessPerChannel();
  // Smooths the band measures into the band values; returns the overall value.
  float Smooth(float* bandOut);
  BinWeights WeightsAt(float frequency) const;

  int bandCount_ = 0;
  std::vector<float> edgesHz_;
  std::vector<float> centersHz_;
  std::vector<int> edgeBins_;
  float sampleRate_ = 0;
  int channels_ = 0;
  int grouping_ = 1;
  bool perChannel_ = false;
  OversampledFilterbank filterbank_;
  int fftSize_ = 0;
  int bins_ = 0;
  int hop_ = 0;
  float globalValue_ = 0;
  float release_ = 1;
  std::vector<float> bandValues_;   // smoothed value per band
  std::vector<float> bandMeasure_;  // this hop's unsmoothed value per band
  DataTailCirc bandHistory_;        // band mode: kHistoryFrames rows of band magnitudes
  DataTail spectra_;                // one CCS spectrum per analysed channel
  DataTailCirc binHistory_;         // per channel: row channel + slot * channels of bin powers
  std::vector<float> binScores_;    // per-channel mode: this hop's score of each bin
  int frame_ = 0;
  // The output bins, as runs of neighbours that take the same bands, with
  // each bin's weight of the k-th of those bands in weightRows_[k].
  struct BinRun {
    int begin = 0;
    int end = 0;
    int firstBand = 0;
    int count = 0;
  };
  int outBins_ = 0;
  std::vector<BinRun> binRuns_;
  std::array<std::vector<float>, 4> weightRows_;
};

}  // namespace DSP
