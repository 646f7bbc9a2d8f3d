#include "vocoder/hop/phase_propagator.h"

#include <algorithm>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/index_math.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {

void PhasePropagator::Propagate(int lastHa, int lastHs, int fftSize, int binsUsed,
                                ChannelSpectrum& spectrum) {
  const int bins = fftSize / 2 + 1;
  const float* previous = spectrum.prevMagnitude.data();
  const float* phase = spectrum.phase.data();
  const float* previousPhase = spectrum.prevPhase.data();
  const float* synthesis = spectrum.synthPhase.data();
  // Radians per bin over the analysis advance, and its inverse.
  const auto perBin = static_cast<float>(static_cast<double>(lastHa) * kTwoPi / fftSize);
  const auto perSample = static_cast<float>(1.0 / lastHa);

  // Bins beside the first and last regions keep their analysis phase.
  IPP::Copy_Float(binsUsed, phase, scratch.data());
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int peak = spectrum.peakBins[index];
    const int start = spectrum.regionStarts[index];
    const int end = spectrum.regionEnds[index];
    // The same partial's peak in the previous frame, and where it was.
    const int before = start + DSP::ArgMaxInRange(previous + start, 0, end - start);
    const float beforePosition = before == 0 || before == bins - 1
                                     ? static_cast<float>(before)
                                     : RefinedPeakPosition(previous, before);
    // The phase a partial between the two peak positions turns by over lastHa samples.
    const auto advance = static_cast<float>(
        0.5 * perBin * (static_cast<double>(beforePosition) + spectrum.peakPositions[index]));
    const int shift = before - peak;
    for (int bin = start; bin < end; ++bin) {
      const int source = std::clamp(bin + shift, 0, bins - 1);
      const auto deviation =
          static_cast<float>(static_cast<double>(phase[bin]) - previousPhase[source] - advance);
      const auto frequency =
          static_cast<float>(perSample * (static_cast<double>(advance) + WrapPhase(deviation)));
      scratch[static_cast<std::size_t>(bin)] =
          static_cast<float>(static_cast<double>(lastHs) * frequency + synthesis[source]);
    }
  }
  IPP::Copy_Float(binsUsed, scratch.data(), spectrum.synthPhase.data());
}

}  // namespace vmOskel_v1_2
