// A stream's map from input frames to output frames: piecewise linear, with a
// bend wherever the time ratio changed. Both anchors move together at each
// change, so the map stays continuous.
#pragma once

#include <algorithm>

namespace vmOskel_v1_2 {

struct TimeMap {
  double OutputPositionOf(double input) const {
    return (input - segmentInput) * timeRatio + segmentOutput;
  }

  // The input position that maps to an output position.
  double InputPositionOf(double output) const {
    return (output - segmentOutput) / timeRatio + segmentInput;
  }

  // Starts a new segment at an input position; the output anchor never goes
  // below the start of the output.
  void CloseSegmentAt(double input) {
    segmentOutput = std::max(0.0, OutputPositionOf(input));
    segmentInput = input;
  }

  // Starts a new segment at an output position; the input anchor never goes
  // below the start of the input.
  void CloseSegmentAtOutput(double output) {
    segmentInput = std::max(0.0, InputPositionOf(output));
    segmentOutput = output;
  }

  // Starts a new segment at a scheduled position, which may lie in the past.
  void BendAt(double input) {
    segmentOutput += (input - segmentInput) * timeRatio;
    segmentInput = input;
  }

  double timeRatio = 1.0;      // output duration over input duration
  double segmentInput = 0.0;   // input frame where the current segment starts
  double segmentOutput = 0.0;  // output frame it maps to
};

}  // namespace vmOskel_v1_2
