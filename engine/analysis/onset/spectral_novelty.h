// The onset detector's spectral analysis: input frames to per-frame novelty.
#pragma once

#include <array>
#include <cstdint>

#include "engine/analysis/onset/onset_frames.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"

namespace vmOskel_v1_2 {

// The ring row (0 .. 8) that holds frame k's spectra: k modulo 9, never negative.
int RingRowIndex(std::int64_t frame);

// Cuts the input into frames of frameLength samples, one hop (a quarter
// frame) apart, and measures how suddenly the spectrum grows around each
// frame: the compressed power spectrum and Bark-band powers of the four frames
// after it against those of the four before it, plus the same on short frames
// of a quarter of the length. Frame k takes the hop of input that ends at
// sample (k + 1) * hop of its run and is centred on sample (k - 1) * hop.
// Novelty therefore trails the analysis by four frames.
//
// The analysis signal is channel 0, or the sum of channels 0 and 1; other
// channels are not read, and a detector without channels hears silence.
class SpectralNovelty {
 public:
  // Frames between a frame and the newest frame its novelty needs.
  static constexpr int kNoveltyLag = 4;
  // Frames whose spectra the rings keep: a frame and four on either side.
  static constexpr int kRingRows = 2 * kNoveltyLag + 1;
  // Bands of the band-power novelty.
  static constexpr int kBandCount = 24;
  // The largest block that fits the input room, beside the part of a hop
  // still waiting, without the room growing.
  static constexpr int kLargestBlock = 16384;
  // Frames measured together before they enter the rings: their smoothing
  // across frequency, a recurrence along the bins, runs side by side.
  static constexpr int kBatchFrames = 8;

  // Sets the frame length for sampleRate (Hz, positive) and starts at frame 0.
  void Init(int channels, float sampleRate);
  // Starts the frames over at firstFrame, as if the input so far had been
  // silence and leadingSilence (less than a hop) more silent samples had
  // already arrived. Nothing earlier is read again.
  void Restart(std::int64_t firstFrame, int leadingSilence);

  // Takes n frames of input, channel c at in[c] + offset. A sample that is not
  // finite or lies beyond +-2^32 counts as 0; the caller's buffer is only read.
  // Allocates only for more than a room of samples waiting at once.
  void Append(const float* const* in, unsigned n, unsigned offset);
  // Analyses every complete frame waiting. frames holds frames from firstStored
  // on and gains one element per frame analysed; the novelty of frame k is
  // written when frame k + kNoveltyLag has been analysed.
  void AnalyzePending(OnsetFrames& frames, std::int64_t firstStored);

  int FrameLength() const { return frameLength_; }
  int Hop() const { return hop_; }
  // The next frame to analyse.
  std::int64_t AnalysisFrame() const { return analysisFrame_; }
  // Frames below this have novelty.
  std::int64_t NoveltyFrame() const { return analysisFrame_ - kNoveltyLag; }

 private:
  void BuildBandEdges();
  void BuildBinSmoothing();
  void AnalyzeBatch(const float* samples, int count, OnsetFrames& frames, std::size_t index);
  void FinishFrame(int slot, OnsetFrames& frames, std::size_t index);
  float MeasureLongFrame(const float* samples, float* power);
  void MeasureShortFrame(const float* samples, float* power);
  void ComputeNovelty(std::int64_t frame, OnsetFrames& frames, std::size_t index) const;
  float* BinRow(std::int64_t frame) { return &binRows_[RowStart(frame, binCount_)]; }
  float* SmallBinRow(std::int64_t frame) { return &smallBinRows_[RowStart(frame, smallBinCount_)]; }
  float* BandRow(std::int64_t frame) { return &bandRows_[RowStart(frame, kBandCount)]; }
  const float* BinRow(std::int64_t frame) const { return &binRows_[RowStart(frame, binCount_)]; }
  const float* SmallBinRow(std::int64_t frame) const {
    return &smallBinRows_[RowStart(frame, smallBinCount_)];
  }
  const float* BandRow(std::int64_t frame) const { return &bandRows_[RowStart(frame, kBandCount)]; }
  static std::size_t BatchStart(int slot, int rowLength) {
    return static_cast<std::size_t>(slot) * static_cast<std::size_t>(rowLength);
  }
  static std::size_t RowStart(std::int64_t frame, int rowLength) {
    return static_cast<std::size_t>(RingRowIndex(frame)) * static_cast<std::size_t>(rowLength);
  }

  int channelsRead_ = 0;  // 0, 1 or 2
  float sampleRate_ = 0.0f;
  int frameLength_ = 0;
  int hop_ = 0;
  int smallFrameLength_ = 0;
  int binCount_ = 0;
  int smallBinCount_ = 0;

  IPP::FFTHolder fft_;
  IPP::FFTHolder smallFft_;
  IppVector<float> window_;
  IppVector<float> smallWindow_;
  IppVector<float> frameBuffer_;
  IppVector<float> spectrum_;       // CCS layout
  IppVector<float> smallSpectrum_;  // CCS layout
  // Nine-row rings of the eighth roots of the last nine frames' bin powers,
  // short-frame bin powers and band powers.
  IppVector<float> binRows_;
  IppVector<float> smallBinRows_;
  IppVector<float> bandRows_;
  // The powers of a batch of frames, kBatchFrames rows of each length, before
  // they are smoothed (the bins only) and compressed into the rings.
  IppVector<float> batchBins_;
  IppVector<float> batchSmallBins_;
  IppVector<float> batchBands_;
  std::array<int, kBandCount + 1> bandEdges_{};
  IppVector<float> binSmoothing_;  // per-bin weight of the across-frequency smoothing

  // The mixed analysis signal: frameLength - hop samples of history, then
  // every sample not yet analysed.
  DSP::DataTail1D input_;
  std::int64_t firstFrame_ = 0;
  std::int64_t analysisFrame_ = 0;
};

}  // namespace vmOskel_v1_2
