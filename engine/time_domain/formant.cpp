#include "engine/time_domain/formant.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/stream/numeric.h"
#include "engine/time_domain/formant_kernels.h"
#include "foundation/kit/one_pole_passes.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/index_math.h"
#include "foundation/math/one_pole.h"
#include "foundation/math/window_functions.h"

namespace vmOskel_v1_2 {
namespace {

// A frame covers at least 1.5 times this (90 ms), so that the lowest
// fundamental searched shows several periods.
constexpr double kShortFrameSeconds = 0.06;
constexpr unsigned kSmallestFrame = 128;
// The fundamentals searched, in Hz.
constexpr double kHighestFundamental = 800.0;
constexpr double kLowestFundamental = 100.0;
// The pitch estimate sees a spectrum flattened up to the first frequency,
// faded out up to the second and silent above.
constexpr double kWhitenFlatHz = 4000.0;
constexpr double kWhitenEndHz = 6000.0;
// The whitening floor is a fraction of the mean power, scaled by the rate
// relative to this one.
constexpr double kFloorReferenceRate = 44100.0;
// Below the first width (Hz) the envelope is the liftered one alone; it blends
// into the smoothed spectrum up to the second.
constexpr double kLifteredOnlyHz = 4.0;
constexpr double kLifteredBlendHz = 9.0;
// The smoothed-spectrum envelope spans this fraction of the fundamental,
// times the smoothing setting, over this many forward and backward passes.
constexpr double kSmoothingWidth = 0.12;
constexpr int kSmoothingPasses = 8;
// Bins below this fraction of the fundamental keep their values.
constexpr double kUntouchedBelow = 0.8;
// Floors that keep every quotient finite on silence.
constexpr float kEnvelopeFloor = 1e-6f;
constexpr double kWhitenFloor = 1e-6;
constexpr double kEnergyFloor = 1e-12;
// Time constants (s) of the energy normalisation and of the gains.
constexpr float kNormSeconds = 0.05f;
constexpr float kGainSeconds = 0.0015f;

// Calls visit(ringIndex, offset, length) for the one or two pieces that
// `count` samples from `position` on occupy in a ring of ringLength samples.
template <class Visit>
void ForRingPieces(std::int64_t position, unsigned count, unsigned ringLength, Visit visit) {
  assert(count <= ringLength);
  const auto start =
      static_cast<unsigned>(NonNegativeModulo(position, static_cast<int>(ringLength)));
  const unsigned first = std::min(count, ringLength - start);
  visit(start, 0u, first);
  if (first < count) visit(0u, first, count - first);
}

int Int(unsigned value) {
  return static_cast<int>(value);
}

}  // namespace

void Formant::Init(unsigned channels, float rate, unsigned capacity) {
  assert(channels >= 1 && rate > 0.0f);
  sampleRate = rate;
  channelCount = channels;
  blockCapacity = capacity;

  const double shortest = 1.5 * RoundToInt(static_cast<float>(kShortFrameSeconds * sampleRate));
  frameLength = kSmallestFrame;
  if (shortest > kSmallestFrame) {
    frameLength = 2 * kSmallestFrame;
    while (frameLength < shortest)
      frameLength *= 2;
  }
  binCount = frameLength / 2 + 1;
  hop = frameLength / 4;
  smallFrameLength = frameLength / 4;
  smallBinCount = frameLength / 8 + 1;

  fft.SetSize(Int(frameLength));
  smallFft.SetSize(Int(smallFrameLength));
  envelopeSmoothing.Setup(frameLength, frameLength / 8, frameLength);
  frameBuffer.assign(frameLength, 0.0f);
  window.assign(frameLength, 0.0f);
  power.assign(binCount, 0.0f);
  powerHead.assign(binCount, 0.0f);
  cepstralEnvelope.assign(binCount, 0.0f);
  smallSpectrum.assign(2 * smallBinCount, 0.0f);
  gains.assign(binCount, 0.0f);
  energyNorm.assign(channelCount, 1.0f);
  whitened.assign(2 * binCount, 0.0f);
  correlation.assign(frameLength, 0.0f);
  smoothedPower.assign(binCount, 0.0f);
  smoothingScratch.assign(binCount, 0.0f);
  previousLag.assign(channelCount, 0u);
  fundamentals.assign(channelCount, 0.0f);
  sourceBin.assign(binCount, 0);
  sourceRatio = 0.0f;

  FixBinBounds();
  BuildWindows();

  // A call adds at most `capacity` samples to the input ring, which still
  // holds less than a frame it has not analysed: frameLength + capacity slots
  // keep every sample a frame will read. The frames of one call advance less
  // than capacity + hop, so the output ring's unread samples and the partial
  // sums after them span less than frameLength + capacity as well.
  const int ringLength = Int(frameLength + capacity);
  input.Resize(Int(channels), 0, ringLength, 0, true);
  output.Resize(Int(channels), 0, ringLength, 0, true);
  spectra.Resize(Int(channels), 0, Int(2 * binCount), 0, true);
  gainState.Resize(Int(channels), 0, Int(binCount), 0, true);

  const float framesPerSecond = sampleRate / static_cast<float>(hop);
  normCoefficient = DSP::OnePoleCoefficient(kNormSeconds, framesPerSecond);
  gainCoefficient = DSP::OnePoleCoefficient(kGainSeconds, framesPerSecond);

  Restart();
}

void Formant::BuildWindows() {
  // Scaled so that the squared windows of frames a hop apart add up to 1:
  // analysis and synthesis with the same window then reconstruct the input.
  DSP::HannPowerWindow(window.data(), Int(frameLength), DSP::kWindowNormNone, 1.0f);
  double sumOfSquares = 0.0;
  for (const float w : window)
    sumOfSquares += static_cast<double>(w) * w;
  IPP::MulConstInPlace_Float(Int(frameLength), window.data(),
                             static_cast<float>(std::sqrt(hop / sumOfSquares)));

  // The whitened spectrum fades out between the two bounds on a raised cosine.
  const unsigned fadeLength = whitenEnd - whitenFadeStart;
  whitenFade.assign(fadeLength, 0.0f);
  for (unsigned i = 0; i < fadeLength; ++i) {
    whitenFade[i] = static_cast<float>(
        0.5 * std::cos(std::numbers::pi * i / static_cast<double>(fadeLength)) + 0.5);
  }
}

void Formant::FixBinBounds() {
  // The refined lag reaches one sample either side of the search range; it
  // stays at least 1 and below half the frame at any rate.
  const int halfFrame = Int(frameLength / 2);
  lagMin = std::clamp(static_cast<int>(sampleRate / kHighestFundamental), 2, halfFrame - 2);
  lagMax = std::clamp(static_cast<int>(sampleRate / kLowestFundamental), lagMin, halfFrame - 2);

  const double binsPerHz = frameLength / static_cast<double>(sampleRate);
  const auto nearestEven = [](double bins) {
    return static_cast<unsigned>(std::lrint(static_cast<float>(bins)));
  };
  whitenFadeStart = std::min(binCount - 2, nearestEven(kWhitenFlatHz * binsPerHz));
  whitenEnd = std::min(binCount - 1, nearestEven(kWhitenEndHz * binsPerHz) + 1);
  const auto nearest = [](double bins) {
    return static_cast<unsigned>(RoundToInt(static_cast<float>(bins)));
  };
  envelopeBlendStart = std::min(nearest(kLifteredOnlyHz * binsPerHz), smallFrameLength - 1);
  envelopeBlendEnd = std::min(nearest(kLifteredBlendHz * binsPerHz), smallFrameLength);
}

void Formant::Restart() {
  input.Clear();
  output.Clear();
  spectra.Clear();
  gainState.Fill(1.0f);
  std::fill(energyNorm.begin(), energyNorm.end(), 1.0f);
  std::fill(previousLag.begin(), previousLag.end(), 0u);
  std::fill(fundamentals.begin(), fundamentals.end(), 0.0f);
  inputCount = 0;
  readPosition = 0;
  analysisPosition = static_cast<std::int64_t>(hop) - frameLength;
  synthesisPosition = analysisPosition;
}

void Formant::SetWarpRatio(float ratio) {
  assert(ratio > 0.0f && std::isfinite(ratio));
  warpRatio = ratio;
}

void Formant::Process(float* const* in, unsigned n, unsigned inOffset, float* const* out,
                      unsigned outOffset, unsigned* produced) {
  assert(frameLength > 0 && produced != nullptr && n <= blockCapacity);
  *produced = 0;
  if (n == 0) return;

  // All input goes into the ring before any output is written, so that in and
  // out may be the same buffers.
  const auto ringLength = static_cast<unsigned>(input.Capacity());
  for (unsigned c = 0; c < channelCount; ++c) {
    float* ring = input.Channel(Int(c));
    const float* from = in[c] + inOffset;
    ForRingPieces(inputCount, n, ringLength, [&](unsigned at, unsigned offset, unsigned length) {
      IPP::Copy_Float(Int(length), from + offset, ring + at);
    });
  }
  inputCount += n;

  while (analysisPosition + frameLength <= inputCount) {
    AnalyseFrame();
    if (amount != 0.0f && warpRatio != 1.0f) WarpSpectra();
    SynthesiseFrame();
    analysisPosition += hop;
    synthesisPosition += hop;
  }

  // Samples below the next frame's start have received every frame.
  const std::int64_t ready = synthesisPosition - readPosition;
  if (ready <= 0) return;
  const auto count = static_cast<unsigned>(ready);
  for (unsigned c = 0; c < channelCount; ++c) {
    const float* ring = output.Channel(Int(c));
    float* to = out[c] + outOffset;
    ForRingPieces(readPosition, count, ringLength,
                  [&](unsigned at, unsigned offset, unsigned length) {
                    IPP::Copy_Float(Int(length), ring + at, to + offset);
                  });
  }
  readPosition += ready;
  *produced = count;
}

void Formant::AnalyseFrame() {
  const auto ringLength = static_cast<unsigned>(input.Capacity());
  for (unsigned c = 0; c < channelCount; ++c) {
    const float* ring = input.Channel(Int(c));
    ForRingPieces(analysisPosition, frameLength, ringLength,
                  [&](unsigned at, unsigned offset, unsigned length) {
                    IPP::Mul_Float(Int(length), ring + at, window.data() + offset,
                                   frameBuffer.data() + offset);
                  });
    fft.Forward(frameBuffer.data(), spectra.Channel(Int(c)));
  }
}

void Formant::SynthesiseFrame() {
  const auto ringLength = static_cast<unsigned>(output.Capacity());
  const unsigned overlap = frameLength - hop;
  for (unsigned c = 0; c < channelCount; ++c) {
    fft.Inverse(spectra.Channel(Int(c)), frameBuffer.data());
    IPP::MulInPlace_Float(Int(frameLength), window.data(), frameBuffer.data());
    float* ring = output.Channel(Int(c));
    ForRingPieces(synthesisPosition, overlap, ringLength,
                  [&](unsigned at, unsigned offset, unsigned length) {
                    IPP::AddInPlace_Float(Int(length), frameBuffer.data() + offset, ring + at);
                  });
    // The last hop receives its first frame: what the ring held there is stale.
    ForRingPieces(synthesisPosition + overlap, hop, ringLength,
                  [&](unsigned at, unsigned offset, unsigned length) {
                    IPP::Copy_Float(Int(length), frameBuffer.data() + overlap + offset, ring + at);
                  });
  }
}

void Formant::WarpSpectra() {
  for (unsigned c = 0; c < channelCount; ++c)
    WarpChannel(c);
}

void Formant::WarpChannel(unsigned channel) {
  float* spectrum = spectra.Channel(Int(channel));
  kernels::PowerSpectrum(binCount, spectrum, power.data());
  std::copy_n(power.data(), binCount, powerHead.data());
  smallFft.Forward(powerHead.data(), smallSpectrum.data());

  const float fundamentalHz = EstimateFundamental(channel);
  fundamentals[channel] = fundamentalHz;
  LifterEnvelope(fundamentalHz);
  SmoothPower(fundamentalHz);
  // The lowest bins, narrower than the smoothing can resolve, take the
  // liftered envelope.
  for (unsigned i = 0; i < envelopeBlendStart; ++i)
    power[i] = cepstralEnvelope[i];
  const double blendWidth = envelopeBlendEnd - static_cast<double>(envelopeBlendStart);
  for (unsigned i = envelopeBlendStart; i < envelopeBlendEnd; ++i) {
    const double weight = (envelopeBlendEnd - static_cast<double>(i)) / blendWidth;
    power[i] += static_cast<float>((cepstralEnvelope[i] - power[i]) * weight);
  }

  ComputeGains(channel);

  const auto firstBin = static_cast<unsigned>(std::min(
      RoundToInt(static_cast<float>(kUntouchedBelow * fundamentalHz * frameLength / sampleRate)),
      Int(binCount - 1)));
  const float* smoothedGains = gainState.Channel(Int(channel));
  formant_kernels::ScalePairs(binCount - firstBin, smoothedGains + firstBin,
                              spectrum + 2 * firstBin);
}

// Estimates the fundamental in Hz from the peak of the autocorrelation of
// the whitened, band-limited power spectrum in `power`.
float Formant::EstimateFundamental(unsigned channel) {
  const auto meanPower = static_cast<float>(IPP::Sum_Float(Int(binCount), power.data()) /
                                            static_cast<double>(frameLength));
  envelopeSmoothing.Smooth(power.data(), smoothedPower.data());

  const auto floor = static_cast<float>(std::max(0.2 * meanPower, kWhitenFloor) * sampleRate /
                                        kFloorReferenceRate);
  kernels::WhitenBins(whitenEnd, power.data(), smoothedPower.data(), whitenPower, floor,
                      kernels::NegativeEnvelope::kCountsByMagnitude, whitened.data());
  for (unsigned i = whitenFadeStart; i < whitenEnd; ++i)
    whitened[2 * i] *= whitenFade[i - whitenFadeStart];
  std::fill(whitened.begin() + 2 * whitenEnd, whitened.end(), 0.0f);
  // The lag is read off the curvature of the peak, which the cosine
  // transform's running sum would blur: this transform stays an FFT.
  fft.Inverse(whitened.data(), correlation.data());

  const float* r = correlation.data();
  int lag = DSP::ArgMaxInRange(r, lagMin, lagMax);
  // A peak near half the lag is the true period when it is nearly as strong,
  // or somewhat weaker but the previous frame had chosen a shorter period.
  const int half = lag / 2;
  if (half - 1 >= lagMin) {
    const int halfLag = DSP::ArgMaxInRange(r, half - 1, half + 1);
    const bool nearlyAsStrong = static_cast<float>(1.4 * r[halfLag]) > r[lag];
    const bool fairlyStrong = static_cast<float>(1.9 * r[halfLag]) > r[lag];
    if (nearlyAsStrong || (fairlyStrong && 0.6 * lag > previousLag[channel])) lag = halfLag;
  }
  previousLag[channel] = static_cast<unsigned>(lag);

  const float curvature = 2.0f * r[lag] - r[lag + 1] - r[lag - 1];
  auto refined = static_cast<float>(lag);
  if (curvature != 0.0f) {
    refined = static_cast<float>(lag + (r[lag + 1] - r[lag - 1]) / (2.0 * curvature));
  }
  refined = std::clamp(refined, static_cast<float>(lag - 1), static_cast<float>(lag + 1));
  return static_cast<float>(sampleRate / static_cast<double>(refined));
}

// Low-pass filters the head of the power spectrum across bins, cutting below
// the ripple of the harmonics, into cepstralEnvelope.
void Formant::LifterEnvelope(float fundamentalHz) {
  // Where the harmonics' ripple lies in the transform of the spectrum's head.
  const int ripple = RoundToInt(static_cast<float>(
      smallFrameLength * static_cast<double>(sampleRate) / (frameLength * double{fundamentalHz})));
  const float narrowing = std::min(static_cast<float>(1.0 / warpRatio), 1.0f);
  const double cutoff = std::max(ripple - 2, 0) / static_cast<double>(smoothing) * narrowing;
  const int lastElement = Int(smallBinCount);
  const int cut =
      std::clamp(RoundToInt(static_cast<float>(std::min(cutoff, static_cast<double>(lastElement)))),
                 2, lastElement);

  float* s = smallSpectrum.data();
  s[2 * (cut - 2)] *= 0.75f;
  s[2 * (cut - 2) + 1] *= 0.75f;
  s[2 * (cut - 1)] *= 0.25f;
  s[2 * (cut - 1) + 1] *= 0.25f;
  std::fill(s + 2 * cut, s + 2 * smallBinCount, 0.0f);
  smallFft.Inverse(s, cepstralEnvelope.data());
  IPP::ThresholdLowerInPlace_Float(Int(smallFrameLength), cepstralEnvelope.data(), kEnvelopeFloor);
}

// Smooths `power` across bins by forward and backward one-pole passes whose
// width follows the fundamental.
void Formant::SmoothPower(float fundamentalHz) {
  const auto widthHz =
      static_cast<float>(kSmoothingWidth * smoothing * fundamentalHz / std::max(warpRatio, 1.0f));
  const float step = DSP::OnePoleCoefficient(widthHz, static_cast<float>(frameLength) / sampleRate);
  IPP::OnePoleForwardBackward_Float(Int(binCount), step, kSmoothingPasses, power.data(),
                                    smoothingScratch.data());
}

// Per-bin gains from the envelope in `power`, kept at the frame's energy and
// smoothed over time into gainState.
void Formant::ComputeGains(unsigned channel) {
  FindSourceBins();
  formant_kernels::EnvelopeGains(sourceCount, power.data(), sourceBin.data(), amount, gains.data());
  // Bins whose source lies beyond the spectrum repeat the gain below them.
  const float lastGain = sourceCount > 0 ? gains[sourceCount - 1] : 1.0f;
  std::fill(gains.begin() + sourceCount, gains.end(), lastGain);

  // powerHead still holds the frame's unsmoothed power.
  float energyIn = 0.0f;
  float energyOut = 0.0f;
  formant_kernels::Energies(binCount, powerHead.data(), gains.data(), &energyIn, &energyOut);
  const auto restore = static_cast<float>(
      std::sqrt(static_cast<double>(energyIn) / (static_cast<double>(energyOut) + kEnergyFloor)));
  float& norm = energyNorm[channel];
  norm += normCoefficient * (restore - norm);
  IPP::MulConstInPlace_Float(Int(binCount), gains.data(), norm);

  formant_kernels::FollowGains(binCount, gains.data(), gainCoefficient,
                               gainState.Channel(Int(channel)));
}

// The bin each bin's gain reads the envelope at, bin / warpRatio rounded, for
// the bins where that lies inside the spectrum; they come first.
void Formant::FindSourceBins() {
  if (sourceRatio == warpRatio) return;
  sourceRatio = warpRatio;
  const auto inverseWarp = static_cast<float>(1.0 / warpRatio);
  // Source bins that round to binCount or beyond lie outside the spectrum.
  const double beyondSpectrum = binCount - 0.5;
  sourceCount = 0;
  for (unsigned i = 0; i < binCount; ++i) {
    const auto source = static_cast<float>(i * static_cast<double>(inverseWarp));
    if (!(source < beyondSpectrum)) break;
    sourceBin[i] = RoundToInt(source);
    sourceCount = i + 1;
  }
}

}  // namespace vmOskel_v1_2
