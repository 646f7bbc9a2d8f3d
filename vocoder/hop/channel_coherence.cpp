#include "vocoder/hop/channel_coherence.h"

#include <algorithm>
#include <cassert>

#include "vocoder/hop/region_kernels.h"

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
  // one go once every bin has its region's weight. The weights outside the
  // regions are kept.
  const int* starts = first.regionStarts.data();
  const int* ends = first.regionEnds.data();
  // How far apart the channels' magnitudes are at each peak: |m0 - m1| /
  // (m0 + m1) for two channels, and the same of the largest and smallest for
  // more. (A fixed difference for three or more channels would pull a
  // partial that only one channel carries towards the others' phases.)
  region_kernels::WeighRegions(first.peakCount, {.peaks = first.peakBins.data(),
                                                 .spectra = spectra.data(),
                                                 .channels = static_cast<int>(spectra.size()),
                                                 .tolerance = tolerance,
                                                 .fullDifference = kFullDifference,
                                                 .weights = regionWeights.data()});
  region_kernels::SpreadOverRegions(first.peakCount, starts, ends, regionWeights.data(),
                                    weights.data());
  int runStart = 0;
  int runEnd = 0;
  for (int k = 0; k < first.peakCount; ++k) {
    const int start = starts[k];
    assert(k == 0 || start >= ends[k - 1]);
    if (start != runEnd) {
      aligner.AlignBins(analysis, synthesis, runStart, runEnd, weights.data());
      runStart = start;
    }
    runEnd = std::max(start, ends[k]);
  }
  aligner.AlignBins(analysis, synthesis, runStart, runEnd, weights.data());
}

}  // namespace vmOskel_v1_2
