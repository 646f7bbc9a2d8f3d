#pragma once

#include <vector>

#include "engine/analysis/pitch/pitch.h"

namespace vmOskel_v1_2::test {

// Everything one analysis reports.
struct Analysis {
  float lag = 0.0f;
  unsigned period = 0;
  unsigned shape = 0;
  float rms = 0.0f;
  std::vector<PitchCandidate> candidates;
};

// Analyses the frame centred on `centre` of per-channel arrays of `length`
// samples, with `records` candidate records (none for 0).
inline Analysis AnalyzeChannels(Pitch& pitch, const std::vector<const float*>& channels,
                                unsigned length, int centre, std::size_t records = 6,
                                bool wrap = false, unsigned shapeCount = 4) {
  Analysis result;
  result.candidates.resize(records);
  result.lag = pitch.Analyze(channels.data(), static_cast<unsigned>(channels.size()), length,
                             &result.period, &result.shape, shapeCount, &result.rms, centre, 1,
                             wrap, {}, {}, records > 0 ? &result.candidates : nullptr);
  return result;
}

// Analyses the middle of a mono signal.
inline Analysis AnalyzeMiddle(Pitch& pitch, const std::vector<float>& signal,
                              std::size_t records = 6, unsigned shapeCount = 4) {
  return AnalyzeChannels(pitch, {signal.data()}, static_cast<unsigned>(signal.size()),
                         static_cast<int>(signal.size() / 2), records, false, shapeCount);
}

}  // namespace vmOskel_v1_2::test
