#include "vocoder/hop/phase_resetter.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/onset/onset_detector.h"
#include "engine/stream/numeric.h"
#include "vocoder/hop/region_kernels.h"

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
  scores.assign(static_cast<std::size_t>(bins), 0.0f);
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
  // How readily each region resets: by how much faster its energy rises than
  // a steady partial allows, and by how flat it is. At the very start of the
  // output every region resets.
  const bool resetAll = outPos == 0;
  if (!resetAll) {
    region_kernels::ScoreRegions(spectrum.peakCount,
                                 {.starts = spectrum.regionStarts.data(),
                                  .ends = spectrum.regionEnds.data(),
                                  .peaks = spectrum.peakBins.data(),
                                  .previous = spectrum.prevMagnitude.data(),
                                  .magnitude = spectrum.magnitude.data(),
                                  .sampleRate = static_cast<double>(geometry.SampleRate()),
                                  .fftSize = geometry.FFTSize(),
                                  .overlapCount = static_cast<float>(geometry.OverlapCount()),
                                  .readiness = readiness,
                                  .scores = scores.data()});
  }
  // A region resets when its score passes kResetScore; a bin reset earlier
  // in the transient region stays reset.
  region_kernels::ResetRegions(spectrum.peakCount,
                               {.starts = spectrum.regionStarts.data(),
                                .ends = spectrum.regionEnds.data(),
                                .scores = resetAll ? nullptr : scores.data(),
                                .threshold = kResetScore,
                                .rowSize = static_cast<int>(spectrum.phase.size()),
                                .phase = spectrum.phase.data(),
                                .synthPhase = spectrum.synthPhase.data(),
                                .marks = marks.Channel(channel)});
}

}  // namespace vmOskel_v1_2
