#include "vocoder/hop/phase_aligner.h"

#include <algorithm>

#include "vocoder/hop/phase_kernels.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {

void PhaseAligner::Init(int channelCount) {
  channels = channelCount;
  differences.assign(static_cast<std::size_t>(channels), 0.0f);
  rounds.assign(static_cast<std::size_t>(channels), 0);
}

void PhaseAligner::AlignPhases(const float* const* analysis, float* const* synthesis,
                               int analysisBin, int synthesisBin, float weight) {
  if (channels == 2) {
    // The two channels side by side in one vector; a tie goes the plain way.
    int lowest = 0;
    if (phase_kernels::AlignTwoChannelsAt(analysis[0][analysisBin], analysis[1][analysisBin],
                                          synthesis[0][synthesisBin], synthesis[1][synthesisBin],
                                          weight, lowest)) {
      KeepPasses(lowest);
    } else {
      AlignTwo(analysis, synthesis, analysisBin, synthesisBin, weight);
    }
    return;
  }
  AlignMany(analysis, synthesis, analysisBin, synthesisBin, weight);
}

// Any number of channels.
void PhaseAligner::AlignMany(const float* const* analysis, float* const* synthesis, int analysisBin,
                             int synthesisBin, float weight) {
  const int n = channels;
  const float share = static_cast<float>(1.0 / n);
  const float turnShare = kTwoPi / static_cast<float>(n);
  float mean = 0.0f;
  for (int c = 0; c < n; ++c) {
    float& phase = synthesis[c][synthesisBin];
    phase = WrapPhase(phase);
    differences[c] = WrapPhase(phase - analysis[c][analysisBin]);
    mean += differences[c];
  }
  mean *= share;

  // Raising the smallest difference by a turn, one channel per pass, visits
  // every way of unwrapping the differences around the circle; the one of
  // least spread gives the offset.
  float best = 1000000.0f;
  int bestPass = 0;
  for (int pass = 0; pass < n; ++pass) {
    const auto lowest = static_cast<std::size_t>(
        std::min_element(differences.begin(), differences.end()) - differences.begin());
    rounds[lowest] = pass;
    differences[lowest] += kTwoPi;
    mean += turnShare;
    float spread = 0.0f;
    for (int c = 0; c < n; ++c) {
      const float offset = WrapPhase(differences[c] - mean);
      spread += offset * offset;
    }
    if (spread < best) {
      best = spread;
      bestPass = pass;
    }
  }
  for (int c = 0; c < n; ++c) {
    if (rounds[c] > bestPass) {
      differences[c] -= kTwoPi;
      mean -= turnShare;
    }
  }
  const float common = WrapPhase(mean);
  for (int c = 0; c < n; ++c) {
    float& phase = synthesis[c][synthesisBin];
    phase += weight * WrapPhase(analysis[c][analysisBin] + common - phase);
    phase = WrapPhase(phase);
  }
}

// The search above for two channels, step for step: pass 0 raises the smaller
// difference, pass 1 the smaller one after that (normally the other channel).
void PhaseAligner::AlignTwo(const float* const* analysis, float* const* synthesis, int analysisBin,
                            int synthesisBin, float weight) {
  constexpr float kHalfTurn = kTwoPi / 2.0f;
  float& phase0 = synthesis[0][synthesisBin];
  float& phase1 = synthesis[1][synthesisBin];
  const float analysis0 = analysis[0][analysisBin];
  const float analysis1 = analysis[1][analysisBin];
  phase0 = WrapPhase(phase0);
  phase1 = WrapPhase(phase1);
  float difference[2] = {WrapPhase(phase0 - analysis0), WrapPhase(phase1 - analysis1)};
  float mean = (difference[0] + difference[1]) * 0.5f;
  float best = 1000000.0f;
  int bestPass = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const int lowest = difference[1] < difference[0] ? 1 : 0;
    rounds[static_cast<std::size_t>(lowest)] = pass;
    difference[lowest] += kTwoPi;
    mean += kHalfTurn;
    const float offset0 = WrapPhase(difference[0] - mean);
    const float offset1 = WrapPhase(difference[1] - mean);
    const float spread = offset0 * offset0 + offset1 * offset1;
    if (spread < best) {
      best = spread;
      bestPass = pass;
    }
  }
  for (const int round : rounds) {
    if (round > bestPass) mean -= kHalfTurn;
  }
  const float common = WrapPhase(mean);
  phase0 = WrapPhase(phase0 + weight * WrapPhase(analysis0 + common - phase0));
  phase1 = WrapPhase(phase1 + weight * WrapPhase(analysis1 + common - phase1));
}

// What the two passes of a bin whose first pass raised channel `lowest` (and
// the second the other) leave for the next bin.
void PhaseAligner::KeepPasses(int lowest) {
  rounds[static_cast<std::size_t>(lowest)] = 0;
  rounds[static_cast<std::size_t>(1 - lowest)] = 1;
}

void PhaseAligner::AlignBins(const float* const* analysis, float* const* synthesis, int begin,
                             int end, const float* weights) {
  if (channels != 2) {
    for (int bin = begin; bin < end; ++bin)
      AlignPhases(analysis, synthesis, bin, bin, weights[bin]);
    return;
  }
  int bin = begin;
  while (bin < end) {
    const auto offset = static_cast<std::size_t>(bin);
    int lowest = -1;
    const std::size_t done = phase_kernels::AlignTwoChannels(
        static_cast<std::size_t>(end - bin), analysis[0] + offset, analysis[1] + offset,
        synthesis[0] + offset, synthesis[1] + offset, weights + offset, lowest);
    if (lowest >= 0) KeepPasses(lowest);
    bin += static_cast<int>(done);
    // A bin whose passes raise one channel twice goes the plain way.
    if (bin < end) {
      AlignTwo(analysis, synthesis, bin, bin, weights[bin]);
      ++bin;
    }
  }
}

}  // namespace vmOskel_v1_2
