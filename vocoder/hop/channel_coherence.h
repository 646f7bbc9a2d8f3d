// Keeps the channels' phase relations: for each peak region of the first
// channel, the synthesis phases of all channels are pulled towards their
// analysis phases plus a common offset, the more firmly the more alike the
// channels' magnitudes are at the peak (scaled by the stream's coherence
// setting). The weight of each bin is kept for the noise randomisation.
// Init allocates; Align does not.
#pragma once

#include <vector>

#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/phase_aligner.h"

namespace vmOskel_v1_2 {

class ChannelCoherence {
 public:
  void Init(int bins) {
    weights.assign(static_cast<std::size_t>(bins), 0.0f);
    regionWeights.assign(static_cast<std::size_t>(bins), 0.0f);
  }

  // coherence: 0 to 4, how large a magnitude difference still aligns fully.
  // analysis and synthesis: every channel's phase rows.
  void Align(const std::vector<ChannelSpectrum>& spectra, float coherence,
             const float* const* analysis, float* const* synthesis, PhaseAligner& aligner);

  // The weight last computed for each bin (0 for bins never in a region).
  const float* Weights() const { return weights.data(); }

 private:
  std::vector<float> weights;
  std::vector<float> regionWeights;  // per region of the first channel
};

}  // namespace vmOskel_v1_2
