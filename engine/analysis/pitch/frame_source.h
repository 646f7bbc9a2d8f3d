#pragma once

#include <cstdint>
#include <span>

namespace vmOskel_v1_2 {

// Where the pitch detector reads its frames: per-channel arrays of `length`
// samples, either a ring (indices past either end continue at the other end)
// or a plain history (indices before the start read the first sample, those
// past the end the last). Only the first two channels are read; their sum is
// the analysed signal.
struct FrameSource {
  const float* const* channels = nullptr;
  unsigned channelCount = 0;
  unsigned length = 0;
  bool wrap = false;
};

// Fills frame with the mixed signal of `source` over frame.size() samples
// centred on sample `centre` (the frame starts frame.size() / 2 before it).
// A source without channels or samples reads as silence.
void GatherFrame(const FrameSource& source, std::int64_t centre, std::span<float> frame);

// Keeps a frame within the level that the analysis can square, transform and
// sum in single precision without overflow: samples that are not finite
// become 0, and a frame whose peak is above 2^40 is scaled down by a power of
// two (exactly), to be analysed as the same sound at that level. Returns the
// factor applied: 1 for every frame of audio at any sane level.
float LimitFrameLevel(std::span<float> frame);

}  // namespace vmOskel_v1_2
