#include "engine/stream/input_delay.h"

namespace vmOskel_v1_2 {

void InputDelay::Init(unsigned channels, unsigned frames, unsigned blockFrames) {
  delayFrames = frames;
  delay.Resize(static_cast<int>(channels), 0, static_cast<int>(blockFrames),
               static_cast<int>(frames), true);
  delay.SetWritePos(0);  // The delay starts empty.
  framesReceived = 0;
  endPosition = -1;
}

void InputDelay::Push(float* const* in, unsigned frames, unsigned offset, std::int32_t end) {
  framesReceived += frames;
  delay.Append(in, static_cast<int>(frames), static_cast<int>(offset));
  if (end != -1 && endPosition == -1) {
    endPosition = static_cast<std::int64_t>(framesReceived - frames) + end;
  }
}

unsigned InputDelay::Ready() const {
  const int held = delay.GetWritePos();
  return held > static_cast<int>(delayFrames) ? static_cast<unsigned>(held) - delayFrames : 0;
}

std::int32_t InputDelay::EndWithin(std::uint64_t first, unsigned released) const {
  if (endPosition < 0) return -1;
  const std::uint64_t end = static_cast<std::uint64_t>(endPosition);
  if (end < first || end > first + released) return -1;
  return static_cast<std::int32_t>(end - first);
}

}  // namespace vmOskel_v1_2
