// Compound FIR designs: minimum phase, and the product of linear-, minimum-
// and maximum-phase parts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "dsp/design/fir.h"
#include "dsp/design/fir_band.h"
#include "dsp/design/scratch_array.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/window_functions.h"

namespace DSP {
namespace {

int Count(unsigned n) {
  return static_cast<int>(n);
}

}  // namespace

void Fir::DesignMinimumPhase(const float* magnitude, unsigned n, float kaiserBeta, float* out,
                             unsigned fftSize) {
  if (n < 2 || !std::has_single_bit(n) || !std::has_single_bit(fftSize) || fftSize < n - 1) {
    return;
  }
  if (FindRealFFT(Count(n)) == nullptr || FindComplexFFT(Count(fftSize)) == nullptr) return;
  DesignFromMagnitude(magnitude, n, kaiserBeta, out);
  MinimumPhase(out, n - 1, fftSize);
}

void Fir::DesignMixedPhase(const float* minMagnitude, const float* linMagnitude,
                           const float* maxMagnitude, unsigned n, float kaiserBeta, float* out) {
  if (n < 2 || !std::has_single_bit(n)) return;
  const unsigned size = 2 * n;
  IPP::FFTState_Float* const setup = FindRealFFT(Count(size));
  if (setup == nullptr || FindRealFFT(Count(n)) == nullptr ||
      FindComplexFFT(Count(4 * n)) == nullptr) {
    return;
  }

  // Each part is designed into the first n samples of a 2n-point array whose
  // upper half stays 0, so that the parts' spectra multiply without wrapping
  // the larger share of their product.
  ScratchArray<float> time(memoryProvider_, Count(size));
  ScratchArray<float> product(memoryProvider_, Count(size + 2));
  ScratchArray<float> part(memoryProvider_, Count(size + 2));
  IPP::Zero_Float(Count(size), time.data());
  const int bins = Count(n + 1);

  DesignFromMagnitude(linMagnitude, n, kaiserBeta, time.data());
  IPP::FFTForward_Float(time.data(), product.data(), setup, RealWorkBuffer(setup));

  DesignFromMagnitude(minMagnitude, n, kaiserBeta, time.data());
  MinimumPhase(time.data(), n - 1, 4 * n);
  IPP::FFTForward_Float(time.data(), part.data(), setup, RealWorkBuffer(setup));
  IPP::MulInPlace_Complex_Float(bins, IPP::Cast(part.data()), IPP::Cast(product.data()));

  // The maximum-phase part is the minimum-phase design reversed in time.
  DesignFromMagnitude(maxMagnitude, n, kaiserBeta, time.data());
  MinimumPhase(time.data(), n - 1, 4 * n);
  IPP::ReverseInPlace_Float(Count(n - 1), time.data());
  IPP::FFTForward_Float(time.data(), part.data(), setup, RealWorkBuffer(setup));
  IPP::MulInPlace_Complex_Float(bins, IPP::Cast(part.data()), IPP::Cast(product.data()));

  IPP::FFTInverse_Float(product.data(), time.data(), setup, RealWorkBuffer(setup));

  // Re-centre on the largest sample of the region where the parts' combined
  // delay puts it.
  const float* const response = time.data();
  unsigned peak = 3 * n / 2 - 2;
  for (unsigned i = n - 2; i <= 2 * n - 3; ++i) {
    if (std::abs(response[i]) > std::abs(response[peak])) peak = i;
  }
  const unsigned start = peak + 1 - n / 2;
  const unsigned taps = n - 1;
  const unsigned direct = std::min(taps, size - start);
  IPP::Copy_Float(Count(direct), response + start, out);
  IPP::Copy_Float(Count(taps - direct), response, out + direct);
  out[n - 1] = 0.0f;
  ApplyKaiserWindow(out, Count(taps), kaiserBeta, kWindowNormNone);
}

void Fir::DesignMixedPhaseFromBands(const FirBand* bands, unsigned count, unsigned n,
                                    float sampleRate, float kaiserBeta, float* out) {
  if (n < 2 || !std::has_single_bit(n)) return;
  // Each band's amount is shared between the parts by its phaseMix.
  std::vector<FirBand> linear(bands, bands + count);
  std::vector<FirBand> minimum(linear);
  std::vector<FirBand> maximum(linear);
  for (unsigned b = 0; b < count; ++b) {
    const float mix = bands[b].phaseMix;
    linear[b].amount = bands[b].amount * (1.0f - std::abs(mix));
    minimum[b].amount = bands[b].amount * std::max(-mix, 0.0f);
    maximum[b].amount = bands[b].amount * std::max(mix, 0.0f);
  }
  const int bins = Count(n / 2 + 1);
  ScratchArray<float> magnitudes(memoryProvider_, 3 * bins);
  float* const linearMagnitude = magnitudes.data();
  float* const minimumMagnitude = linearMagnitude + bins;
  float* const maximumMagnitude = minimumMagnitude + bins;
  TargetFromBands(linear.data(), count, linearMagnitude, n, sampleRate, false);
  TargetFromBands(minimum.data(), count, minimumMagnitude, n, sampleRate, false);
  TargetFromBands(maximum.data(), count, maximumMagnitude, n, sampleRate, false);
  DesignMixedPhase(minimumMagnitude, linearMagnitude, maximumMagnitude, n, kaiserBeta, out);
}

}  // namespace DSP
