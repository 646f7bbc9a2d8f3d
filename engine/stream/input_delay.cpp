/*
 * Push writes the newest frames at writeAt, ReadyFrames finds the oldest by counting held back
 * from there, and Release drops frames just by lowering held. Ready frames must be released
 * between pushes, or the ring has no room for the next full block.
 */
#include "engine/stream/input_delay.h"

#include <algorithm>
#include <cassert>

#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {

void InputDelay::Init(unsigned channels, unsigned frames, unsigned block) {
  delayFrames = frames;
  blockFrames = block;
  ringFrames = frames + block;
  ring.Resize(static_cast<int>(channels), 0, static_cast<int>(ringFrames + block), 0, true);
  held = 0;  // The delay starts empty.
  writeAt = 0;
  framesReceived = 0;
  endPosition = -1;
}

void InputDelay::Store(float* const* in, unsigned frames, unsigned offset, unsigned at) {
  for (int ch = 0; ch < ring.GetChannelCount(); ++ch) {
    const float* src = in[ch] + offset;
    float* dst = ring.Channel(ch) + at;
    IPP::Copy_Float(static_cast<int>(frames), src, dst);
    if (at < blockFrames) {
      const unsigned copied = std::min(frames, blockFrames - at);
      IPP::Copy_Float(static_cast<int>(copied), src, dst + ringFrames);
    }
  }
}

void InputDelay::Push(float* const* in, unsigned frames, unsigned offset, std::int32_t end) {
  assert(held + frames <= ringFrames);
  framesReceived += frames;
  const unsigned first = std::min(frames, ringFrames - writeAt);
  if (first > 0) Store(in, first, offset, writeAt);
  if (frames > first) Store(in, frames - first, offset + first, 0);
  writeAt = (writeAt + frames) % ringFrames;
  held += frames;
  // framesReceived already includes this block, so frames is taken off again to reach the block's
  // first frame.
  if (end != -1 && endPosition == -1) {
    endPosition = static_cast<std::int64_t>(framesReceived - frames) + end;
  }
}

float** InputDelay::ReadyFrames() {
  assert(Ready() <= blockFrames);
  // Adding ringFrames first keeps the unsigned difference from going below zero. With a delay of
  // 1000 and a block of 256, writeAt 1200 and held 1256 give 1200, and the 256 ready frames run on
  // to 1455 through the copy.
  const unsigned oldest = (writeAt + ringFrames - held) % ringFrames;
  return ring.ChannelPointers(static_cast<int>(oldest));
}

void InputDelay::Release(unsigned frames) {
  assert(frames <= held);
  held -= std::min(frames, held);
}

std::int32_t InputDelay::EndWithin(std::uint64_t first, unsigned released) const {
  if (endPosition < 0) return -1;
  const std::uint64_t end = static_cast<std::uint64_t>(endPosition);
  // Both borders count: an end at 768 gives 256 for the 256 frames from 512, and 0 for those from
  // 768.
  if (end < first || end > first + released) return -1;
  return static_cast<std::int32_t>(end - first);
}

}  // namespace vmOskel_v1_2
