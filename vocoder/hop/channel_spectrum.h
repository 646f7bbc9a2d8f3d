// One channel's spectra as a hop sees them: the analysis frame now and the
// one before, the synthesis phases, and the peaks with their regions. The
// analyser writes the analysis part; the phase stages write synthPhase. Every
// row has the transform's bins from set-up on, so no hop allocates.
#pragma once

#include <algorithm>
#include <cstddef>

#include "foundation/kit/ipp_vector.h"

namespace vmOskel_v1_2 {

struct ChannelSpectrum {
  void Init(int bins) {
    const auto size = static_cast<std::size_t>(bins);
    for (IppVector<float>* row :
         {&magnitude, &phase, &prevMagnitude, &prevPhase, &synthPhase, &smoothedMagnitude,
          &peakiness, &peakPositions, &regionPeakPhases, &regionPeakSynthesis}) {
      row->assign(size, 0.0f);
    }
    for (IppVector<int>* row : {&peakBins, &regionStarts, &regionEnds})
      row->assign(size, 0);
    peakCount = 0;
  }

  IppVector<float> magnitude;      // at least 1e-12 below binsUsed, 0 from there
  IppVector<float> phase;          // radians, 0 from binsUsed
  IppVector<float> prevMagnitude;  // the previous hop's analysis
  IppVector<float> prevPhase;
  IppVector<float> synthPhase;         // the phases the frame is rebuilt with
  IppVector<float> smoothedMagnitude;  // a recursive average of single-window magnitudes
  IppVector<float> peakiness;  // per region bin: its largest over smallest smoothed magnitude

  // The spectral peaks in ascending order. Region k spans the bins
  // [regionStarts[k], regionEnds[k]); consecutive regions touch.
  IppVector<int> peakBins;
  IppVector<float> peakPositions;  // refined to a fraction of a bin
  IppVector<int> regionStarts;
  IppVector<int> regionEnds;
  int peakCount = 0;
  // Working rows of the phase locking: per region bin, the analysis and the
  // synthesis phase of its region's peak.
  IppVector<float> regionPeakPhases;
  IppVector<float> regionPeakSynthesis;
};

// Whether each region starts where the one before it ends, as the phase
// stages that move whole runs of regions at once need.
inline bool RegionsTouch(const ChannelSpectrum& spectrum) {
  for (int k = 1; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    if (spectrum.regionStarts[index] != spectrum.regionEnds[index - 1]) return false;
  }
  return true;
}

// How far a refined peak position may lie from its bin.
inline constexpr float kMaxPeakOffset = 0.7f;

// Refined position of a maximum at bin `bin` from its neighbours' magnitudes:
// the vertex of the parabola through the three points, at most 0.7 bins away.
inline float RefinedPeakPosition(const float* magnitude, int bin) {
  const float centre = static_cast<float>(bin);
  const float curvature = 2.0f * magnitude[bin] - magnitude[bin + 1] - magnitude[bin - 1];
  if (curvature == 0.0f) return centre;
  const float position = centre + (magnitude[bin + 1] - magnitude[bin - 1]) / (2.0f * curvature);
  return std::clamp(position, centre - kMaxPeakOffset, centre + kMaxPeakOffset);
}

// Writes `value` to row[start, end), one of a run of regions written in
// ascending order. A region takes whole stores of kRegionFillWidth values,
// most regions one: the last also writes up to kRegionFillWidth - 1 bins past
// `end`, never at or past `limit`. The caller fills regions in ascending
// order and passes a limit below which every bin past `end` is either
// overwritten by a later region or never read (at most the row's size).
inline constexpr int kRegionFillWidth = 16;
template <typename T>
void FillRegion(T* row, int start, int end, T value, int limit) {
  if (end + kRegionFillWidth - 1 <= limit) {
    for (int first = start; first < end; first += kRegionFillWidth) {
      for (int i = 0; i < kRegionFillWidth; ++i)
        row[first + i] = value;
    }
    return;
  }
  std::fill(row + start, row + end, value);
}

}  // namespace vmOskel_v1_2
