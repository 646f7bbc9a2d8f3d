// Holds a stream's input back by a fixed number of frames, so that the
// analysers that see the input first (onsets, pitch) always look that far
// ahead of the stage that consumes it. It also keeps the first end position
// that the host gave, as an absolute input frame.
#pragma once

#include <cstdint>

#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class InputDelay {
 public:
  // delayFrames of history, room for one block of blockFrames.
  void Init(unsigned channels, unsigned delayFrames, unsigned blockFrames);

  // Appends a block. end is relative to the block's first frame (-1: none);
  // only the first end position the stream receives counts.
  void Push(float* const* in, unsigned frames, unsigned offset, std::int32_t end);

  // Frames that have been held for the whole delay and may leave now.
  unsigned Ready() const;
  float** ReadyFrames() { return delay.ChannelPointers(0); }
  // Drops the frames that left, keeping the delay's worth of the newest.
  void Release(unsigned frames) { delay.Advance(static_cast<int>(frames)); }

  // The end position relative to `released` frames that start at input frame
  // `first`, or -1 when it does not lie among them or right after them.
  std::int32_t EndWithin(std::uint64_t first, unsigned released) const;

  std::uint64_t FramesReceived() const { return framesReceived; }
  std::int64_t EndPosition() const { return endPosition; }
  unsigned Length() const { return delayFrames; }

 private:
  DSP::DataTail delay;
  unsigned delayFrames = 0;
  std::uint64_t framesReceived = 0;
  std::int64_t endPosition = -1;  // the first end position received, in input frames
};

}  // namespace vmOskel_v1_2
