#pragma once

#include <span>

namespace vmOskel_v1_2 {

// The steps of the search for pitch peaks in a lag score (a weighted
// autocorrelation, lags in samples): the peak itself, octave correction, a
// sub-sample fit, the valleys that bound it and the rival peaks that say how
// clearly it stands out. The score must extend to 2.8 times every peak lag
// searched, plus two.

// A value no peak can reach: lags already used or never to be chosen.
inline constexpr float kMaskedScore = -1000.0f;

// The lag of the highest score in first .. last, both included (the first of
// equal scores; first when last < first). The scores must be finite.
int BestLag(std::span<const float> score, int first, int last);

// The score falls from its maximum at lag 0 before it can rise to a pitch
// peak. That slope is masked, up to maxLag at most, so it is never taken for one.
void MaskFallingStart(std::span<float> score, unsigned maxLag);

struct OctaveChoice {
  int lag = 0;  // the peak after correction
  // For a peak that was kept although half its lag scores well: that score
  // relative to the peak's, between 0.1 and 1; 0 otherwise.
  float halfLagRatio = 0.0f;
};

// Moves a peak found at a multiple of the period down to the period itself:
// to half its lag when the score at half and at three halves of it together
// outweigh it, then to a third when a third and two thirds do. Half-lag
// regions below minLag are not considered.
OctaveChoice CorrectOctave(std::span<const float> score, int peak, int minLag);

struct PeakFit {
  float lag = 0.0f;    // vertex of the parabola through the peak and its neighbours
  float value = 0.0f;  // the parabola's value there
};

// Sub-sample position and height of a peak (peak >= 1). The position stays
// within one lag of the peak, and at lag 1 or above.
PeakFit FitParabola(std::span<const float> score, int peak);

// The lags either side of a peak where the score stops falling away from it:
// the peak's own region is left + 1 .. right.
struct PeakRegion {
  int left = 0;
  int right = 0;
};

PeakRegion FindValleys(std::span<const float> score, int peak);

// The highest score, at least 0, at about 0.6, 1.8 and 2.2 to 2.8 times the
// peak lag outside the peak's region: where a wrong period would show.
float StrongestRival(std::span<const float> score, int peak, PeakRegion region);

// Masks the peak's region so that the next search finds the next peak.
void MaskRegion(std::span<float> score, PeakRegion region);

}  // namespace vmOskel_v1_2
