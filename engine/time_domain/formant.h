// Formant stage of the time-domain mode: moves the spectral envelope of a
// multichannel signal by a frequency ratio and keeps its harmonics in place.
#pragma once

#include <cstdint>

#include "engine/analysis/pitch/lag_smoothing.h"
#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"

namespace vmOskel_v1_2 {

// Short-time Fourier analysis and overlap-add resynthesis at 75 % overlap. In
// every frame and channel it estimates the fundamental, derives an envelope
// whose detail follows it, and scales each bin by sqrt(envelope at
// bin / warpRatio over envelope at bin), mixed in by the amount, kept at the
// frame's energy and smoothed over time.
//
// Output sample t is input sample t; it leaves once input sample
// t + FrameLength() - Hop() has arrived. Init sizes everything, so Process,
// Restart and the accessors allocate nothing. A call passes at most
// `capacity` samples and gives room for n + Hop() output samples per channel.
class Formant {
 public:
  Formant() = default;
  virtual ~Formant() = default;

  // channels >= 1, sampleRate in Hz (8000 to 384000), capacity: the most
  // samples per channel that one Process call passes. Called once.
  void Init(unsigned channels, float sampleRate, unsigned capacity);

  // Back to the state Init left: no samples received, rings cleared, the
  // per-channel memory of lags, energy and gains at its start. Parameters stay.
  void Restart();

  // Takes n samples per channel from in[c] + inOffset and writes every output
  // sample completed so far to out[c] + outOffset; *produced receives their
  // number (at most n + Hop() - 1). in and out may be the same table.
  void Process(float* const* in, unsigned n, unsigned inOffset, float* const* out,
               unsigned outOffset, unsigned* produced);

  // The output envelope at frequency f is the input envelope at
  // f / ratio; ratio > 0. Takes effect from the next frame.
  void SetWarpRatio(float ratio);
  // 0 leaves the spectra unchanged, 1 applies the full envelope gain. The
  // owner clamps it.
  float GetAmount() const { return amount; }
  void SetAmount(float value) { amount = value; }
  // Larger values give a smoother envelope. The owner clamps it.
  float GetSmoothing() const { return smoothing; }
  void SetSmoothing(float value) { smoothing = value; }

  unsigned FrameLength() const { return frameLength; }
  unsigned Hop() const { return hop; }
  // The fundamental (Hz) that the pitch estimate of the channel's last warped
  // frame found; 0 before the first.
  float Fundamental(unsigned channel) const { return fundamentals[channel]; }

 private:
  void BuildWindows();
  void FixBinBounds();
  void AnalyseFrame();
  void SynthesiseFrame();
  // Moves every channel's spectral envelope of the frame by the warp ratio,
  // one channel at a time.
  void WarpSpectra();
  void WarpChannel(unsigned channel);
  float EstimateFundamental(unsigned channel);
  void LifterEnvelope(float fundamentalHz);
  void SmoothPower(float fundamentalHz);
  void ComputeGains(unsigned channel);
  void FindSourceBins();

  float warpRatio = 1.0f;
  float sampleRate = 0.0f;
  float smoothing = 1.0f;
  float amount = 1.0f;
  float normCoefficient = 0.0f;  // one-pole step of the energy normalisation, per frame
  float gainCoefficient = 0.0f;  // one-pole step of the gain smoothing, per frame
  unsigned channelCount = 0;
  unsigned blockCapacity = 0;  // most samples per channel in one Process call

  IPP::FFTHolder fft;              // frameLength points
  IPP::FFTHolder smallFft;         // smallFrameLength points
  LagSmoothing envelopeSmoothing;  // the whitening's envelope, lags up to an eighth of the frame
  // The whitening divides each bin by this power of the envelope's magnitude,
  // plus a floor.
  static constexpr double kWhitenExponent = 0.95;
  kernels::FloatPower whitenPower{kWhitenExponent};
  unsigned frameLength = 0;
  unsigned binCount = 0;
  unsigned hop = 0;
  unsigned smallFrameLength = 0;
  unsigned smallBinCount = 0;

  // Bounds fixed by the sample rate and frame length.
  int lagMin = 0;                   // shortest period searched (800 Hz), samples
  int lagMax = 0;                   // longest period searched (100 Hz), samples
  unsigned whitenFadeStart = 0;     // bins from here fade out of the pitch estimate
  unsigned whitenEnd = 0;           // bins from here are left out of it
  unsigned envelopeBlendStart = 0;  // bins below take the liftered envelope alone
  unsigned envelopeBlendEnd = 0;    // bins from here take the smoothed spectrum alone

  IppVector<float> frameBuffer;
  IppVector<float> window;
  IppVector<float> power;
  IppVector<float> powerHead;
  IppVector<float> cepstralEnvelope;
  IppVector<float> smallSpectrum;
  IppVector<float> gains;
  IppVector<float> energyNorm;
  IppVector<float> whitened;          // packed
  IppVector<float> correlation;       // frameLength: lags of the whitened spectrum
  IppVector<float> smoothedPower;     // binCount
  IppVector<float> smoothingScratch;  // binCount, for the smoothing's passes
  IppVector<float> whitenFade;        // raised cosine over the whitening's fade-out bins
  IppVector<unsigned> previousLag;
  IppVector<float> fundamentals;  // per channel, the last frame's estimate
  IppVector<int> sourceBin;  // envelope bin read for each bin's gain, for the first sourceCount
  unsigned sourceCount = 0;
  float sourceRatio = 0.0f;  // the warp ratio sourceBin was found for; 0 before any

  DSP::DataTail input;      // ring of received samples
  DSP::DataTail output;     // ring accumulating the overlap-add
  DSP::DataTail spectra;    // one packed spectrum per channel
  DSP::DataTail gainState;  // time-smoothed gains per channel

  std::int64_t inputCount = 0;         // samples received since Init or Restart
  std::int64_t readPosition = 0;       // next output sample to deliver
  std::int64_t analysisPosition = 0;   // input position of the next frame's first sample
  std::int64_t synthesisPosition = 0;  // output position of the next frame's first sample
};

}  // namespace vmOskel_v1_2
