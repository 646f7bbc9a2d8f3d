// The vocoder's input, kept as band signals in rings: each block is split by
// the crossover into four bands (modes from 10 up keep it whole, in one band)
// and appended to one ring per band. Input frame p of the stream lies at ring
// index p mod RingLength() once its bands are complete; the rings hold about
// a second. The frame reads below take a frame's centre as a stream position.
// Init allocates; Write and the reads allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/convolution/crossover.h"
#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class BandInput {
 public:
  static constexpr int kBandCount = 4;

  // maxBlock: the longest block Write receives. singleBand: no crossover.
  void Init(int channels, unsigned sampleRate, int maxBlock, bool singleBand);

  // Splits n frames (n <= maxBlock) and appends their bands to the rings.
  void Write(float** in, unsigned n);

  // Input frames whose bands are complete: starts at minus the crossover's
  // latency, since its first output frames only fill its delay.
  std::int64_t InputCount() const { return inputCount; }
  int CrossoverLatency() const { return latency; }
  int RingLength() const { return ringLength; }
  int ActiveBands() const { return activeBands; }
  int Channels() const { return channels; }
  DSP::Crossover& BandSplitter() { return crossover; }

  // The sum of the bands of the frame of `frameLength` frames centred on
  // `centre`, in time order, into out[0 .. frameLength), multiplied by
  // window[0 .. frameLength) when one is given: out = window x (((band 0 +
  // band 1) + band 2) + band 3).
  void SumBandFrame(int channel, std::int64_t centre, int frameLength, float* out,
                    const float* window = nullptr) const;
  // Adds one band's frame, multiplied by window and gain, zero-phase into a
  // transform buffer of fftSize samples: the frame's second half at the start,
  // its first half at the end.
  void AddBandGrain(int channel, int band, std::int64_t centre, int frameLength,
                    const float* window, float gain, int fftSize, float* buffer) const;
  // Writes the frame's every band, each multiplied by its own window
  // (windows[band]), summed zero-phase into a transform buffer of fftSize
  // samples, the gap between the halves cleared: the same numbers as
  // clearing the buffer and adding each band's grain with a gain of 1.
  void WindowBandGrains(int channel, std::int64_t centre, int frameLength,
                        const float* const* windows, int fftSize, float* buffer) const;
  // Writes band 0's frame, multiplied by window, zero-phase into a cleared
  // transform buffer.
  void WindowSingleBandFrame(int channel, std::int64_t centre, int frameLength, const float* window,
                             int fftSize, float* buffer) const;
  // out[c][0 .. count) = the sum of the bands from stream position `first` on.
  void SumChannels(std::int64_t first, int count, float* const* out) const;

 private:
  int RingIndex(std::int64_t position) const;
  // Every active band's ring of `channel`, read from ring index `start`:
  // count samples in at most two pieces either side of the rings' end. The
  // products with the windows from `windows` on, fused as AddBandGrain fuses
  // them (fused) or rounded on their own.
  void SumRings(int channel, int start, int count, const float* window, float* out) const;
  void SumRingProducts(int channel, int start, int count, const float* const* windows,
                       int windowOffset, bool fused, float* out) const;
  // out[i] += (ring[(start + i) mod ringLength] * window[i]) * gain, i < count,
  // each product rounded before it is scaled in double.
  void AddScaledRing(const float* ring, int start, const float* window, float gain, int count,
                     float* out) const;

  int channels = 0;
  int ringLength = 0;
  int latency = 0;
  int activeBands = 1;  // rings that carry signal
  std::int64_t inputCount = 0;
  DSP::Crossover crossover;
  std::vector<DSP::DataTail> rings;  // one per active band
  DSP::DataTail bandSplit;           // one block, band b of channel c at offset b * n
};

}  // namespace vmOskel_v1_2
