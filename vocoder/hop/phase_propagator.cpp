#include "vocoder/hop/phase_propagator.h"

#include <algorithm>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/index_math.h"
#include "vocoder/hop/phase_kernels.h"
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
  // Consecutive regions touch; each run of them is propagated in one go once
  // every bin knows how far its peak moved and its partial's advance.
  const auto propagateRun = [&](int begin, int end) {
    if (end <= begin) return;
    phase_kernels::PropagateBins(static_cast<std::size_t>(begin),
                                 static_cast<std::size_t>(end - begin), bins, phase, previousPhase,
                                 synthesis, shifts.data(), advances.data(), perSample, lastHs,
                                 scratch.data());
  };
  const auto rowSize = static_cast<int>(shifts.size());
  int runStart = 0;
  int runEnd = 0;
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
    if (start != runEnd) {
      propagateRun(runStart, runEnd);
      runStart = start;
    }
    runEnd = std::max(start, end);
    FillRegion(shifts.data(), start, runEnd, before - peak, rowSize);
    FillRegion(advances.data(), start, runEnd, advance, rowSize);
  }
  propagateRun(runStart, runEnd);
  IPP::Copy_Float(binsUsed, scratch.data(), spectrum.synthPhase.data());
}

}  // namespace vmOskel_v1_2
