// Reads the vocoder's final output out of the stream's output ring through
// the mode's resampler into the host's buffers, with the pitch ratio as step:
// the vocoder stretched by time ratio x pitch ratio, so resampling restores
// the duration and moves the pitch. The step switches exactly at the output
// frames where the vocoder recorded a scheduled pitch change; the newest
// frames stay unread as the filter's look-ahead. Nothing here allocates.
#pragma once

#include <cstdint>

#include "engine/stream/position_queue.h"
#include "engine/stream/resampler.h"
#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class OutputReader {
 public:
  struct Result {
    unsigned produced = 0;
    bool complete = true;  // false: output was left waiting for lack of room
    bool reachedEnd = false;
  };

  void Init(double pitchRatio);

  // Delivers the frames that `framesFinished` vocoder frames allow, at most
  // up to output frame endFrame, into out[c] + outOffset, at most capacity.
  Result Read(const Resampler& resampler, DSP::DataTail& ring, std::int64_t framesFinished,
              PositionQueue<double>& pitchChanges, std::int64_t endFrame, float* const* out,
              unsigned outOffset, unsigned capacity);

  // An immediate pitch change: the new step applies from the next frame.
  void SetStep(double pitchRatio) { step = pitchRatio; }
  // When the vocoder has written so far past the read position that the ring
  // no longer holds what the resampler reads, the oldest frames are lost:
  // the read position moves on to what the ring holds.
  void SkipOverwritten(std::int64_t synthesisEnd, int ringCapacity, int margin,
                       PositionQueue<double>& pitchChanges);

  std::int64_t FramesWritten() const { return framesWritten; }
  double ReadPosition() const { return readPosition; }
  double Step() const { return step; }

 private:
  double readPosition = 0.0;       // in vocoder output frames, never wrapped
  std::int64_t framesWritten = 0;  // output frames delivered (or lost)
  double step = 1.0;
};

}  // namespace vmOskel_v1_2
