#include "vocoder/hop/channel_coherence.h"

#include <algorithm>
#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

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
    // How far apart the channels' magnitudes are at the peak: |m0 - m1| /
    // (m0 + m1) for two channels, and the same of the largest and smallest
    // for more. (A fixed difference for three or more channels would pull a
    // partial that only one channel carries towards the others' phases.)
    float largest = spectra[0].magnitude[peak];
    float smallest = largest;
    for (std::size_t c = 1; c < spectra.size(); ++c) {
      largest = std::max(largest, spectra[c].magnitude[peak]);
      smallest = std::min(smallest, spectra[c].magnitude[peak]);
    }
    const float difference = (largest - smallest) / (largest + smallest + 1e-6f);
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
