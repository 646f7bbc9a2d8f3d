// The phase vocoder's step: each bin's synthesis phase advances from the
// previous hop's by the frequency its analysis phases imply, scaled from the
// analysis advance to the synthesis advance. The bins of a peak's region
// follow the peak (shifted by the peak's movement), which keeps the phase
// relations inside a partial. Bins outside every region take their analysis
// phase. Init allocates; Propagate does not.
#pragma once

#include "foundation/kit/ipp_vector.h"
#include "vocoder/hop/channel_spectrum.h"

namespace vmOskel_v1_2 {

class PhasePropagator {
 public:
  void Init(int bins) {
    const auto size = static_cast<std::size_t>(bins);
    scratch.assign(size, 0.0f);
  }

  // lastHa, lastHs: the previous hop's advances (lastHa >= 1); fftSize: the
  // transform length; binsUsed: the bins that are resynthesised. The spectrum
  // holds at least one peak, and its regions touch.
  void Propagate(int lastHa, int lastHs, int fftSize, int binsUsed, ChannelSpectrum& spectrum);

 private:
  IppVector<float> scratch;  // the new synthesis phases
};

}  // namespace vmOskel_v1_2
