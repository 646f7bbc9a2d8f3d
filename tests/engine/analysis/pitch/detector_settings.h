#pragma once

#include <cmath>

#include "engine/analysis/pitch/pitch.h"

namespace vmOskel_v1_2::test {

// How the two owners set up a detector.
struct DetectorSetting {
  float sampleRate;
  unsigned minLag;
  unsigned maxLag;
  unsigned hop;
  bool refine;
};

// The tracker's detector: 45 Hz to 1000 Hz, with refinement.
inline DetectorSetting TrackerSetting(float sampleRate) {
  const auto maxLag = static_cast<unsigned>(std::nearbyint(sampleRate / 45.0f));
  const auto minLag = static_cast<unsigned>(std::nearbyint(sampleRate / 1000.0f));
  return {sampleRate, minLag, maxLag, maxLag / 4, true};
}

// The splicer's detector for segments of the given length: lags of a quarter
// (a fortieth for fine splicing) to a half of a segment.
inline DetectorSetting SplicerSetting(float sampleRate, double segmentMs, bool fine) {
  const auto segment = static_cast<unsigned>(std::lround(segmentMs * sampleRate / 1000.0));
  return {sampleRate, fine ? segment / 40 : segment / 4, segment / 2, segment / 2, false};
}

inline void SetUpDetector(Pitch& pitch, const DetectorSetting& setting) {
  pitch.Setup(setting.sampleRate, setting.minLag, setting.maxLag, setting.hop);
  pitch.SetRefinement(setting.refine);
}

}  // namespace vmOskel_v1_2::test
