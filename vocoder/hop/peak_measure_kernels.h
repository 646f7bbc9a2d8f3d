// The per-peak inputs of the harmonic alignment that do not depend on the
// running harmonic spacing, and the decisions from them and from where the
// walk along the harmonic grid left each peak, a vector of peaks at a time on
// the best instruction set of the processor. Bit for bit what the scalar
// formulas below give.
#pragma once

#include <cstddef>

namespace vmOskel_v1_2::phase_kernels {

// One channel's rows, indexed by bin, that the measurement reads.
struct PeakSources {
  const float* phase;         // analysis phases
  const float* synthesis;     // propagated synthesis phases
  const float* last;          // deviation history: the last look
  const float* previous;      // and the look before
  const float* binTransient;  // per-bin transientness
  const float* peakiness;     // per region bin
};

// What the measurement writes, indexed by peak.
struct PeakMeasures {
  // For the peak at bin `peak`:
  // deviation = Wrap((float)(slope * peak + phase[peak]) - synthesis[peak]),
  // the sum in double.
  float* deviation;
  // The factor of a deviation that shrank over three looks, with before =
  // previous[peak] and last = last[peak]: 0.25 + 0.75 * Ramp(before /
  // deviation, 1, 4) where before > last > deviation > 0 or before < last <
  // deviation < 0, else 1.
  float* shrink;
  // The weight of the acceptance bonus: 0.2 where before = last = 0, else
  // 0.15 where last = 0, else 0.
  float* bonus;
  // 1 where Ramp(binTransient[peak], 0.4, 0.7) + (1 - Ramp(peakiness[peak],
  // 2, 6)) > 1 and peak > freeAbove (the peak is aligned whatever its
  // deviation), else 0.
  float* acceptAny;
  // The spacing a peak on harmonic `harmonic` would leave, perHarmonic +
  // (spacing0 - perHarmonic) / sqrt(sqrt(harmonic)) with perHarmonic = peak /
  // harmonic, for the harmonic numbers nearest to where the peak would sit
  // with the spacing at spacing0: harmonic = guess[k] + j - 1 in
  // refined[j][k]. guess[k] = NearestEven(peak / spacing0), a whole float, or
  // NaN (matching no harmonic number) where that is 2^23 or more in size.
  float* guess;
  float* refined[3];
};

// Measures peaks k < count at bins peaks[k] (each below the rows' size and
// below 2^23).
void MeasurePeaks(std::size_t count, const int* peaks, float slope, int freeAbove, float spacing0,
                  const PeakSources& rows, const PeakMeasures& out);

// The walk along the harmonic grid over peaks k < count at bins peaks[k]
// (each below 2^23), in order, from `spacing`: with position = (float)peaks[k],
//   quotient = position / spacing
//   harmonic = quotient in [0, 2^23) ? (quotient + 2^23) - 2^23
//              : (float)(int)NearestEven(quotient)
//   centre = harmonic x spacing
//   onHarmonic[k] = harmonic != 0 and centre - 2 < position < centre + 2 ? 1 : 0
//   distance[k] = |position - centre|
// and a peak on a harmonic moves the spacing on for the peaks after it: with
// offset = harmonic - m.guess[k], spacing = m.refined[offset + 1][k] for an
// offset of 0, 1 or -1, else perHarmonic + (spacing0 - perHarmonic) /
// sqrt(sqrt(harmonic)) with perHarmonic = position / harmonic. Returns the
// spacing after the last peak. The peaks between two on harmonics are placed
// a vector at a time.
float WalkHarmonicGrid(std::size_t count, const int* peaks, float spacing, float spacing0,
                       const PeakMeasures& measures, float* onHarmonic, float* distance);

// What decides each peak besides MeasurePeaks' measures, indexed by peak:
// where it sits against the harmonic grid and its band's two tolerances.
struct PeakPlaces {
  const float* onHarmonic;  // 1 where the peak sits on a harmonic, else 0
  const float* distance;    // |peak - the harmonic's centre|, read where onHarmonic
  const float* near;        // the band's tolerance right on a harmonic
  const float* far;         // and away from one
  float nearDistance;       // the distances over which the tolerance goes from near to far
  float farDistance;
  float acceptAll;  // the tolerance of a peak aligned whatever its deviation
};

// The decisions of peaks k < count, with m MeasurePeaks' measures. A peak's
// history weighs in both ways. Through the bonus, a peak accepted at the
// last look (the more so when also at the one before) is let in more
// readily. Through the shrink factor (1 otherwise), a deviation that has
// been shrinking towards 0 over the last three looks is let in less readily,
// the less the slower it shrank: a quarter of the tolerance when it barely
// moved, all of it once it is down to a quarter of where it was two looks
// before.
//   tolerance = onHarmonic[k] != 0 ? near[k] + Ramp(distance[k], nearDistance,
//               farDistance) x (far[k] - near[k]) : far[k]
//   tolerance = tolerance x m.shrink[k]
//   tolerance = m.bonus[k] != 0 ? tolerance + m.bonus[k] x min(tolerance, pi - tolerance)
//               : tolerance                  (min(a, b) = b < a ? b : a)
//   tolerance = m.acceptAny[k] != 0 ? acceptAll : tolerance
//   accepted[k] = |m.deviation[k]| <= tolerance ? 1 : 0
//   next[k] = accepted[k] != 0 ? 0 : m.deviation[k]
void DecidePeaks(std::size_t count, const PeakMeasures& measures, const PeakPlaces& places,
                 float* accepted, float* next);

}  // namespace vmOskel_v1_2::phase_kernels
