#include "vocoder/hop/channel_coherence.h"

#include <algorithm>
#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// The magnitude difference that three or more channels are taken to have.
constexpr float kManyChannelDifference = 0.5f;
// A scaled difference from this up stops the alignment.
constexpr float kFullDifference = 0.7f;

}  // namespace

void ChannelCoherence::Align(const std::vector<ChannelSpectrum>& spectra, float coherence,
                             const float* const* analysis, float* const* synthesis,
                             PhaseAligner& aligner) {
  if (spectra.size() < 2) return;
  const auto tolerance = static_cast<float>(1.0 / (static_cast<double>(coherence) + 1e-6));
  const ChannelSpectrum& first = spectra[0];
  // Consecutive regions touch, so their bins form runs that are aligned in
  // one go once every bin has its region's weight.
  // The weights outside the regions are kept, so a region's fill may run on
  // only into the regions that touch it and follow.
  const int* starts = first.regionStarts.data();
  const int* ends = first.regionEnds.data();
  int touchingEnd = 0;
  int runStart = 0;
  int runEnd = 0;
  for (int k = 0; k < first.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const auto peak = static_cast<std::size_t>(first.peakBins[index]);
    float difference = kManyChannelDifference;
    if (spectra.size() == 2) {
      const float m0 = spectra[0].magnitude[peak];
      const float m1 = spectra[1].magnitude[peak];
      difference = std::fabs(m0 - m1) / (m1 + m0 + 1e-6f);
    }
    const float weight = std::sqrt(1.0f - Ramp(difference * tolerance, 0.0f, kFullDifference));
    const int start = first.regionStarts[index];
    const int end = first.regionEnds[index];
    if (start != runEnd) {
      aligner.AlignBins(analysis, synthesis, runStart, runEnd, weights.data());
      runStart = start;
    }
    runEnd = std::max(start, end);
    if (k == 0 || start != ends[k - 1]) {
      int last = k;
      while (last + 1 < first.peakCount && starts[last + 1] == ends[last] &&
             ends[last + 1] >= starts[last + 1]) {
        ++last;
      }
      touchingEnd = std::max(start, ends[last]);
    }
    FillRegion(weights.data(), start, runEnd, weight, touchingEnd);
  }
  aligner.AlignBins(analysis, synthesis, runStart, runEnd, weights.data());
}

}  // namespace vmOskel_v1_2
