// Per-frame onset strengths on a grid of input positions.
#pragma once

#include <cstdint>
#include <vector>

namespace vmOskel_v1_2 {

// An onset curve: one value per analysis frame, frame k centred on input
// sample k * hop + frameOffset. In a bare curve element i holds frame i; the
// OnsetDetector that owns a curve drops old frames, and there element i holds
// frame droppedFrames + i. values holds the final onset strength of each
// frame (0 where there is no onset), adaptedValues the adapted novelty before
// thresholding. Owners read both directly; hop is even and positive.
struct OnsetCurve {
  std::vector<float> values;
  std::vector<float> adaptedValues;
  int frameOffset = 0;
  int hop = 0;

  // The frame whose centre is nearest to an input position; a position
  // halfway between two centres belongs to the later frame. The division
  // truncates toward zero, as every caller of the curve expects.
  std::int64_t FrameOfPosition(std::int64_t position) const {
    return (position + hop / 2 - frameOffset) / hop;
  }
  std::int64_t PositionOfFrame(std::int64_t frame) const { return frame * hop + frameOffset; }

  // Copies length / hop + 1 frames from the frame nearest to position on (as
  // many as this curve holds) into destination, which takes this curve's grid.
  // Returns the number of frames copied. Allocates.
  std::uint64_t Extract(OnsetCurve& destination, std::int64_t position, std::uint64_t length) const;

  // Overwrites this curve from the frame nearest to position on with source's
  // frames, and cuts or extends it with zeros to end where source ends.
  // Frames that would fall before frame 0 are left out. Returns the source's
  // length. Allocates.
  std::uint64_t Insert(const OnsetCurve& source, std::int64_t position);
};

}  // namespace vmOskel_v1_2
