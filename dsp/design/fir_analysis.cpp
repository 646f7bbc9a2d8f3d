// Analyses of given filters: phase, group delay, residual phase, and the
// magnitude of IIR cascades on the transform grid.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/design/analog_design.h"
#include "dsp/design/cascade_response.h"
#include "dsp/design/fir.h"
#include "dsp/design/phase_unwrap.h"
#include "dsp/design/scratch_array.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/design_helpers.h"

namespace DSP {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Keeps the phase and group delay defined where the response vanishes.
constexpr float kPhaseGuard = 1e-6f;
constexpr double kDelayGuard = 1e-6;
// AnalyzePhase fits its linear phase on every 8th bin from bin 4, preferring
// bins of at least 0.3 of the peak magnitude or within 0.1 of unity.
constexpr unsigned kFirstFitBin = 4;
constexpr unsigned kFitBinStep = 8;
// Bins 4, 12, 20 and so on number fewer than eight below 128 points, so FitBins then returns all
// candidates whatever their magnitude.
constexpr unsigned kFewestFitBins = 8;
constexpr double kStrongFraction = 0.3;
constexpr double kUnityTolerance = 0.1;
// 8 points would give bins 0 to 4, leaving fit bin 4 without a successor to take a phase step to;
// 16 points give bins 0 to 8.
constexpr unsigned kSmallestAnalysis = 16;

int Count(unsigned n) {
  return static_cast<int>(n);
}

// Takes its argument by value because nth_element reorders it. An even count yields the upper of
// the two middle values, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Removes whole turns between neighbouring bins, in double precision.
void UnwrapTurns(std::vector<double>& phase) {
  // Runs upwards because each step is measured from the already corrected neighbour. Phases 3 and
  // -3 differ by -6, which rounds to one turn, so the second becomes about 3.28.
  for (std::size_t k = 1; k < phase.size(); ++k) {
    const double step = phase[k] - phase[k - 1];
    if (step > kPi) {
      phase[k] -= std::trunc(step / kTwoPi + 0.5) * kTwoPi;
    } else if (step < -kPi) {
      phase[k] += std::trunc(-step / kTwoPi + 0.5) * kTwoPi;
    }
  }
}

// The bins a linear phase is fitted on.
std::vector<unsigned> FitBins(const std::vector<double>& magnitude) {
  const double peak = *std::max_element(magnitude.begin(), magnitude.end());
  std::vector<unsigned> all;
  std::vector<unsigned> chosen;
  for (unsigned k = kFirstFitBin; k < magnitude.size(); k += kFitBinStep) {
    all.push_back(k);
    // The unity test keeps passband bins when a resonance raises the peak: with a peak of 4 the
    // first test needs 1.2, yet a bin at 0.95 still counts.
    if (magnitude[k] >= kStrongFraction * peak || std::abs(magnitude[k] - 1.0) < kUnityTolerance) {
      chosen.push_back(k);
    }
  }
  return chosen.size() < kFewestFitBins ? all : chosen;
}

// The median keeps a few odd steps, such as phase jumps at zeros of the response, from shifting
// the slope: 0.1, 0.1 and 3.2 give 0.1.
double MedianStep(const std::vector<double>& phase, const std::vector<unsigned>& bins) {
  std::vector<double> steps;
  for (const unsigned k : bins) {
    if (k + 1 < phase.size()) steps.push_back(phase[k + 1] - phase[k]);
  }
  return Median(std::move(steps));
}

// The slope is in radians per bin and the removed line passes through zero at bin 0, which is
// therefore left alone. A delay of 16 samples on 1024 points is a slope of about -0.098.
void RemoveSlope(std::vector<double>& phase, double slope) {
  for (std::size_t k = 1; k < phase.size(); ++k) {
    phase[k] -= static_cast<double>(k) * slope;
  }
}

void Store(float* magnitude, unsigned k, float value, bool multiply) {
  magnitude[k] = multiply ? magnitude[k] * value : value;
}

}  // namespace

bool Fir::PaddedSpectrum(const float* taps, unsigned n, unsigned fftSize, float* spectrum) {
  // The lookup alone is not enough: a set-up found for 1000 points is really a 1024-point one and
  // would overrun arrays sized for 1000.
  if (fftSize < 2 || !std::has_single_bit(fftSize)) return false;
  IPP::FFTState_Float* const setup = FindRealFFT(Count(fftSize));
  if (setup == nullptr) return false;
  ScratchArray<float> time(memoryProvider_, Count(fftSize));
  const unsigned used = std::min(n, fftSize);
  IPP::Copy_Float(Count(used), taps, time.data());
  IPP::Zero_Float(Count(fftSize - used), time.data() + used);
  // The output is interleaved real and imaginary parts of bins 0 to fftSize/2, hence fftSize + 2
  // floats: 18 values for 16 points.
  IPP::FFTForward_Float(time.data(), spectrum, setup, RealWorkBuffer(setup));
  return true;
}

void Fir::PhaseResponse(const float* taps, unsigned n, unsigned fftSize, float* phaseOut,
                        bool unwrap) {
  ScratchArray<float> spectrum(memoryProvider_, Count(fftSize + 2));
  if (!PaddedSpectrum(taps, n, fftSize, spectrum.data())) return;
  const float* const bins = spectrum.data();
  for (unsigned k = 0; k <= fftSize / 2; ++k) {
    // The guard goes on the real part only, so a bin of exactly 0 gives phase 0.
    phaseOut[k] = std::atan2(bins[2 * k + 1], bins[2 * k] + kPhaseGuard);
  }
  if (unwrap) UnwrapPhase(fftSize / 2 + 1, phaseOut);
}

void Fir::GroupDelay(const float* taps, unsigned n, unsigned fftSize, float* out, float reference) {
  // Checked up front because the results of the two PaddedSpectrum calls below are not looked at,
  // and a failed one would leave its spectrum unwritten.
  if (fftSize < 2 || !std::has_single_bit(fftSize) || FindRealFFT(Count(fftSize)) == nullptr) {
    return;
  }
  // With X the transform of h[k] and Y that of k h[k], the group delay is
  // Re(Y conj X) / |X|^2.
  const unsigned used = std::min(n, fftSize);
  ScratchArray<float> ramped(memoryProvider_, Count(used));
  for (unsigned k = 0; k < used; ++k) {
    ramped.data()[k] = static_cast<float>(k) * taps[k];
  }
  // One block holds both spectra, with y starting right after the fftSize + 2 values of x.
  ScratchArray<float> spectra(memoryProvider_, Count(2 * (fftSize + 2)));
  float* const x = spectra.data();
  float* const y = x + fftSize + 2;
  PaddedSpectrum(taps, used, fftSize, x);
  PaddedSpectrum(ramped.data(), used, fftSize, y);
  for (unsigned k = 0; k <= fftSize / 2; ++k) {
    const double re = x[2 * k];
    const double im = x[2 * k + 1];
    const double cross = y[2 * k] * re + y[2 * k + 1] * im;
    // Guarding both parts of the quotient pulls it towards the reference where X vanishes, so the
    // difference tends to 0. A unit tap at index 3 with reference 1 gives about 3 - 1 = 2.
    out[k] = static_cast<float>(
        (cross + kDelayGuard * reference) / (re * re + im * im + kDelayGuard) - reference);
  }
}

void Fir::AnalyzePhase(const float* taps, unsigned n, unsigned fftSize, float* magnitudeOut,
                       float* phaseOut, bool keepUnwrapped, float* phaseDelayOut) {
  // Below 16 points no bin pair is left to fit the linear phase on.
  if (fftSize < kSmallestAnalysis) return;
  ScratchArray<float> spectrum(memoryProvider_, Count(fftSize + 2));
  if (!PaddedSpectrum(taps, n, fftSize, spectrum.data())) return;
  const auto* const bins = IPP::Cast(spectrum.data());
  const unsigned count = fftSize / 2 + 1;
  if (magnitudeOut != nullptr) IPP::Magnitude_Complex_Float(Count(count), bins, magnitudeOut);
  if (phaseOut == nullptr && phaseDelayOut == nullptr) return;

  std::vector<double> magnitude(count);
  std::vector<double> phase(count);
  for (unsigned k = 0; k < count; ++k) {
    magnitude[k] = std::abs(std::complex<double>(bins[k]));
    phase[k] = std::atan2(bins[k].imag(), bins[k].real());
  }
  // Must precede the fit, as a wrap between two bins would put a step off by a whole turn.
  UnwrapTurns(phase);

  // The delay: the median phase step on the fit bins, then again on a
  // smoothed phase for what the first estimate left.
  const std::vector<unsigned> fit = FitBins(magnitude);
  RemoveSlope(phase, MedianStep(phase, fit));
  std::vector<double> smoothed(count);
  // The smoothing argument grows with the tap count: 1024 taps give 8 and 100 taps give 1.
  HannSmooth(phase.data(), smoothed.data(), count,
             static_cast<unsigned>(std::lround(n * 8.0 / 1024.0)));
  // The slope is measured on the smoothed phase but removed from the unsmoothed one, so the detail
  // of the residue survives.
  RemoveSlope(phase, MedianStep(smoothed, fit));

  // Whole turns of the median phase; bin 0 keeps its phase.
  std::vector<double> fitted;
  fitted.reserve(fit.size());
  for (const unsigned k : fit)
    fitted.push_back(phase[k]);
  // A median of 12.9 is 2.05 turns, so two turns (12.57) come off and about 0.33 remains.
  const double turns = std::round(Median(std::move(fitted)) / kTwoPi) * kTwoPi;
  for (unsigned k = 1; k < count; ++k)
    phase[k] -= turns;

  if (phaseOut != nullptr) {
    for (unsigned k = 0; k < count; ++k) {
      const double p = phase[k];
      // Rounding to the nearest turn wraps the value: 4 becomes about -2.28.
      phaseOut[k] = static_cast<float>(keepUnwrapped ? p : p - std::round(p / kTwoPi) * kTwoPi);
    }
  }
  if (phaseDelayOut != nullptr) {
    // Bin 0 has zero frequency, so the division below cannot be used there.
    phaseDelayOut[0] = 0.0f;
    for (unsigned k = 1; k < count; ++k) {
      // Phase delay is -phase / w with w = 2 pi k / fftSize, taken from the phase before the
      // wrapping applied to phaseOut. At bin 128 of 1024, w is about 0.785, so a phase of -0.785
      // is one sample.
      phaseDelayOut[k] = static_cast<float>(-phase[k] * fftSize / (kTwoPi * k));
    }
  }
}

void Fir::CascadeResponse(const double* taps, unsigned sections, float* magnitude, unsigned n,
                          bool multiply) {
  for (unsigned k = 0; k <= n / 2; ++k) {
    // Here n only sets the grid, from 0 to pi for even n, and no transform is needed. The product
    // is formed in double, so there is no integer division.
    const auto w = static_cast<float>(kTwoPi * k / n);
    Store(magnitude, k, CascadeMagnitude(w, taps, 2, sections), multiply);
  }
}

void Fir::AnalogCascadeResponse(const BiquadCoefficients* sections, unsigned count,
                                float* magnitude, unsigned n, float sampleRate, bool multiply) {
  for (unsigned k = 0; k <= n / 2; ++k) {
    const double frequency = static_cast<double>(k) * sampleRate / n;
    // Accumulated in double and rounded once at the end. With no sections it stays 1, which leaves
    // the array unchanged when multiplying.
    double product = 1.0;
    for (unsigned s = 0; s < count; ++s) {
      product *= AnalogMagnitude(sections[s], frequency);
    }
    Store(magnitude, k, static_cast<float>(product), multiply);
  }
}

}  // namespace DSP
