// Reads multichannel audio from a ring at a fractional position that advances
// by a fixed step per output frame, interpolating with a windowed-sinc
// polyphase filter. Steps above 1 use filter sets with a lower cut-off so that
// nothing aliases. Built once per mode object and only read afterwards, so one
// resampler serves every stream of its mode on any thread.
#pragma once

#include <vector>

#include "foundation/kit/ipp_vector.h"

namespace vmOskel_v1_2 {

class Resampler {
 public:
  // phases: the sub-frame resolution of the read position.
  explicit Resampler(int phases);
  virtual ~Resampler() = default;

  // Builds the prototype filter with zeroCrossings zero crossings per side and
  // the six filter sets.
  void Init(float zeroCrossings);

  // Writes count frames of each channel to out[c] + outOffset. The first is
  // read at position (ring frames, in [0, ringLength)); each next one step
  // further. speed picks the filter set (callers pass the step). With
  // allowCopy and a step of exactly 1 the frames are copied unfiltered from
  // the nearest frame. The ring must hold maxLookahead frames after, and the
  // start offset before, every position read.
  void Process(float* const* ring, int channels, unsigned ringLength, double position,
               float* const* out, int outOffset, unsigned count, double step, float speed,
               bool allowCopy) const;

  // The filter set that a speed selects.
  int SetIndexForSpeed(float speed) const;

  int MaxLookahead() const { return maxLookahead; }
  int PrototypeLength() const { return prototypeLength; }
  const std::vector<float>& Prototype() const { return prototype; }

 private:
  // One filter set: a + 1 phases of taps for a cut-off of a / phases of the
  // Nyquist frequency. The taps of every phase start at a multiple of
  // tapStride in `taps` and are padded with zeros to tapStride.
  struct FilterSet {
    int phaseCount = 0;
    int tapStride = 0;
    std::vector<int> startOffsets;  // frames before the read position of a phase's first tap
    std::vector<int> tapCounts;
    IppVector<float> taps;
  };

  void BuildFilterSet(int set, float speed);
  void UpdateMaxLookahead();
  void CopyFrames(float* const* ring, int channels, unsigned ringLength, double position,
                  float* const* out, int outOffset, unsigned count) const;

  static constexpr int kSetCount = 6;

  int phases;
  int prototypeLength = 0;
  std::vector<float> prototype;
  std::vector<FilterSet> filterSets;
  int maxLookahead = 0;
};

}  // namespace vmOskel_v1_2
