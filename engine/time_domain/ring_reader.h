// Reads the synthesised signal through the resampler into the host's output,
// with the pitch ratio as step. The step switches exactly where a scheduled
// pitch change begins in the synthesis; an immediate shift switches at once.
// Positions are synthesis frames from the start of the stream.
#pragma once

#include <cstdint>

#include "engine/stream/position_queue.h"
#include "engine/stream/resampler.h"

namespace vmOskel_v1_2 {

// A ring holding synthesis frames: frame s lies at (s - origin) mod length.
struct SynthesisSource {
  float* const* channels;
  unsigned channelCount;
  unsigned length;
  std::uint64_t origin;
};

class RingReader {
 public:
  struct Result {
    unsigned produced;
    bool complete;  // false: output was left waiting for lack of room
  };

  // Resamples what `available` allows, keeping the newest frames unread as the
  // filter's look-ahead, into out from outOffset, at most `capacity` frames.
  Result Read(const Resampler& resampler, const SynthesisSource& source, std::uint64_t available,
              float* const* out, unsigned outOffset, unsigned capacity);

  // An immediate pitch change: the new step applies from the next frame, and
  // switches still waiting are dropped.
  void SetStepNow(double pitchRatio);
  // A scheduled pitch change that the synthesis starts using at `position`.
  void SwitchAt(std::uint64_t position, double pitchRatio);
  // Makes room for the switch points of `count` more scheduled changes
  // beyond those already waiting here.
  void ReserveSwitches(unsigned count) { switches.Reserve(count); }
  // Skips output that can no longer be kept.
  void SkipTo(double position);

  double Position() const { return readPosition; }

 private:
  double readPosition = 0.0;
  double step = 1.0;
  PositionQueue<double> switches;
};

}  // namespace vmOskel_v1_2
