#include "vocoder/hop/phase_aligner.h"

#include <algorithm>

#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {

void PhaseAligner::Init(int channelCount) {
  channels = channelCount;
  differences.assign(static_cast<std::size_t>(channels), 0.0f);
  rounds.assign(static_cast<std::size_t>(channels), 0);
}

void PhaseAligner::AlignPhases(const float* const* analysis, float* const* synthesis,
                               int analysisBin, int synthesisBin, float weight) {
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

}  // namespace vmOskel_v1_2
