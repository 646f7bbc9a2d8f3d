#include "vocoder/hop/phase_resetter.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/onset/onset_detector.h"
#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// Onset resets touch only the bins above this, so low partials keep their
// continuity, and follow each other no closer than this.
constexpr double kOnsetResetHz = 1500.0;
constexpr double kResetSpacingSeconds = 0.003;
// The onset rule on the adapted novelty around the analysis position.
constexpr float kLoudOnset = 2.0f;
constexpr float kPeakOnset = 1.2f;
// A region is reset when its score passes this.
constexpr float kResetScore = 0.75f;

}  // namespace

void PhaseResetter::Init(int channels, int bins) {
  marks.Resize(channels, 0, bins, 0, true);
  samplesSinceReset = 100000;
}

void PhaseResetter::ResetAtOnset(const OnsetDetector& onsets, std::int64_t inPos,
                                 const HopGeometry& geometry,
                                 std::vector<ChannelSpectrum>& spectra) {
  const int hop = geometry.Ha();
  const float before = onsets.RmsAround(inPos - hop, hop);
  const float now = onsets.RmsAround(inPos, hop);
  const float after = onsets.RmsAround(inPos + hop, hop);
  const bool onset = now > kLoudOnset || (before < now && now > after && now > kPeakOnset);
  if (!onset ||
      !(static_cast<double>(samplesSinceReset) > kResetSpacingSeconds * geometry.SampleRate())) {
    return;
  }
  const int firstBin = RoundToInt(static_cast<float>(kOnsetResetHz * geometry.FFTSize() /
                                                     static_cast<double>(geometry.SampleRate())));
  for (ChannelSpectrum& spectrum : spectra) {
    std::copy(spectrum.phase.begin() + firstBin, spectrum.phase.begin() + geometry.Bins(),
              spectrum.synthPhase.begin() + firstBin);
  }
  samplesSinceReset = 0;
}

// How readily region k resets: by how much faster its energy rises than a
// steady partial allows, and by how flat it is.
float PhaseResetter::RegionScore(const ChannelSpectrum& spectrum, int region, float readiness,
                                 const HopGeometry& geometry) const {
  const auto index = static_cast<std::size_t>(region);
  const int start = spectrum.regionStarts[index];
  const int end = spectrum.regionEnds[index];
  float previousEnergy = 0.0f;
  float energy = 0.0f;
  float sum = 0.0f;
  for (int bin = start; bin < end; ++bin) {
    const float before = spectrum.prevMagnitude[static_cast<std::size_t>(bin)];
    const float now = spectrum.magnitude[static_cast<std::size_t>(bin)];
    previousEnergy += before * before;
    energy += now * now;
    sum += now;
  }
  const float peakHz = static_cast<float>(static_cast<double>(geometry.SampleRate()) *
                                          spectrum.peakBins[index] / geometry.FFTSize());
  // The energy a partial may gain per frame: more for low peaks (25 times
  // below 1500 Hz), less for high ones (twice above 3500 Hz).
  const float allowed = std::clamp(25.0f - (peakHz - 1500.0f) / 2000.0f * 23.0f, 2.0f, 25.0f) /
                        static_cast<float>(geometry.OverlapCount());
  const float rise = Ramp(energy, previousEnergy * (1.0f + allowed),
                          1e-9f + previousEnergy * (1.0f + 1.5f * allowed));
  const float peaked =
      Ramp(std::sqrt(energy * static_cast<float>(end - start)) / (1e-9f + sum), 1.0f, 1.5f);
  return 0.5f * readiness * (1.0f - peaked) + rise * readiness;
}

void PhaseResetter::ResetInTransient(int channel, const OnsetDetector& onsets, std::int64_t inPos,
                                     std::int64_t outPos, const HopPlan& plan,
                                     const HopGeometry& geometry, ChannelSpectrum& spectrum) {
  const float level = std::sqrt(onsets.RmsAround(inPos, geometry.Ha()));
  float readiness = Ramp(level, 0.8f, 1.5f) * 0.7f + 0.5f;
  // A region shortened by a close neighbour resets more readily.
  if (plan.transientFrames < plan.maxTransientFrames) {
    readiness *= std::sqrt(static_cast<float>(plan.maxTransientFrames) /
                           static_cast<float>(plan.transientFrames));
  }
  float* mark = marks.Channel(channel);
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const bool reset = outPos == 0 || RegionScore(spectrum, k, readiness, geometry) > kResetScore;
    const auto index = static_cast<std::size_t>(k);
    for (int bin = spectrum.regionStarts[index]; bin < spectrum.regionEnds[index]; ++bin) {
      if (reset || mark[bin] != 0.0f) {
        spectrum.synthPhase[static_cast<std::size_t>(bin)] =
            spectrum.phase[static_cast<std::size_t>(bin)];
        mark[bin] = 1.0f;
      }
    }
  }
}

}  // namespace vmOskel_v1_2
