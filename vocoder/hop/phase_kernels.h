// Per-bin phase arithmetic of the vocoder hop, run on the best instruction set
// of the processor. Each kernel gives, bit for bit, what the formula written
// above it gives with WrapPhase for every wrap, on every instruction set; it
// only does many bins at once.
#pragma once

#include <cstddef>

namespace vmOskel_v1_2::phase_kernels {

// phases[i] = WrapPhase(phases[i]) for i < count.
void WrapPhases(std::size_t count, float* phases);

// The common-offset alignment of two channels, for bins i = 0 .. count - 1 in
// order: analysis0/1[i] are the analysis phases, synthesis0/1[i] the synthesis
// phases aligned in place, weights[i] the fraction of the move. The search of
// least spread raises one channel's difference per pass; where both passes of
// some bin would raise the same channel (a tie at exactly half a turn, or a
// NaN), the outcome also depends on what the passes of earlier bins left, so
// the kernel stops before the group of bins holding it and returns where it
// stopped (count when it did all). `lowest` receives the channel raised first
// in the last bin done, and keeps its value when no bin was done.
std::size_t AlignTwoChannels(std::size_t count, const float* analysis0, const float* analysis1,
                             float* synthesis0, float* synthesis1, const float* weights,
                             int& lowest);

// The same alignment for one bin of two channels, with the two channels in
// the lanes of one vector: false, with nothing changed, where both passes
// would raise the same channel, and on an instruction set without vectors of
// two lanes.
bool AlignTwoChannelsAt(float analysis0, float analysis1, float& synthesis0, float& synthesis1,
                        float weight, int& lowest);

// Phase locking of bins first .. first + count - 1 of one channel's rows,
// every bin towards the phase relation it has with its region's peak, whose
// analysis and synthesis phases are peakPhase[b] and peakSynthesis[b]:
//   synthesis[b] += Ramp(peakiness[b], lo, hi) * Wrap(Wrap(phase[b] - peakPhase[b])
//                                               + Wrap(peakSynthesis[b] - synthesis[b])).
// Every bin moves, so the bins may go in any order; the caller puts the
// peaks' own synthesis phases back.
void LockToRegionPeaks(std::size_t first, std::size_t count, const float* phase,
                       const float* peakiness, const float* peakPhase, const float* peakSynthesis,
                       float lo, float hi, float* synthesis);

// One channel's rows as the phase vocoder's step reads them, each of `bins`
// values, and its regions: region k spans [starts[k], ends[k]) around the
// peak peaks[k] at the refined position positions[k]; consecutive regions
// touch (starts[k + 1] == ends[k]) and ends[count - 1] < bins.
struct PropagationFrames {
  const float* previousMagnitude;
  const float* phase;
  const float* previousPhase;
  const float* synthesis;  // the previous hop's synthesis phases
  int bins;
};
struct PropagationRegions {
  const int* starts;
  const int* ends;
  const int* peaks;
  const float* positions;
  int count;
};

// The phase vocoder's step for every region, with perBin the radians per bin
// over the analysis advance, perSample its inverse and synthesisAdvance the
// synthesis advance: with start, end and peak region k's,
//   before    = the first maximum of previousMagnitude[start .. end] (end
//               included), the same partial's peak in the previous frame
//   where     = before at bin 0 and bins - 1, else
//               RefinedPeakPosition(previousMagnitude, before)
//   advance   = (float)(0.5 * perBin * (where + positions[k]))
// and for every bin start <= bin < end, with source = bin + before - peak
// limited to [0, bins - 1] (the previous frame's bin in the same place
// relative to its peak), all in double and rounded to float where shown,
//   deviation = (float)(phase[bin] - previousPhase[source] - advance)
//   frequency = (float)(perSample * (advance + Wrap(deviation)))
//   out[bin]  = (float)(synthesisAdvance * frequency + synthesis[source]).
// out holds `bins` values apart from the frames'; its bins outside the
// regions are left as they are.
void PropagateRegions(const PropagationFrames& frames, const PropagationRegions& regions,
                      float perBin, float perSample, int synthesisAdvance, float* out);

// The harmonic alignment's update of bins first .. first + count - 1, each
// with its region's decision: where accepted[b] != 0 the bin takes its
// pitch-synchronous phase, synthesis[b] += Wrap(target - synthesis[b]) with
// target = (float)(slope * b + phase[b]) in double; then every bin's
// deviation history moves on, previous[b] = last[b] and last[b] = next[b].
void AlignToPitchGrid(std::size_t first, std::size_t count, float slope, const float* phase,
                      const float* accepted, const float* next, float* synthesis, float* last,
                      float* previous);

}  // namespace vmOskel_v1_2::phase_kernels
