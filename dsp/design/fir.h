#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dsp/design/providers.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft.h"

namespace DSP {

struct BiquadCoefficients;
struct FirBand;

// Designs FIR filters in the frequency domain. Keeps set-ups of real
// single-precision transforms (magnitude designs) and of complex
// double-precision transforms on separate real and imaginary arrays
// (minimum-phase conversion), keyed by transform size in points, with their
// work buffers. Add a size before a routine needs it: a routine whose
// transform is missing, or whose size is not a power of two, returns without
// writing its output. With a memory provider the real set-ups, their work
// buffer and all scratch arrays come from the provider. One thread at a time.
class Fir {
 public:
  explicit Fir(MemoryProvider* provider = nullptr);
  // PrepareForLength for each real size, then AddComplexFFT for each complex size.
  Fir(const std::vector<int>& realSizes, const std::vector<int>& complexSizes,
      MemoryProvider* provider = nullptr);
  // A copy takes the other's provider and builds set-ups of its own.
  Fir(const Fir& other);
  // Takes the other's sizes (creating and dropping set-ups to match); keeps
  // its own provider.
  Fir& operator=(const Fir& other);
  ~Fir();

  // Adds the real transforms of n and 2n points.
  void PrepareForLength(int n);
  void PrepareForLengths(const std::vector<int>& lengths);
  // Make a transform of n points available (a size that is not a power of two
  // is served by the next larger one, but the design routines refuse it).
  void AddRealFFT(int n);
  void AddComplexFFT(int n);
  void AddComplexFFTs(const std::vector<int>& sizes);

  // The set-up stored for exactly n points (from the provider: the one of
  // order ceil(log2 n)), or null.
  IPP::FFTState_Float* FindRealFFT(int n) const;
  IPP::FFTState_Complex_Double_Deinterleaved* FindComplexFFT(int n) const;
  // The work buffer to use with a real set-up of this toolkit; null when the
  // set-up needs none.
  std::uint8_t* RealWorkBuffer(const IPP::FFTState_Float* setup);
  // Tells the provider, if any, how much memory the toolkit's sizes need.
  void ReportMemory() const;

  // FIR of n taps (n a power of two, its real transform added) from a
  // magnitude over bins 0 to n/2, with an optional phase per bin (zero phase
  // when null). With outLength 0 the result is linear phase: n - 1 taps
  // centred on out[n/2 - 1], then out[n - 1] = 0. With 0 < outLength <= n the
  // response is centred on out[outLength / 2] and has outLength taps. The
  // taps are multiplied by a Kaiser window of parameter kaiserBeta, unscaled.
  void DesignFromMagnitude(const float* magnitude, unsigned n, float kaiserBeta, float* out,
                           const float* phase = nullptr, unsigned outLength = 0);

  // Replaces n taps by the minimum-phase filter of the same magnitude
  // response, by the real cepstrum on fftSize points (a power of two of at
  // least n whose complex transform is added). Magnitudes are floored at
  // 1e-20 before their logarithm.
  void MinimumPhase(double* taps, unsigned n, unsigned fftSize);
  void MinimumPhase(float* taps, unsigned n, unsigned fftSize);

  // ---- Targets from parametric bands, and compound designs.

  // Target over bins 0 to n/2 of an n-point transform at sampleRate: the sum
  // of the bands' shapes in dB (inDb), or that sum as linear gain (0 below
  // -400 dB). Without bands: 0 dB everywhere.
  static void TargetFromBands(const FirBand* bands, unsigned count, float* out, unsigned n,
                              float sampleRate, bool inDb);
  // DesignFromMagnitude (linear phase), then MinimumPhase of its n - 1 taps on
  // fftSize points; out[n - 1] stays 0. Needs the real transform of n and the
  // complex one of fftSize.
  void DesignMinimumPhase(const float* magnitude, unsigned n, float kaiserBeta, float* out,
                          unsigned fftSize);
  // n taps (the last 0) of one filter whose response is the product of a
  // linear-phase, a minimum-phase and a maximum-phase design of the three
  // magnitudes (bins 0 to n/2), its peak moved to out[n/2 - 1] and windowed
  // again. Needs the real transforms of n and 2n and the complex one of 4n.
  void DesignMixedPhase(const float* minMagnitude, const float* linMagnitude,
                        const float* maxMagnitude, unsigned n, float kaiserBeta, float* out);
  // DesignMixedPhase of the bands' targets, each band split between the three
  // parts by its phaseMix.
  void DesignMixedPhaseFromBands(const FirBand* bands, unsigned count, unsigned n, float sampleRate,
                                 float kaiserBeta, float* out);

  // ---- Analysis of given filters, on bins 0 to fftSize/2 of the first
  // min(n, fftSize) taps zero-padded to fftSize points (its real transform
  // added).

  // Phase in radians, unwrapped across bins when asked.
  void PhaseResponse(const float* taps, unsigned n, unsigned fftSize, float* phaseOut, bool unwrap);
  // Group delay in samples minus `reference`; where the response vanishes it
  // tends to 0.
  void GroupDelay(const float* taps, unsigned n, unsigned fftSize, float* out, float reference);
  // Magnitude, and the phase left after the best linear phase (a delay) and a
  // whole number of turns are removed, wrapped to +-pi unless keepUnwrapped,
  // with that residue as a phase delay in samples. Null outputs are skipped;
  // fftSize must be at least 16.
  void AnalyzePhase(const float* taps, unsigned n, unsigned fftSize, float* magnitudeOut,
                    float* phaseOut, bool keepUnwrapped, float* phaseDelayOut);
  // Magnitude of a cascade of digital biquads (the IIRCascade layout) at bins
  // k = 0 to n/2 (w = 2 pi k / n), written or multiplied into `magnitude`.
  static void CascadeResponse(const double* taps, unsigned sections, float* magnitude, unsigned n,
                              bool multiply);
  // Magnitude of a chain of analog sections at f = k sampleRate / n.
  static void AnalogCascadeResponse(const BiquadCoefficients* sections, unsigned count,
                                    float* magnitude, unsigned n, float sampleRate, bool multiply);

 private:
  // Forward transform of the first min(n, fftSize) taps, zero-padded, into
  // spectrum (fftSize + 2 values); false when the transform is missing.
  bool PaddedSpectrum(const float* taps, unsigned n, unsigned fftSize, float* spectrum);

  unsigned MemoryEstimate() const;
  void Notify() const;

  MemoryProvider* memoryProvider_;
  FFTProvider* fftProvider_;  // the memory provider's second base, if it has one
  IppVector<std::uint8_t> realWorkBuffer_;
  IppVector<std::uint8_t> complexWorkBuffer_;
  std::map<int, std::shared_ptr<IPP::FFTState_Float>> realFFTs_;
  std::map<int, std::shared_ptr<IPP::FFTState_Complex_Double_Deinterleaved>> complexFFTs_;
  int largestRealSize_ = 0;
  int largestComplexSize_ = 0;
};

}  // namespace DSP
