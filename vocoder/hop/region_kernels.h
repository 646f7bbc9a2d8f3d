// Vector kernels that measure the peak regions of a spectrum a vector of
// regions at a time, one region to a lane. Each lane adds its region's bins
// in ascending order and rounds as the plain per-region formulas below do,
// so every result is bit for bit theirs. Ramp(x, lo, hi) is 0 for x <= lo, 1
// for x >= hi and (x - lo) / (hi - lo) between (NaN for NaN).
#pragma once

#include "vocoder/hop/channel_spectrum.h"

namespace vmOskel_v1_2::region_kernels {

// How readily each of `count` regions resets at a transient. For region k,
// spanning the bins [starts[k], ends[k]) with its peak at peaks[k], and with
// each sum taken in ascending bin order from 0:
//   previousEnergy = sum of previous^2, energy = sum of magnitude^2,
//   sum = sum of magnitude
//   peakHz = (float)(sampleRate x peaks[k] / fftSize)          in double
//   allowed = clamp(25 - (peakHz - 1500) / 2000 x 23, 2, 25) / overlapCount
//   rise = Ramp(energy, previousEnergy (1 + allowed),
//               1e-9 + previousEnergy (1 + 1.5 allowed))
//   peaked = Ramp(sqrt(energy x (ends[k] - starts[k])) / (1e-9 + sum), 1, 1.5)
//   scores[k] = 0.5 readiness (1 - peaked) + rise readiness
struct RegionScoring {
  const int* starts;
  const int* ends;
  const int* peaks;
  const float* previous;
  const float* magnitude;
  double sampleRate;
  int fftSize;
  float overlapCount;
  float readiness;
  float* scores;
};
void ScoreRegions(int count, const RegionScoring& scoring);

// How firmly the channels of each of `count` regions are aligned, from their
// analysis magnitudes at the region's peak: with largest and smallest taken
// over the channels in order (std::max and std::min),
//   difference = (largest - smallest) / (largest + smallest + 1e-6)
//   weights[k] = sqrt(1 - Ramp(difference x tolerance, 0, fullDifference))
struct ChannelAgreement {
  const int* peaks;
  const ChannelSpectrum* spectra;
  int channels;  // at least 1
  float tolerance;
  float fullDifference;
  float* weights;
};
void WeighRegions(int count, const ChannelAgreement& agreement);

// row[starts[k], max(starts[k], ends[k])) = values[k] for k = 0 .. count - 1
// in order, nothing else of row changing. Each region starts at or after the
// end of the one before (the analysis makes them touch).
void SpreadOverRegions(int count, const int* starts, const int* ends, const float* values,
                       float* row);

// Phase resets of `count` regions: region k resets when scores is null or
// scores[k] > threshold, and then each of its bins [starts[k], ends[k])
// takes its analysis phase and is marked; a bin marked before takes its
// analysis phase whatever its region's score:
//   if (reset || marks[b] != 0) { synthPhase[b] = phase[b]; marks[b] = 1; }
// The rows hold rowSize values; every region lies inside them.
struct RegionReset {
  const int* starts;
  const int* ends;
  const float* scores;  // null: every region resets
  float threshold;
  int rowSize;
  const float* phase;
  float* synthPhase;
  float* marks;
};
void ResetRegions(int count, const RegionReset& reset);

}  // namespace vmOskel_v1_2::region_kernels
