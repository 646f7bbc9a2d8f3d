/*
 * Estimates the pitch period of one frame in two ways that share the frame buffer, score_ and
 * firstFrame_. Analyze whitens the autocorrelation, then picks, rates and masks its peaks one by
 * one, and can turn them into a list of candidates. AnalyzeSmoothed instead blends the plain
 * autocorrelation into what score_ already holds and looks for the lag near that score's peak.
 * Setup must come before either, and Reset clears the score and the frame state they carry between
 * calls.
 */
#include "engine/analysis/pitch/pitch.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/analysis/pitch/lag_search.h"
#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/index_math.h"
#include "foundation/math/one_pole.h"

namespace vmOskel_v1_2 {
namespace {

// A crossfade shape in [0, shapeCount): (shapeCount + 0.4) times a power of
// the periodicity, rounded, so that clearly periodic frames get the highest.
unsigned ShapeIndex(double periodicity, double exponent, unsigned shapeCount) {
  assert(shapeCount >= 1);
  const double scaled = (shapeCount + 0.4) * std::pow(periodicity, exponent);
  // Written as a negation so that NaN also takes the top index. With 8 shapes and exponent 1, a
  // periodicity of 0.5 scales to 4.2 and gives 4, and anything from about 0.834 up gives 7.
  if (!(scaled < shapeCount - 1.0)) return shapeCount - 1;
  return static_cast<unsigned>(RoundDoubleToInt(scaled));
}

// 1 - rival / peak, at least 0: how far the peak stands above its rivals.
float Periodicity(float rival, float peak) {
  // A rival of 0.3 against a peak of 0.6 gives 0.5, and a rival above a positive peak gives 0. The
  // peak must not be 0; both callers see to that.
  return static_cast<float>(std::max(1.0 - static_cast<double>(rival) / peak, 0.0));
}

}  // namespace

void Pitch::Setup(float sampleRate, unsigned minLag, unsigned maxLag, unsigned hop) {
  assert(sampleRate > 0.0f && minLag >= 1 && minLag <= maxLag && hop >= 1);
  sampleRate_ = sampleRate;
  defaultMinLag_ = minLag;
  defaultMaxLag_ = maxLag;

  // Two and a half of the longest periods, so that the longest still repeats
  // clearly within the frame.
  const auto frameLength = static_cast<unsigned>(2.5 * maxLag);
  // The autocorrelation comes first because its FFT size sets the length of the score and is
  // handed to the refinement.
  autocorrelation_.Setup(sampleRate, frameLength);
  score_.resize(autocorrelation_.FftSize());
  refinement_.Setup(sampleRate, autocorrelation_.FftSize());

  constexpr double kMedianSeconds = 0.08;
  // At 48000 Hz with a hop of 256 this is 0.08 * 48000 / 256 = 15 estimates; long hops still get
  // 3.
  const auto medianLength =
      static_cast<unsigned>(std::max(3, RoundDoubleToInt(kMedianSeconds * sampleRate / hop)));
  // The history starts at the frequency of the mean lag: lags 40 to 760 at 48000 Hz give 96000 /
  // 800 = 120 Hz.
  const auto middleFrequency = static_cast<float>(2.0 * sampleRate / (minLag + maxLag));
  median_.Reset(medianLength, middleFrequency);
  Reset();
}

// The median history is left as it is; Setup refills it.
void Pitch::Reset() {
  firstFrame_ = true;
  previousLag_ = 0;
  std::fill(score_.begin(), score_.end(), 0.0f);
}

// Both frames are gathered around the same position, so the longer one decides. The refinement
// size counts even while refinement is off, so the span does not change with the switch.
unsigned Pitch::GetSpan() const {
  return std::max(GetFrameLength(), GetRefineSize());
}

const float* Pitch::GetSpectrum() const {
  return refine_ ? refinement_.Spectrum() : autocorrelation_.Spectrum();
}

Pitch::LagRange Pitch::ResolveRange(Util::Optional<unsigned> minLag,
                                    Util::Optional<unsigned> maxLag) const {
  const LagRange range{static_cast<int>(minLag.IsSet() ? minLag.Value() : defaultMinLag_),
                       static_cast<int>(maxLag.IsSet() ? maxLag.Value() : defaultMaxLag_)};
  // The upper bound matters because the frame length and the score were sized from defaultMaxLag_.
  assert(range.min >= 1 && range.min <= range.max && range.max <= static_cast<int>(defaultMaxLag_));
  return range;
}

// Fills the buffer from which the autocorrelation is then computed, so it must run before Whitened
// or Plain. The energy is that of the level-limited frame, to match the correlation; only the RMS
// is divided by the level, which takes the limiting back out.
float Pitch::GatherFrameEnergy(const FrameSource& source, int position, float* rmsOut) {
  const std::span<float> frame = autocorrelation_.Frame();
  GatherFrame(source, position, frame);
  const float level = LimitFrameLevel(frame);
  const float energy = IPP::SumOfSquares_Float(static_cast<int>(frame.size()), frame.data());
  if (rmsOut != nullptr) {
    *rmsOut = static_cast<float>(std::sqrt(static_cast<double>(energy) / frame.size()) / level);
  }
  return energy;
}

void Pitch::GatherRefinementFrame(const FrameSource& source, int position) {
  GatherFrame(source, position, refinement_.Frame());
  LimitFrameLevel(refinement_.Frame());
  refinement_.Transform();
}

float Pitch::Analyze(const float* const* channels, unsigned channelCount, unsigned length,
                     unsigned* periodOut, unsigned* shapeOut, unsigned shapeCount, float* rmsOut,
                     int position, unsigned /*hop*/, bool wrap, Util::Optional<unsigned> minLag,
                     Util::Optional<unsigned> maxLag, std::vector<PitchCandidate>* candidates) {
  assert(sampleRate_ > 0.0f && (candidates == nullptr || candidates->size() >= 2));
  const FrameSource source{channels, channelCount, length, wrap};
  const LagRange range = ResolveRange(minLag, maxLag);
  const float energy = GatherFrameEnergy(source, position, rmsOut);
  autocorrelation_.Whitened(energy, score_);
  MaskFallingStart(score_, static_cast<unsigned>(range.max));
  // The refinement spectrum must be ready before ranking, since RankPeaks refines every lag on it.
  if (refine_) GatherRefinementFrame(source, position);

  const RankedPeaks ranked = RankPeaks(range, shapeOut, shapeCount, candidates);
  if (candidates != nullptr) CompleteCandidateList(*candidates, ranked.octaveRatio);
  // Cleared only after ranking, which still has to see whether this was the first frame.
  firstFrame_ = false;
  if (periodOut != nullptr) *periodOut = static_cast<unsigned>(RoundToInt(ranked.bestLag));
  return ranked.bestLag;
}

Pitch::RankedPeaks Pitch::RankPeaks(LagRange range, unsigned* shapeOut, unsigned shapeCount,
                                    std::vector<PitchCandidate>* candidates) {
  // The last record is reserved for the median, so 5 records mean 4 peaks; without a list only the
  // best peak is sought.
  const std::size_t count = candidates != nullptr ? candidates->size() - 1 : 1;
  RankedPeaks ranked;
  float peak = 0.0f;  // height of the first peak, against which every candidate is rated
  for (std::size_t c = 0; c < count; ++c) {
    int peakLag = BestLag(score_, range.min, range.max);
    if (!firstFrame_) {
      const OctaveChoice choice = CorrectOctave(score_, peakLag, range.min);
      peakLag = choice.lag;
      if (c == 0) ranked.octaveRatio = choice.halfLagRatio;
    }
    const PeakFit fit = FitParabola(score_, peakLag);
    if (c == 0) peak = fit.value;
    // The region is that of the corrected lag. When a peak was moved down from lag 200 to 100, the
    // score around 200 stays unmasked and can still come up as a later candidate.
    const PeakRegion region = FindValleys(score_, peakLag);
    const float rival = StrongestRival(score_, peakLag, region);
    if (c == 0 && shapeOut != nullptr) {
      // A peak of exactly 0, as silence can give, has no ratio to form and counts as 0.25: with 8
      // shapes, index 2.
      const float periodicity = peak == 0.0f ? 0.25f : Periodicity(rival, peak);
      *shapeOut = ShapeIndex(periodicity, 1.1, shapeCount);
    }
    const float lag = refine_ ? refinement_.RefineLag(fit.lag) : fit.lag;
    if (c == 0) ranked.bestLag = lag;
    if (candidates != nullptr) {
      // Each candidate is trusted at most as much as the one ranked above it.
      const double clarity = std::sqrt(Periodicity(rival, std::max(peak, 1e-12f)));
      // Strengths multiply down the list: clarities of 0.9 and 0.8 give 0.9 and then 0.72.
      const double strength = c == 0 ? clarity : (*candidates)[c - 1].strength * clarity;
      (*candidates)[c] =
          MakePitchCandidate(static_cast<double>(sampleRate_) / lag, static_cast<float>(strength));
    }
    // Masking comes last in the pass because the fit, the valleys and the rival all read the
    // scores it overwrites. Regions masked in earlier passes no longer count as rivals.
    MaskRegion(score_, region);
  }
  return ranked;
}

// The order matters: the median takes its strength from the last ranked candidate before the
// octave alternative may replace that one. Half the lag is twice the frequency, so a first
// candidate of 110 Hz and strength 0.8 with a ratio of 0.5 adds 220 Hz at 0.4. With two records,
// the alternative takes the place of the first.
void Pitch::CompleteCandidateList(std::vector<PitchCandidate>& records, float octaveRatio) {
  const std::size_t n = records.size();
  const float median = median_.Push(records[0].frequencyHz);
  records[n - 1] = MakePitchCandidate(median, static_cast<float>(0.9 * records[n - 2].strength));
  if (octaveRatio > 0.0f) {
    records[n - 2] = MakePitchCandidate(
        2.0 * records[0].frequencyHz,
        static_cast<float>(static_cast<double>(records[0].strength) * octaveRatio));
  }
  // Without refinement there is no spectrum to weigh with.
  if (refine_) WeighByHarmonics(records);
}

void Pitch::WeighByHarmonics(std::vector<PitchCandidate>& records) const {
  // Two passes in place of a scratch list: the magnitudes are cheap to find again.
  float strongest = 0.0f;
  for (const PitchCandidate& record : records) {
    strongest = std::max(strongest, refinement_.HarmonicMagnitude(record.frequencyHz));
  }
  for (PitchCandidate& record : records) {
    // The record with the strongest harmonics keeps nearly all its strength and the others shrink
    // in proportion. The small term avoids 0 / 0 when no harmonic has any magnitude. The records
    // are not sorted again, so strengths may no longer descend.
    const double share = refinement_.HarmonicMagnitude(record.frequencyHz) / (strongest + 1e-9);
    record.strength = static_cast<float>(record.strength * share);
  }
}

float Pitch::AnalyzeSmoothed(const float* const* channels, unsigned channelCount, unsigned length,
                             unsigned* periodOut, unsigned* shapeOut, unsigned shapeCount,
                             float* rmsOut, int position, unsigned hop, bool wrap,
                             Util::Optional<unsigned> minLag, Util::Optional<unsigned> maxLag) {
  assert(sampleRate_ > 0.0f && hop >= 1);
  const FrameSource source{channels, channelCount, length, wrap};
  const LagRange range = ResolveRange(minLag, maxLag);
  // The score is updated once per hop, so the filter runs at the hop rate: 187.5 Hz for a hop of
  // 256 at 48000 Hz.
  const float coefficient =
      DSP::OnePoleCoefficient(smoothingTime_, sampleRate_ / static_cast<float>(hop));
  const float energy = GatherFrameEnergy(source, position, rmsOut);
  const std::span<const float> correlation = autocorrelation_.Plain();
  // Each lag moves by the same fraction towards the new correlation: with a coefficient of 0.25, a
  // score of 0.4 and a correlation of 0.8 give 0.5. From a cleared score the first call therefore
  // ranks lags just as the correlation does.
  for (unsigned i = 0; i < autocorrelation_.BinCount(); ++i) {
    score_[i] +=
        static_cast<float>((static_cast<double>(correlation[i]) - score_[i]) * coefficient);
  }

  int k = DSP::ArgMaxInRange(score_.data(), range.min, range.max);
  // Switch to the doubled lag when it scores nearly as well and the last
  // estimate was already well above this one.
  if (!firstFrame_ && 2 * k + 1 <= range.max) {
    const int doubled = DSP::ArgMaxInRange(score_.data(), 2 * k - 1, 2 * k + 1);
    // For k = 100 the previous lag must exceed 150 and the doubled lag must score more than two
    // thirds of the score at k: 0.5 against 0.6 passes, 0.4 does not.
    if (1.5 * score_[doubled] > score_[k] && previousLag_ > static_cast<unsigned>(3 * k / 2)) {
      k = doubled;
    }
  }

  // The lag itself comes from the unsmoothed autocorrelation near that peak.
  const int first = std::max(range.min, RoundDoubleToInt(0.8 * k));
  const int last = std::min(range.max, RoundDoubleToInt(1.2 * k));
  const int p = DSP::ArgMaxInRange(correlation.data(), first, last);
  const float height = std::max(correlation[p], 0.0f);
  const double divisor = std::max(height, 1e-6f);
  // Each neighbour pulls the lag its way by half its height relative to the peak, at most half a
  // sample. For p = 100 with heights 0.4, 0.8 and 0.6 the pulls are 0.25 and 0.375, so the lag is
  // 100.125. The cap matters when p lies at the edge of the search and a neighbour is higher.
  const double towardsBelow = std::min(0.5 * std::max(correlation[p - 1], 1e-6f) / divisor, 0.5);
  const double towardsAbove = std::min(0.5 * std::max(correlation[p + 1], 1e-6f) / divisor, 0.5);
  const auto lag = static_cast<float>(p - towardsBelow + towardsAbove);

  if (shapeOut != nullptr) {
    // The energy is the frame's autocorrelation at lag 0, so the ratio is a normalised
    // correlation; a nearly silent frame gets 0.1 instead of a division by almost nothing.
    const float periodicity =
        energy > 1e-12f ? static_cast<float>(static_cast<double>(height) / energy) : 0.1f;
    *shapeOut = ShapeIndex(periodicity, 1.0, shapeCount);
  }
  if (periodOut != nullptr) *periodOut = static_cast<unsigned>(p);
  // The next call's test for the doubled lag compares against this integer lag.
  previousLag_ = static_cast<unsigned>(p);
  firstFrame_ = false;
  return lag;
}

}  // namespace vmOskel_v1_2
