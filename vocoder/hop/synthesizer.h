// Rebuilds each channel's frame from its magnitudes and synthesis phases and
// overlap-adds it into the stream's output ring around the synthesis
// position, in two resolutions: the low part (a zero-phase low-pass of the
// frame) under the longer synthesis window, the rest under the shorter one.
// Output frame x lives at ring index x mod the ring's capacity; frames before
// the last hop's end are added to, later ones stored, and a gap that a long
// synthesis advance leaves is silence. Init allocates; the hop does not.
#pragma once

#include <cstdint>

#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_kernels.h"

namespace vmOskel_v1_2 {

class Synthesizer {
 public:
  // ring: the stream's output channels, each `capacity` frames.
  void Init(int channels, const HopGeometry& geometry, float* const* ring, int capacity);

  // The overlap gain of a hop whose synthesis advance is `advance` (before it
  // is raised to 1), after one of lastHs, in output frames.
  float OverlapGain(const HopGeometry& geometry, double lastHs, double advance) const;

  // Rebuilds one channel's frame from its magnitudes and synthesis phases;
  // OverlapAddAll then puts every channel's frame, centred on output frame
  // outPos, into the ring.
  void Transform(int channel, const float* magnitude, const float* synthPhase,
                 const HopGeometry& geometry);
  void OverlapAddAll(const HopGeometry& geometry, std::int64_t outPos, float gain);
  // Both for one channel alone.
  void Synthesize(int channel, const float* magnitude, const float* synthPhase,
                  const HopGeometry& geometry, std::int64_t outPos, float gain);
  // After every channel of the hop: the hop wrote up to outPos + half a frame.
  void EndHop(std::int64_t outPos, const HopGeometry& geometry) {
    synthesisEnd = outPos + geometry.HalfFrame();
  }
  std::int64_t SynthesisEnd() const { return synthesisEnd; }

 private:
  void SplitLowParts(const HopGeometry& geometry, int channel);
  void LiftStart(int channel, const HopGeometry& geometry, std::int64_t outPos);
  void OverlapAdd(int channel, const HopGeometry& geometry, std::int64_t outPos, float gain);
  // Frame samples [from, to) of `frame` (both parts and their windows from
  // the frame's first sample on) go to ring positions base + from on.
  void WriteToRing(const kernels::FrameRun& frame, float* out, std::int64_t base, int from, int to,
                   bool add) const;

  float* const* ring = nullptr;
  int capacity = 0;
  std::int64_t synthesisEnd = 0;
  float lowPassCoefficient = 0.0f;
  IPP::FFTHolder fft;
  IppVector<float> spectrum;  // fftSize + 2 values
  int clearedFrom = -1;       // the bins in use when the bins above were cleared
  // Per channel: the inverse transform, centred on sample 0; the frame's low
  // part and the rest, both centred at fftSize / 2.
  DSP::DataTail frames;
  DSP::DataTail lows;
  DSP::DataTail rests;
};

}  // namespace vmOskel_v1_2
