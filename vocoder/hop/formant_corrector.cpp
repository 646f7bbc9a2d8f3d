#include "vocoder/hop/formant_corrector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"
#include "foundation/kit/one_pole_passes.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/formant_corrector_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// The fundamental assumed for the envelope, Hz.
constexpr double kAssumedF0 = 500.0;
// The one-pole smoothing along frequency: its "time constant" in Hz per
// smoothing unit, and how many passes each way.
constexpr double kSmoothingHz = 0.12 * kAssumedF0;
constexpr int kSmoothingPasses = 8;
// The cepstral envelope takes over below these frequencies.
constexpr double kCepstralTopHz = 4.0;
constexpr double kCepstralBlendHz = 9.0;
// The gains follow with these time constants, seconds.
constexpr float kGainSeconds = 0.01f;
constexpr float kTransientGainSeconds = 0.005f;
// Bins below 0.8 x the assumed fundamental keep their magnitudes.
constexpr double kLowestCorrectedShare = 0.8;

}  // namespace

void FormantCorrector::Init(int channels, const HopGeometry& geometry) {
  const int bins = geometry.Bins();
  cepstrumSize = geometry.FFTSize() / 4;
  cepstralBins = geometry.FFTSize() / 8 + 1;
  cepstrumFft.SetSize(cepstrumSize);
  envelope.assign(static_cast<std::size_t>(bins), 0.0f);
  cepstrum.assign(2 * static_cast<std::size_t>(cepstralBins), 0.0f);
  cepstralEnvelope.assign(static_cast<std::size_t>(cepstrumSize), 0.0f);
  gainRow.assign(static_cast<std::size_t>(bins), 0.0f);
  smoothingScratch.assign(static_cast<std::size_t>(bins), 0.0f);
  sourceBins.assign(static_cast<std::size_t>(bins), 0);
  sourceFactor = 0.0f;
  gains.Resize(channels, 0, bins, 0, true);
  gains.Fill(1.0f);
}

void FormantCorrector::Envelope(const FormantSettings& settings, const HopGeometry& geometry,
                                const float* magnitude) {
  const int bins = geometry.Bins();
  const double rate = geometry.SampleRate();
  const int fftSize = geometry.FFTSize();
  // The bins from binsUsed on hold 0: the first of them gives their level.
  const int measured = std::min(geometry.BinsUsed() + 1, bins);
  formant_corrector_kernels::LevelsDb(static_cast<unsigned>(measured), magnitude, envelope.data());
  std::fill(envelope.begin() + measured, envelope.begin() + bins, envelope[measured - 1]);

  // A lifter at the quefrency of the assumed fundamental, shorter when the
  // envelope is read lower down or smoothed more.
  cepstrumFft.Forward(envelope.data(), cepstrum.data());
  const int quefrency = RoundToInt(static_cast<float>(rate * cepstrumSize / fftSize / kAssumedF0));
  const int cutoff = std::clamp(
      RoundToInt(static_cast<float>((quefrency - 2) / static_cast<double>(settings.smoothing) *
                                    std::min(settings.factor, 1.0f))),
      2, cepstralBins);
  for (int part = 0; part < 2; ++part) {
    cepstrum[2 * static_cast<std::size_t>(cutoff - 2) + part] *= 0.75f;
    cepstrum[2 * static_cast<std::size_t>(cutoff - 1) + part] *= 0.25f;
  }
  IPP::Zero_Float(2 * (cepstralBins - cutoff), cepstrum.data() + 2 * cutoff);
  cepstrumFft.Inverse(cepstrum.data(), cepstralEnvelope.data());

  const float coefficient = DSP::OnePoleCoefficient(
      static_cast<float>(settings.smoothing * kSmoothingHz), static_cast<float>(fftSize / rate));
  float* level = envelope.data();
  IPP::OnePoleForwardBackward_Float(bins, coefficient, kSmoothingPasses, level,
                                    smoothingScratch.data());

  const int top =
      std::min(RoundToInt(static_cast<float>(kCepstralTopHz * fftSize / rate)), cepstrumSize - 1);
  const int blendEnd =
      std::min(RoundToInt(static_cast<float>(kCepstralBlendHz * fftSize / rate)), cepstrumSize);
  for (int bin = 0; bin < top; ++bin)
    level[bin] = cepstralEnvelope[static_cast<std::size_t>(bin)];
  for (int bin = top; bin < blendEnd; ++bin) {
    const float weight = static_cast<float>(blendEnd - bin) / static_cast<float>(blendEnd - top);
    level[bin] += (cepstralEnvelope[static_cast<std::size_t>(bin)] - level[bin]) * weight;
  }
}

// The gains of the bins from binsUsed on would scale magnitudes of 0 and
// add nothing to the energies: they are left out.
void FormantCorrector::TargetGains(const FormantSettings& settings, int bins, int binsUsed,
                                   const float* magnitude) {
  FindSourceBins(settings.factor, bins);
  const int inside = std::min(sourceCount, binsUsed);
  formant_corrector_kernels::LevelGains(static_cast<unsigned>(inside), envelope.data(),
                                        sourceBins.data(), settings.amount, gainRow.data());
  // Bins whose source lies beyond the spectrum repeat the last gain (that of
  // a zero difference when none lies inside).
  if (sourceCount < binsUsed) {
    const float lastGain =
        sourceCount > 0 ? gainRow[static_cast<std::size_t>(sourceCount - 1)] : 1.0f;
    std::fill(gainRow.begin() + sourceCount, gainRow.begin() + binsUsed, lastGain);
  }
  if (!settings.preserveEnergy) return;
  float energy = 0.0f;
  float corrected = 0.0f;
  formant_corrector_kernels::Energies(static_cast<unsigned>(binsUsed), magnitude, gainRow.data(),
                                      &energy, &corrected);
  const float keep = std::sqrt(energy / (corrected + 1e-12f));
  IPP::MulConstInPlace_Float(bins, gainRow.data(), keep);
}

// The bin each bin's level difference reads, factor x bin rounded, for the
// bins where that lies inside the spectrum; they come first.
void FormantCorrector::FindSourceBins(float factor, int bins) {
  assert(static_cast<std::size_t>(bins) == sourceBins.size());
  if (sourceFactor == factor) return;
  sourceFactor = factor;
  sourceCount = 0;
  for (int bin = 0; bin < bins; ++bin) {
    const int source = RoundToInt(static_cast<float>(factor * static_cast<float>(bin)));
    if (source >= bins) break;
    sourceBins[static_cast<std::size_t>(bin)] = source;
    sourceCount = bin + 1;
  }
}

void FormantCorrector::Correct(int channel, const FormantSettings& settings, TransientStage stage,
                               int lastHa, const HopGeometry& geometry, float* magnitude) {
  if (!Active(settings)) return;
  const int bins = geometry.Bins();
  const int binsUsed = geometry.BinsUsed();
  Envelope(settings, geometry, magnitude);
  TargetGains(settings, bins, binsUsed, magnitude);

  // Before the first hop lastHa is 0: the gains keep their values.
  const float seconds = stage == TransientStage::kTransient ? kTransientGainSeconds : kGainSeconds;
  const float follow = DSP::OnePoleCoefficient(
      seconds, static_cast<float>(static_cast<double>(geometry.SampleRate()) / lastHa));
  float* gain = gains.Channel(channel);
  for (int bin = 0; bin < binsUsed; ++bin)
    gain[bin] += follow * (gainRow[static_cast<std::size_t>(bin)] - gain[bin]);

  const int first =
      std::min(RoundToInt(static_cast<float>(kLowestCorrectedShare * kAssumedF0 *
                                             geometry.FFTSize() / geometry.SampleRate())),
               bins - 1);
  for (int bin = first; bin < binsUsed; ++bin)
    magnitude[bin] *= gain[bin];
}

}  // namespace vmOskel_v1_2
