/*
 * Measures a hop's pitch period, its steadiness, the smoothed voicing and two kinds of transience.
 * Update asks the tracker for a period and a strength: the strength moves the voicing, and the
 * period is compared with a history and then joins it. The two transience measures follow, each
 * stepping its own position in whole measure hops to a point ahead of inPos; they share one frame
 * buffer, refilled before each step. Init has to come first, since it sizes the rows that the
 * later calls write into.
 */
#include "vocoder/hop/hop_cues.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/pitch/pitch_streaming.h"
#include "engine/stream/numeric.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/band_input.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {
namespace {

// The period history spans this long.
constexpr float kPeriodHistorySeconds = 0.1f;
// The voicing follows the tracker's strength with this time constant; the
// strength is quantised so that 1 gives exactly 1.
constexpr float kVoicingSeconds = 0.02f;
// The extra 0.4 leaves room for a strength just under 1: 0.997 gives 255.6, which rounds to 256
// and so to 1 after the division.
constexpr double kStrengthSteps = 256.4;
constexpr float kStrengthScale = 256.0f;
// A mean deviation of this share of the mean period counts as fully unsteady.
constexpr float kUnsteadyDeviation = 0.06f;
// The Bark-band transience: its window and release, overlap and grouping.
constexpr float kTransienceWindowSeconds = 0.003f;
constexpr float kTransienceReleaseSeconds = 0.001f;
constexpr int kTransienceOverlap = 4;
constexpr int kTransienceGrouping = 2;
// Its peak hold covers this share of the half frame.
constexpr float kHoldShare = 0.3f;
// How far ahead of the analysis position each measure runs, as a share of
// the half frame.
constexpr double kTransienceLead = 0.15;

}  // namespace

void HopCues::Init(int channelCount, const HopGeometry& geometry) {
  sampleRate = geometry.SampleRate();
  channels = channelCount;
  halfFrame = geometry.HalfFrame();
  const float rate = static_cast<float>(sampleRate);

  voicing = 0.0f;
  // The entry count is fixed here from the hop at Init: 4800 samples at 48000 Hz with a hop of 600
  // make 8 entries. Update never resizes it, so with another hop length the history spans another
  // time.
  const float historyFrames = NearestEven(
      static_cast<float>(rate * kPeriodHistorySeconds / static_cast<float>(geometry.Ha())));
  // At least one entry, because Stability divides by the count and writes to the last entry.
  periodHistory.assign(std::max<std::size_t>(1, static_cast<std::size_t>(historyFrames)),
                       kDefaultPeriod);

  microTransience.Init(channels, rate, static_cast<unsigned>(halfFrame / 2));
  microPos = 0;
  bandTransientness.Resize(channels, 0, HopGeometry::kMicroBandCount, 0, true);
  microHopOutput.Resize(channels, 0, HopGeometry::kMicroBandCount, 0, true);

  transience.InitByTime(channels, rate, static_cast<int>(sampleRate), kTransienceWindowSeconds,
                        kTransienceReleaseSeconds, kTransienceOverlap, true);
  transience.SetBandGrouping(kTransienceGrouping);
  transience.SetOutputFFTSize(geometry.FFTSize());
  transiencePos = 0;
  // Read after the grouping is set; the band rows and the peak holds all take their size from it.
  const auto bands = static_cast<std::size_t>(transience.GetBandCount());
  transienceBands.assign(bands, 0.0f);
  transienceHeld.assign(bands, 0.0f);
  binTransient.assign(static_cast<std::size_t>(geometry.Bins()), 0.0f);
  // The measure's latency comes off the held span before it is counted in measure hops. With a
  // half frame of 3600, a latency of 120 and a hop of 48, (1080 - 120) / 48 holds 20 hops.
  int hold = RoundToInt(
      (kHoldShare * static_cast<float>(halfFrame) - static_cast<float>(transience.GetLatency())) /
      static_cast<float>(transience.GetHop()));
  // Also catches a zero or negative result, when the latency uses up the whole span, before the
  // cast to unsigned.
  if (hold < 2) hold = 1;
  runningMax.resize(bands);
  for (RunningMax<float>& peakHold : runningMax)
    peakHold.Init(static_cast<unsigned>(hold), 0.0f);

  // Sized for the longer of the two measure hops, since both measures read their input through
  // this buffer.
  const int measureHop = std::max(static_cast<int>(microTransience.GetHop()), transience.GetHop());
  frameBuffer.Resize(channels, 0, measureHop, 0, true);
}

HopCueValues HopCues::Update(const BandInput& input, const PitchStreaming* tracker,
                             std::int64_t inPos, int lastHa, bool analyse) {
  float strength = 0.0f;
  const float period = TrackPeriod(tracker, inPos, analyse, &strength);
  const float target = NearestEven(static_cast<float>(strength * kStrengthSteps)) / kStrengthScale;
  // Before the first hop lastHa is 0: the rate is infinite and the voicing stays.
  const float hopRate = static_cast<float>(static_cast<double>(sampleRate) / lastHa);
  // One step per vocoder hop, so the coefficient is derived from the hop rate, which follows the
  // previous advance. With no pitch the target is 0 and the voicing decays instead of dropping at
  // once.
  voicing += DSP::OnePoleCoefficient(kVoicingSeconds, hopRate) * (target - voicing);
  const HopCueValues values{period, Stability(period)};
  RunMicroTransience(input, inPos, analyse);
  RunTransience(input, inPos, analyse);
  return values;
}

float HopCues::TrackPeriod(const PitchStreaming* tracker, std::int64_t inPos, bool analyse,
                           float* strength) const {
  *strength = 0.0f;
  if (!analyse || tracker == nullptr) return kDefaultPeriod;
  // The test below is negated so that a NaN pitch also ends in the default period, not just zero
  // or a negative one.
  const float hz = tracker->PitchAt(inPos, strength);
  // Where nothing is tracked the period is the default, with no strength.
  if (!(hz > 0.0f)) {
    *strength = 0.0f;
    return kDefaultPeriod;
  }
  // From Hz to samples per period: 240 Hz at 48000 Hz gives 200.
  return static_cast<float>(static_cast<double>(sampleRate) / hz);
}

// Judges the history before the new period enters it, so a jump in pitch shows from the next call
// on. Default periods from hops without pitch or analysis enter it as well.
float HopCues::Stability(float period) {
  const auto count = static_cast<float>(periodHistory.size());
  float sum = 0.0f;
  for (const float entry : periodHistory)
    sum += entry;
  const float mean = sum / count;
  float deviation = 0.0f;
  for (const float entry : periodHistory)
    deviation += std::fabs(entry - mean);
  deviation /= count;
  std::rotate(periodHistory.begin(), periodHistory.begin() + 1, periodHistory.end());
  periodHistory.back() = period;
  return std::sqrt(Ramp(deviation / mean, 0.0f, kUnsteadyDeviation));
}

std::int64_t HopCues::KeepInRings(const BandInput& input, std::int64_t position, int hop) const {
  const std::int64_t oldest = input.InputCount() - input.RingLength();
  if (position >= oldest) return position;
  // Rounds up to whole hops, so the position stays on its grid and never lands before the oldest
  // sample: from 100 with the oldest at 250 and a hop of 64, 3 hops lead to 292.
  const std::int64_t hops = (oldest - position + hop - 1) / hop;
  return position + hops * hop;
}

void HopCues::RunMicroTransience(const BandInput& input, std::int64_t inPos, bool analyse) {
  const auto hop = static_cast<int>(microTransience.GetHop());
  // This measure leads by a quarter of the half frame, 900 samples for 3600, and takes a hop only
  // if it ends by then.
  const std::int64_t target = inPos + (halfFrame >> 2);
  microPos = KeepInRings(input, microPos, hop);
  int count = 0;
  float* const* frame = frameBuffer.Channels();
  float* const* hopOutput = microHopOutput.Channels();
  for (; microPos + hop <= target; microPos += hop) {
    // The position still advances, so that a later analysed hop does not have to work through old
    // input.
    if (!analyse) continue;
    input.SumChannels(microPos, hop, frame);
    microTransience.Process(frame, hopOutput);
    // Cleared at the first measured hop rather than before the loop, so a call that measures
    // nothing keeps the earlier averages.
    if (count == 0) bandTransientness.Fill(0.0f);
    for (int channel = 0; channel < channels; ++channel) {
      float* average = bandTransientness.Channel(channel);
      for (int band = 0; band < HopGeometry::kMicroBandCount; ++band) {
        average[band] += hopOutput[channel][band];
      }
    }
    ++count;
  }
  if (count == 0) return;  // the values of the previous hop stand
  for (int channel = 0; channel < channels; ++channel) {
    float* average = bandTransientness.Channel(channel);
    for (int band = 0; band < HopGeometry::kMicroBandCount; ++band) {
      average[band] /= static_cast<float>(count);
    }
  }
}

void HopCues::RunTransience(const BandInput& input, std::int64_t inPos, bool analyse) {
  const int hop = transience.GetHop();
  const double reach =
      static_cast<double>(halfFrame) * kTransienceLead + static_cast<double>(inPos);
  transiencePos = KeepInRings(input, transiencePos, hop);
  int count = 0;
  float* const* frame = frameBuffer.Channels();
  float* const bandRow[1] = {transienceBands.data()};
  for (; reach >= static_cast<double>(transiencePos + hop); transiencePos += hop) {
    if (!analyse) continue;
    input.SumChannels(transiencePos, hop, frame);
    transience.Process(frame, static_cast<unsigned>(hop), 0, nullptr, bandRow);
    // Each hold gets one value per measure hop, which keeps its length in step with the count set
    // in Init.
    for (std::size_t band = 0; band < runningMax.size(); ++band) {
      transienceHeld[band] = runningMax[band].Push(transienceBands[band]);
    }
    ++count;
  }
  if (count == 0) return;
  // Mapped once, after the last measure hop; an earlier peak of this call still counts as long as
  // its hold lasts.
  const float* const heldRow[1] = {transienceHeld.data()};
  float* const binRow[1] = {binTransient.data()};
  transience.MapBandsToBins(heldRow, binRow, 1);
}

}  // namespace vmOskel_v1_2
