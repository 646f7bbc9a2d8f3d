// Holds a stream's input back by a fixed number of frames, so that the
// analysers that see the input first (onsets, pitch) always look that far
// ahead of the stage that consumes it. It also keeps the first end position
// that the host gave, as an absolute input frame.
//
// The frames live in a ring of delay + one block frames, followed by a copy
// of the ring's first block, so that the frames ready to leave (at most a
// block) are always contiguous and nothing is moved when they leave.
#pragma once

#include <cstdint>

#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class InputDelay {
 public:
  // delayFrames of history, room for one block of blockFrames.
  void Init(unsigned channels, unsigned delayFrames, unsigned blockFrames);

  // Appends a block of at most blockFrames frames. end is relative to the
  // block's first frame (-1: none); only the first end position the stream
  // receives counts.
  void Push(float* const* in, unsigned frames, unsigned offset, std::int32_t end);

  // Frames that have been held for the whole delay and may leave now.
  unsigned Ready() const { return held > delayFrames ? held - delayFrames : 0; }
  // The ready frames, oldest first, contiguous in every channel; the table is
  // valid until the next call.
  float** ReadyFrames();
  // Drops the `frames` oldest frames (at most those held); releasing the
  // ready frames keeps the delay's worth of the newest.
  void Release(unsigned frames);

  // The end position relative to `released` frames that start at input frame
  // `first`, or -1 when it does not lie among them or right after them.
  std::int32_t EndWithin(std::uint64_t first, unsigned released) const;

  std::uint64_t FramesReceived() const { return framesReceived; }
  std::int64_t EndPosition() const { return endPosition; }
  unsigned Length() const { return delayFrames; }

 private:
  // Copies `frames` frames into ring frames [at, at + frames), which stay
  // below the ring's length, and the part within the first block into its
  // copy after the ring.
  void Store(float* const* in, unsigned frames, unsigned offset, unsigned at);

  DSP::DataTail ring;  // ringFrames + blockFrames frames per channel
  unsigned blockFrames = 0;
  unsigned delayFrames = 0;
  unsigned ringFrames = 0;
  unsigned held = 0;     // frames held, the newest ending at writeAt
  unsigned writeAt = 0;  // ring frame where the next frame goes
  std::uint64_t framesReceived = 0;
  std::int64_t endPosition = -1;  // the first end position received, in input frames
};

}  // namespace vmOskel_v1_2
