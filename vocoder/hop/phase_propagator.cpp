#include "vocoder/hop/phase_propagator.h"

#include <cassert>

#include "foundation/kit/vector_ops.h"
#include "vocoder/hop/phase_kernels.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {

void PhasePropagator::Propagate(int lastHa, int lastHs, int fftSize, int binsUsed,
                                ChannelSpectrum& spectrum) {
  assert(spectrum.peakCount >= 1 && RegionsTouch(spectrum));
  const int bins = fftSize / 2 + 1;
  // Radians per bin over the analysis advance, and its inverse.
  const auto perBin = static_cast<float>(static_cast<double>(lastHa) * kTwoPi / fftSize);
  const auto perSample = static_cast<float>(1.0 / lastHa);
  const int first = spectrum.regionStarts[0];
  const int last = spectrum.regionEnds[static_cast<std::size_t>(spectrum.peakCount) - 1];
  phase_kernels::PropagateRegions(
      phase_kernels::PropagationFrames{spectrum.prevMagnitude.data(), spectrum.phase.data(),
                                       spectrum.prevPhase.data(), spectrum.synthPhase.data(), bins},
      phase_kernels::PropagationRegions{spectrum.regionStarts.data(), spectrum.regionEnds.data(),
                                        spectrum.peakBins.data(), spectrum.peakPositions.data(),
                                        spectrum.peakCount},
      perBin, perSample, lastHs, scratch.data());
  // The new phases replace the old ones only now: a region's bins read the
  // previous synthesis phases of the bins around them. The bins beside the
  // first and last regions keep their analysis phase.
  float* synthesis = spectrum.synthPhase.data();
  IPP::Copy_Float(first, spectrum.phase.data(), synthesis);
  IPP::Copy_Float(last - first, scratch.data() + first, synthesis + first);
  IPP::Copy_Float(binsUsed - last, spectrum.phase.data() + last, synthesis + last);
}

}  // namespace vmOskel_v1_2
