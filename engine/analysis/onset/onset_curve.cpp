/*
 * Copies a run of frames out of an onset curve or writes one into it, both values and adapted
 * values, after turning the input position into a frame index on this curve's own grid.
 */
#include "engine/analysis/onset/onset_curve.h"

#include <algorithm>
#include <cassert>

namespace vmOskel_v1_2 {

std::uint64_t OnsetCurve::Extract(OnsetCurve& destination, std::int64_t position,
                                  std::uint64_t length) const {
  assert(hop > 0);
  const std::int64_t first = FrameOfPosition(position);
  const auto stored = static_cast<std::int64_t>(values.size());
  // A start outside the curve leaves nothing to copy: destination still takes the grid but ends up
  // empty.
  const std::uint64_t available =
      first >= 0 && first < stored ? static_cast<std::uint64_t>(stored - first) : 0;
  const std::uint64_t count = std::min(length / static_cast<std::uint64_t>(hop) + 1, available);

  destination.frameOffset = frameOffset;
  destination.hop = hop;
  destination.values.assign(count, 0.0f);
  destination.adaptedValues.assign(count, 0.0f);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(first) + i;
    destination.values[i] = values[index];
    if (index < adaptedValues.size()) destination.adaptedValues[i] = adaptedValues[index];
  }
  return count;
}

std::uint64_t OnsetCurve::Insert(const OnsetCurve& source, std::int64_t position) {
  assert(hop > 0);
  const std::int64_t first = FrameOfPosition(position);
  const auto sourceLength = static_cast<std::int64_t>(source.values.size());
  // With first = -2 and five source frames the length is 3, and the loop starts at i = 2, which
  // lands on frame 0. A source that lies wholly before frame 0 empties the curve.
  const auto length = static_cast<std::size_t>(std::max<std::int64_t>(first + sourceLength, 0));
  values.resize(length, 0.0f);
  adaptedValues.resize(length, 0.0f);
  for (std::int64_t i = std::max<std::int64_t>(-first, 0); i < sourceLength; ++i) {
    const auto index = static_cast<std::size_t>(first + i);
    const auto from = static_cast<std::size_t>(i);
    values[index] = source.values[from];
    // The 0 has to be written here, since an element kept by the resize may still hold an earlier
    // adapted value.
    adaptedValues[index] = from < source.adaptedValues.size() ? source.adaptedValues[from] : 0.0f;
  }
  return static_cast<std::uint64_t>(sourceLength);
}

}  // namespace vmOskel_v1_2
