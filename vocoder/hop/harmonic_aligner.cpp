#include "vocoder/hop/harmonic_aligner.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/stream/numeric.h"
#include "vocoder/hop/peak_measure_kernels.h"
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
// A peak this far from its harmonic's centre, in bins, takes the tolerance
// near a harmonic; from the second distance on the one away from it.
constexpr float kNearHarmonicDistance = 0.7f;
constexpr float kFarFromHarmonicDistance = 2.0f;

float Clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

void HarmonicAligner::Init(int channels, int bins) {
  phaseDeviation.Resize(channels, 0, bins, 0, true);
  prevPhaseDeviation.Resize(channels, 0, bins, 0, true);
  acceptedBins.assign(static_cast<std::size_t>(bins), 0.0f);
  nextDeviations.assign(static_cast<std::size_t>(bins), 0.0f);
  for (IppVector<float>* row : {&peakDeviations, &shrinkFactors, &bonusWeights, &acceptAny})
    row->assign(static_cast<std::size_t>(bins), 0.0f);
  harmonicGuesses.assign(static_cast<std::size_t>(bins), 0.0f);
  for (IppVector<float>* row : {&onHarmonics, &harmonicDistances, &nearTolerances, &farTolerances,
                                &acceptedPeaks, &nextPeakDeviations})
    row->assign(static_cast<std::size_t>(bins), 0.0f);
  for (IppVector<float>& row : refinedSpacings)
    row.assign(static_cast<std::size_t>(bins), 0.0f);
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

void HarmonicAligner::Align(int channel, const HopGeometry& geometry, const HopCues& cues,
                            TransientStage stage, ChannelSpectrum& spectrum) {
  if (!active || spectrum.peakCount == 0) return;
  // The regions' bins move in one run, from the first examined region's
  // start to the last region's end.
  assert(RegionsTouch(spectrum));
  const float* phase = spectrum.phase.data();
  float* synthesis = spectrum.synthPhase.data();
  float* deviations = phaseDeviation.Channel(channel);
  float* previousDeviations = prevPhaseDeviation.Channel(channel);
  const float* transientness = cues.BandTransientness(channel);
  const auto edges = geometry.MicroBandBins();

  // Noise-like or transient peaks above this bin are aligned outside a
  // transient: bin * rate > fftSize * 4000 in whole numbers.
  const bool anyFree = stage != TransientStage::kTransient && geometry.SampleRate() > 0;
  const int freeAbove = anyFree ? static_cast<int>(static_cast<std::uint64_t>(geometry.FFTSize()) *
                                                   kFreeAlignmentHz / geometry.SampleRate())
                                : std::numeric_limits<int>::max();
  // No region's update touches another region's peak, so every peak's
  // inputs can be measured before any region moves.
  const auto measuresFrom = [&](int first) {
    const auto offset = static_cast<std::size_t>(first);
    return phase_kernels::PeakMeasures{
        peakDeviations.data() + offset,
        shrinkFactors.data() + offset,
        bonusWeights.data() + offset,
        acceptAny.data() + offset,
        harmonicGuesses.data() + offset,
        {refinedSpacings[0].data() + offset, refinedSpacings[1].data() + offset,
         refinedSpacings[2].data() + offset}};
  };
  phase_kernels::MeasurePeaks(static_cast<std::size_t>(spectrum.peakCount),
                              spectrum.peakBins.data(), slope, freeAbove, spacing0,
                              {phase, synthesis, deviations, previousDeviations,
                               cues.BinTransient(), spectrum.peakiness.data()},
                              measuresFrom(0));

  // Peaks ascend, so the ones below lowBin come first, and every peak lies
  // below the last band's top edge (half the transform).
  const int count = spectrum.peakCount;
  const int* peaks = spectrum.peakBins.data();
  const int* starts = spectrum.regionStarts.data();
  const int* ends = spectrum.regionEnds.data();
  int first = 0;
  while (first < count && peaks[first] < lowBin)
    ++first;
  if (first == count) return;
  // The walk along the harmonic grid goes peak by peak, in order (a peak on
  // a harmonic moves the spacing on for the peaks above it); the decisions
  // from where it leaves each peak are then taken a vector of peaks at a time.
  const int examined = count - first;  // the peaks from lowBin up
  float* onHarmonic = onHarmonics.data();
  float* distance = harmonicDistances.data();
  phase_kernels::WalkHarmonicGrid(static_cast<std::size_t>(examined), peaks + first, spacing0,
                                  spacing0, measuresFrom(first), onHarmonic + first,
                                  distance + first);
  // Each band's peaks take its tolerances.
  float* near = nearTolerances.data();
  float* far = farTolerances.data();
  int k = first;
  for (int band = 0; band < HopGeometry::kMicroBandCount && k < count; ++band) {
    const int top = edges[static_cast<std::size_t>(band) + 1];
    int end = k;
    while (end < count && peaks[end] < top)
      ++end;
    if (end == k) continue;
    const Tolerances tolerances = BandTolerances(transientness[band], band);
    std::fill(near + k, near + end, tolerances.nearHarmonic);
    std::fill(far + k, far + end, tolerances.farFromHarmonic);
    k = end;
  }
  assert(k == count);
  float* acceptedPeak = acceptedPeaks.data();
  float* nextPeak = nextPeakDeviations.data();
  phase_kernels::DecidePeaks(static_cast<std::size_t>(examined), measuresFrom(first),
                             {onHarmonic + first, distance + first, near + first, far + first,
                              kNearHarmonicDistance, kFarFromHarmonicDistance, kAcceptAll},
                             acceptedPeak + first, nextPeak + first);
  float* accepted = acceptedBins.data();
  float* next = nextDeviations.data();
  // Both rows of a region at once, in plain stores (the linear pass below
  // then reads them long after they were written).
  const auto rowSize = static_cast<int>(acceptedBins.size());
  for (int j = first; j < count; ++j) {
    const int start = starts[j];
    const int end = std::max(start, ends[j]);
    FillRegion(accepted, start, end, acceptedPeak[j], rowSize);
    FillRegion(next, start, end, nextPeak[j], rowSize);
  }
  const int runStart = starts[first];
  const int runEnd = std::max(runStart, ends[count - 1]);
  phase_kernels::AlignToPitchGrid(static_cast<std::size_t>(runStart),
                                  static_cast<std::size_t>(runEnd - runStart), slope, phase,
                                  accepted, next, synthesis, deviations, previousDeviations);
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
  // bin knowing its region's peak phases. The peaks move with the rest and
  // then take their own phases back.
  const float* phase = spectrum.phase.data();
  float* synthesis = spectrum.synthPhase.data();
  float* peakPhases = spectrum.regionPeakPhases.data();
  float* peakSynthesis = spectrum.regionPeakSynthesis.data();
  const auto rowSize = static_cast<int>(spectrum.regionPeakPhases.size());
  int runStart = 0;
  int runEnd = 0;
  int runPeak = 0;  // the run's first region
  const auto lockRun = [&](int nextPeak) {
    if (runEnd > runStart) {
      phase_kernels::LockToRegionPeaks(
          static_cast<std::size_t>(runStart), static_cast<std::size_t>(runEnd - runStart), phase,
          spectrum.peakiness.data(), peakPhases, peakSynthesis, lo, hi, synthesis);
      for (int k = runPeak; k < nextPeak; ++k) {
        const auto index = static_cast<std::size_t>(k);
        const int peak = spectrum.peakBins[index];
        if (spectrum.regionStarts[index] <= peak && peak < spectrum.regionEnds[index])
          synthesis[peak] = peakSynthesis[peak];
      }
    }
    runPeak = nextPeak;
  };
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int start = spectrum.regionStarts[index];
    const int end = std::max(start, spectrum.regionEnds[index]);
    if (start != runEnd) {
      lockRun(k);
      runStart = start;
    }
    runEnd = end;
    const int peak = spectrum.peakBins[index];
    FillRegion(peakPhases, start, end, phase[peak], rowSize);
    FillRegion(peakSynthesis, start, end, synthesis[peak], rowSize);
  }
  lockRun(spectrum.peakCount);
}

}  // namespace vmOskel_v1_2
