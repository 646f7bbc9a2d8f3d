// The magnitude design and the minimum-phase conversion of the FIR toolkit.
#include <bit>
#include <cmath>

#include "dsp/design/fir.h"
#include "dsp/design/scratch_array.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/window_functions.h"

namespace DSP {
namespace {

// Magnitudes below this are raised to it before their logarithm is taken.
constexpr double kMagnitudeFloor = 1e-20;

int Count(unsigned n) {
  return static_cast<int>(n);
}

}  // namespace

void Fir::DesignFromMagnitude(const float* magnitude, unsigned n, float kaiserBeta, float* out,
                              const float* phase, unsigned outLength) {
  if (n < 2 || !std::has_single_bit(n) || outLength > n) return;
  IPP::FFTState_Float* setup = FindRealFFT(Count(n));
  if (setup == nullptr) return;

  ScratchArray<float> time(memoryProvider_, Count(n));
  ScratchArray<float> spectrum(memoryProvider_, Count(n + 2));
  float* bins = spectrum.data();
  for (unsigned k = 0; k <= n / 2; ++k) {
    if (phase != nullptr) {
      bins[2 * k] = magnitude[k] * std::cos(phase[k]);
      bins[2 * k + 1] = magnitude[k] * std::sin(phase[k]);
    } else {
      bins[2 * k] = magnitude[k];
      bins[2 * k + 1] = 0.0f;
    }
  }
  // A response centred on index 0, its negative times at the top of the array.
  IPP::FFTInverse_Float(bins, time.data(), setup, RealWorkBuffer(setup));

  const int half = Count(n / 2);
  int taps;
  if (outLength == 0) {
    // Times -(half - 1) to half - 1 around out[half - 1]; time `half` is dropped
    // so that the filter is symmetric, and a zero pads it to n values.
    taps = Count(n) - 1;
    IPP::Copy_Float(half - 1, time.data() + half + 1, out);
    IPP::Copy_Float(half, time.data(), out + half - 1);
    out[n - 1] = 0.0f;
  } else {
    taps = Count(outLength);
    const int centre = taps / 2;
    IPP::Copy_Float(centre, time.data() + Count(n) - centre, out);
    IPP::Copy_Float(taps - centre, time.data(), out + centre);
  }
  ApplyKaiserWindow(out, taps, kaiserBeta, kWindowNormNone);
}

void Fir::MinimumPhase(double* taps, unsigned n, unsigned fftSize) {
  if (fftSize < 2 || !std::has_single_bit(fftSize) || n < 1 || n > fftSize) return;
  IPP::FFTState_Complex_Double_Deinterleaved* setup = FindComplexFFT(Count(fftSize));
  if (setup == nullptr) return;
  int workBytes = 0;
  IPP::FFTGetBufSize_Complex_Double_Deinterleaved(setup, &workBytes);
  complexWorkBuffer_.resize(static_cast<std::size_t>(workBytes));
  std::uint8_t* work = workBytes > 0 ? complexWorkBuffer_.data() : nullptr;

  const int size = Count(fftSize);
  ScratchArray<double> scratch(memoryProvider_, 5 * size);
  double* re = scratch.data();
  double* im = re + size;
  double* spectrumRe = im + size;
  double* spectrumIm = spectrumRe + size;
  double* magnitude = spectrumIm + size;

  IPP::Copy_Double(Count(n), taps, re);
  IPP::Zero_Double(size - Count(n), re + n);
  IPP::Zero_Double(size, im);
  IPP::FFTForward_Complex_Double_Deinterleaved(re, im, spectrumRe, spectrumIm, setup, work);
  IPP::Magnitude_Complex_Double_Deinterleaved(size, spectrumRe, spectrumIm, magnitude);
  IPP::ThresholdLowerInPlace_Double(size, magnitude, kMagnitudeFloor);

  // The real cepstrum of the filter: the inverse transform of its log magnitude.
  IPP::Ln_Double(size, magnitude, spectrumRe);
  IPP::Zero_Double(size, spectrumIm);
  IPP::FFTInverse_Complex_Double_Deinterleaved(spectrumRe, spectrumIm, re, im, setup, work);

  // Negating the upper half makes the cepstrum's odd part that of the causal,
  // folded cepstrum; the imaginary part of its transform is then the minimum
  // phase belonging to the magnitude.
  for (int k = size / 2; k < size; ++k) {
    re[k] = -re[k];
  }
  IPP::Zero_Double(size, im);
  IPP::FFTForward_Complex_Double_Deinterleaved(re, im, spectrumRe, spectrumIm, setup, work);
  for (int k = 0; k < size; ++k) {
    const double minimumPhase = spectrumIm[k];
    spectrumRe[k] = magnitude[k] * std::cos(minimumPhase);
    spectrumIm[k] = magnitude[k] * std::sin(minimumPhase);
  }
  IPP::FFTInverse_Complex_Double_Deinterleaved(spectrumRe, spectrumIm, re, im, setup, work);
  IPP::Copy_Double(Count(n), re, taps);
}

void Fir::MinimumPhase(float* taps, unsigned n, unsigned fftSize) {
  if (n < 1) return;
  ScratchArray<double> wide(memoryProvider_, Count(n));
  IPP::Convert_FloatToDouble(Count(n), taps, wide.data());
  MinimumPhase(wide.data(), n, fftSize);
  IPP::Convert_DoubleToFloat(Count(n), wide.data(), taps);
}

}  // namespace DSP
