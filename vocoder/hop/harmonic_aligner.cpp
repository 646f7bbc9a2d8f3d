#include "vocoder/hop/harmonic_aligner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/stream/numeric.h"
#include "vocoder/hop/phase_kernels.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {
namespace {

// Per micro-transience band: the transientness that maps to t = 0 and t = 1,
// the two weights that mix voicing and transientness, and the exponents of
// the tolerance near a harmonic and away from it.
struct BandRule {
  float tLow, tHigh, w1, w2, eNear, eFar;
};
constexpr std::array<BandRule, HopGeometry::kMicroBandCount> kBandRules = {{
    {1.5f, 1.9f, 0.6f, 0.7f, 1.6f, 2.5f},       // below 250 Hz
    {1.35f, 1.7f, 0.4f, 0.7f, 1.7f, 2.0f},      // 250 Hz to 1 kHz
    {1.07f, 1.2f, 0.2f, 0.6f, 0.4f, 0.8f},      // 1 to 4 kHz
    {1.04f, 1.12f, 0.15f, 0.4f, 0.52f, 0.55f},  // 4 to 10 kHz
    {1.03f, 1.1f, 0.1f, 0.2f, 0.55f, 0.55f},    // 10 kHz up
}};
// Noise-like or transient peaks above this frequency are always aligned.
constexpr std::uint64_t kFreeAlignmentHz = 4000;
// A tolerance that accepts any deviation.
constexpr float kAcceptAll = 10.0f;

float Clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

void HarmonicAligner::Init(int channels, int bins) {
  phaseDeviation.Resize(channels, 0, bins, 0, true);
  prevPhaseDeviation.Resize(channels, 0, bins, 0, true);
  acceptedBins.assign(static_cast<std::size_t>(bins), 0.0f);
  nextDeviations.assign(static_cast<std::size_t>(bins), 0.0f);
  pitchResidual = 0.0f;
}

void HarmonicAligner::BeginHop(bool run, float amount, double ratio, TransientStage stage,
                               int fftSize, int lastHa, int lastHs, const HopCueValues& cue,
                               float voicing) {
  active = run;
  if (!active) return;
  const double stretch = std::max(ratio, 1.0 / ratio);
  strength = static_cast<float>((std::exp(-5.0 * (stretch - 1.0)) + 1.0) * 1.4 * amount *
                                (stage == TransientStage::kTransient ? 0.5 : 1.0));
  maxTolerance = std::max(0.2f, 1.0f - 0.2f / strength);
  const float period = cue.period;
  spacing0 = static_cast<float>(fftSize) / period;
  const float periods = (pitchResidual + static_cast<float>(lastHa - lastHs)) / period;
  residual = period * (periods - NearestEven(periods));
  slope = -residual * kTwoPi / static_cast<float>(fftSize);
  lowBin = static_cast<int>(NearestEven(static_cast<float>(fftSize) * 0.9f / period));
  voicedness =
      Clamp01(static_cast<float>(std::pow(voicing, 1.7)) + 1.5f * voicing * (cue.stability - 0.5f));
}

HarmonicAligner::Tolerances HarmonicAligner::BandTolerances(float transientness, int band) const {
  const BandRule& rule = kBandRules[static_cast<std::size_t>(band)];
  const float t = Ramp(transientness, rule.tLow, rule.tHigh);
  const float v = voicedness;
  const float a = Clamp01((t + (v - t) * rule.w1) * (1.0f - rule.w2) + rule.w2 * std::sqrt(t * v));
  const auto tolerance = [&](float exponent) {
    const auto power = static_cast<float>(std::pow(a, exponent / strength));
    return kPi * std::min(power, maxTolerance);
  };
  return Tolerances{tolerance(rule.eNear), tolerance(rule.eFar)};
}

float HarmonicAligner::PeakTolerance(int channel, int bin, float deviation, float& spacing,
                                     const Tolerances& band, const HopCues& cues,
                                     TransientStage stage, const ChannelSpectrum& spectrum,
                                     const HopGeometry& geometry) const {
  const auto position = static_cast<float>(bin);
  const int harmonic = static_cast<int>(NearestEven(position / spacing));
  const float centre = static_cast<float>(harmonic) * spacing;
  float tolerance = band.farFromHarmonic;
  if (harmonic != 0 && centre - 2.0f < position && position < centre + 2.0f) {
    // A peak on a harmonic refines the spacing for the harmonics above it.
    const float perHarmonic = position / static_cast<float>(harmonic);
    spacing =
        perHarmonic + (spacing0 - perHarmonic) / std::sqrt(std::sqrt(static_cast<float>(harmonic)));
    tolerance = band.nearHarmonic + Ramp(std::fabs(position - centre), 0.7f, 2.0f) *
                                        (band.farFromHarmonic - band.nearHarmonic);
  }
  // A deviation that shrank over the last three looks is let in more readily.
  const float before = prevPhaseDeviation.Channel(channel)[bin];
  const float last = phaseDeviation.Channel(channel)[bin];
  if ((before > last && last > deviation && deviation > 0.0f) ||
      (before < last && last < deviation && deviation < 0.0f)) {
    tolerance *= 0.25f + 0.75f * Ramp(before / deviation, 1.0f, 4.0f);
  }
  // So is a peak that was accepted before.
  if (before == 0.0f && last == 0.0f) {
    tolerance += 0.2f * std::min(tolerance, kPi - tolerance);
  } else if (last == 0.0f) {
    tolerance += 0.15f * std::min(tolerance, kPi - tolerance);
  }
  const float noisy = Ramp(cues.BinTransient()[bin], 0.4f, 0.7f) +
                      (1.0f - Ramp(spectrum.peakiness[static_cast<std::size_t>(bin)], 2.0f, 6.0f));
  const bool high = static_cast<std::uint64_t>(bin) * geometry.SampleRate() >
                    static_cast<std::uint64_t>(geometry.FFTSize()) * kFreeAlignmentHz;
  if (noisy > 1.0f && high && stage != TransientStage::kTransient) tolerance = kAcceptAll;
  return tolerance;
}

void HarmonicAligner::Align(int channel, const HopGeometry& geometry, const HopCues& cues,
                            TransientStage stage, ChannelSpectrum& spectrum) {
  if (!active) return;
  const float* phase = spectrum.phase.data();
  float* synthesis = spectrum.synthPhase.data();
  float* deviations = phaseDeviation.Channel(channel);
  float* previousDeviations = prevPhaseDeviation.Channel(channel);
  const float* transientness = cues.BandTransientness(channel);
  const auto edges = geometry.MicroBandBins();
  // The pitch-synchronous phase of a bin: its analysis phase turned by the slope.
  const auto target = [&](int bin) {
    return static_cast<float>(static_cast<double>(slope) * bin + phase[bin]);
  };

  // The decisions are the peaks', made in order; the bins of consecutive
  // regions then move in one go. No region's update touches another region's
  // peak, so the later decisions see what they would have seen.
  float* accepted = acceptedBins.data();
  float* next = nextDeviations.data();
  const auto alignRun = [&](int begin, int end) {
    if (end <= begin) return;
    phase_kernels::AlignToPitchGrid(static_cast<std::size_t>(begin),
                                    static_cast<std::size_t>(end - begin), slope, phase, accepted,
                                    next, synthesis, deviations, previousDeviations);
  };
  int runStart = 0;
  int runEnd = 0;
  float spacing = spacing0;
  int k = 0;
  for (int band = 0; band < HopGeometry::kMicroBandCount && k < spectrum.peakCount; ++band) {
    const Tolerances tolerances = BandTolerances(transientness[band], band);
    for (; k < spectrum.peakCount; ++k) {
      const int peak = spectrum.peakBins[static_cast<std::size_t>(k)];
      if (peak >= edges[static_cast<std::size_t>(band) + 1]) break;
      if (peak < lowBin) continue;
      const int start = spectrum.regionStarts[static_cast<std::size_t>(k)];
      const int end = std::max(start, spectrum.regionEnds[static_cast<std::size_t>(k)]);
      if (start != runEnd) {
        alignRun(runStart, runEnd);
        runStart = start;
      }
      runEnd = end;
      const float deviation = WrapPhase(target(peak) - synthesis[peak]);
      const float tolerance = PeakTolerance(channel, peak, deviation, spacing, tolerances, cues,
                                            stage, spectrum, geometry);
      const bool take = std::fabs(deviation) <= tolerance;
      std::fill(accepted + start, accepted + end, take ? 1.0f : 0.0f);
      std::fill(next + start, next + end, take ? 0.0f : deviation);
    }
  }
  alignRun(runStart, runEnd);
}

void LockToPeaks(double ratio, int lastHa, int lastHs, float lockingWidth,
                 ChannelSpectrum& spectrum) {
  float selectivity = 0.0f;
  if (ratio > 1.0) {
    selectivity =
        std::sqrt(Ramp(static_cast<float>(lastHs) / static_cast<float>(lastHa), 1.0f, 4.0f));
  }
  const auto lo = static_cast<float>(0.5 * selectivity / lockingWidth + 0.5);
  const auto hi = static_cast<float>(4.0 * selectivity / lockingWidth + 0.5);
  // Consecutive regions touch; each run of them is locked in one go, every
  // bin knowing its region's peak.
  int* regionPeaks = spectrum.regionPeaks.data();
  const auto rowSize = static_cast<int>(spectrum.regionPeaks.size());
  const auto lockRun = [&](int begin, int end) {
    if (end <= begin) return;
    phase_kernels::LockToRegionPeaks(static_cast<std::size_t>(begin),
                                     static_cast<std::size_t>(end - begin), spectrum.phase.data(),
                                     spectrum.peakiness.data(), regionPeaks, lo, hi,
                                     spectrum.synthPhase.data());
  };
  int runStart = 0;
  int runEnd = 0;
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int start = spectrum.regionStarts[index];
    const int end = std::max(start, spectrum.regionEnds[index]);
    if (start != runEnd) {
      lockRun(runStart, runEnd);
      runStart = start;
    }
    runEnd = end;
    FillRegion(regionPeaks, start, end, spectrum.peakBins[index], rowSize);
  }
  lockRun(runStart, runEnd);
}

}  // namespace vmOskel_v1_2
