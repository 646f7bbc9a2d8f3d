// The crossfade windows of the time-domain splicer and the segment copy that
// uses them. 32 lengths grow geometrically from a fraction of the crossfade
// length to the whole of it; each length comes as a plain Hann window and in
// four flatter shapes (Hann raised to powers below 1), whose halves sum to more
// than 1 so that a crossfade between unrelated periods keeps its loudness.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/stream/numeric.h"
#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class SpliceWindows {
 public:
  static constexpr unsigned kLengthCount = 32;
  static constexpr unsigned kShapeCount = 4;
  static constexpr unsigned kPlainShape = 4;  // the Hann window itself

  // crossfadeLength: the longest window; fineSplicing starts the lengths at
  // 1/100 of it rather than 1/10.
  void Init(unsigned crossfadeLength, bool fineSplicing);

  unsigned Length(unsigned index) const { return lengths[index]; }
  // The index of the longest window not longer than `target` (the shortest one
  // when even that is longer).
  unsigned IndexFor(unsigned target) const;
  const float* Window(unsigned shape, unsigned index) const;

 private:
  unsigned lengths[kLengthCount] = {};
  std::vector<std::vector<float>> shaped;  // shape * kLengthCount + index
  std::vector<std::vector<float>> plain;
};

// Where one segment goes: the source ring is the input history, the
// destination the synthesis ring. Indices wrap at either ring's end, also
// below 0.
struct SpliceTarget {
  float* const* source;
  RingRange sourceRange;
  std::int64_t sourcePosition;
  DSP::DataTail* ring;
  std::int64_t destination;
  unsigned channels;
};

struct SpliceShape {
  unsigned shape;          // 0 to 3, or SpliceWindows::kPlainShape
  unsigned length;         // segment length in frames
  unsigned segmentLength;  // the stream's segment length F
  bool onset;              // onset splices fade in at the start and keep the onset whole
};

// Copies one segment into the ring: it fades in over the content already
// there and then overwrites the ring up to the next splice point.
void SpliceSegment(const SpliceWindows& windows, const SpliceTarget& target,
                   const SpliceShape& shape, bool firstSegment);

}  // namespace vmOskel_v1_2
