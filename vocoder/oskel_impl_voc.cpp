/*
 * Builds a stream for this mode and passes settings between the host and that stream. Creation
 * wires the stream's parts together in order of dependence, because the latencies of the onset
 * detector and vocoder set the lengths of the input delay and the pitch tracker. A time ratio or
 * pitch shift set for the next block waits in the stream's pending set until Render applies it.
 * Scheduled changes go to the vocoder at once, a time change also joining a queue that Render
 * works off, while the other settings are written straight through. The frame estimates at the end
 * let a host size its buffers.
 */
#include "vocoder/oskel_impl_voc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/stream/numeric.h"
#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {
namespace {

constexpr int kResamplerPhases = 8192;
constexpr float kResamplerZeroCrossings = 16.0f;

// The output ring holds this many blocks plus a second: enough for one block
// at the largest time ratio and pitch ratio together.
constexpr unsigned kOutputRingBlocks = 64;
// The pitch tracker follows 45 Hz to 1 kHz.
constexpr float kLowestPitchHz = 45.0f;
constexpr float kHighestPitchHz = 1000.0f;
// A scheduled change reaches at most this far into the past.
constexpr double kLatestScheduleSeconds = 0.25;

// A frame count in single precision, rounded half away from zero and held
// within what an unsigned count can say.
unsigned SaturatedFrames(float frames) {
  // NaN fails every ordered comparison, so without its own test it would reach the cast below,
  // whose result would be undefined.
  if (std::isnan(frames) || frames <= 0.0f) return 0;
  // As a float this constant is 2^32. The next float below it is 4294967040, which still fits an
  // unsigned after the 0.5 is added.
  if (frames >= 4294967295.0f) return std::numeric_limits<unsigned>::max();
  // In double: from 2^23 up, frames + 0.5f would round an odd count up.
  return static_cast<unsigned>(static_cast<double>(frames) + 0.5);
}

// The period of a pitch in whole samples, to the nearest: at 48000 Hz, 45 Hz gives 1067 and 1000
// Hz gives 48.
unsigned PitchLag(unsigned sampleRate, float hz) {
  return static_cast<unsigned>(std::nearbyint(static_cast<float>(sampleRate) / hz));
}

}  // namespace

OskelImplVoc::OskelImplVoc() : resampler(kResamplerPhases) {
  resampler.Init(kResamplerZeroCrossings);
}

// Returns 1 and hands the caller ownership through *out, or returns 0 with *out null when the
// format is not supported. Until the release at the end the unique_ptr owns the stream, so an
// exception during setup frees it.
int OskelImplVoc::CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                                       unsigned quality, bool /*phaseVocoder*/,
                                       bool /*fineSplicing*/, float /*segmentMs*/,
                                       unsigned maxBlock) {
  *out = nullptr;
  if (!IsSupportedFormat(channels, sampleRate)) return 0;
  // A smaller maxBlock does not shrink the buffers: everything below is sized for at least
  // kMaxBlockFrames.
  const unsigned block = std::max(maxBlock, kMaxBlockFrames);
  const int channelCount = static_cast<int>(channels);

  auto stream = std::make_unique<ProcessingInfoVoc>(channels);
  stream->sampleRate = sampleRate;
  // Qualities above the highest act as the highest.
  stream->quality =
      static_cast<int>(std::min(quality, static_cast<unsigned>(HopGeometry::kHighestMode)));
  stream->outputRing.Resize(channelCount, 0,
                            static_cast<int>(kOutputRingBlocks * block + sampleRate), 0, true);
  stream->outputRing.Fill(0.0f);

  Vocoder& vocoder = stream->vocoder;
  vocoder.SetBlockSize(static_cast<int>(block));
  // The ring must have its final size by now, since the vocoder is given its channels and capacity
  // here. The pitch ratio of 1 matches the reader's initial step below.
  vocoder.Init(channelCount, sampleRate, stream->quality, stream->outputRing.Channels(),
               stream->outputRing.Capacity(), stream->timeMap.timeRatio, 1.0, 1.0f);
  vocoder.Onsets().Init(channelCount, static_cast<float>(sampleRate), 1.0f);

  // Process analyses onsets on the fresh input but renders only what has left this delay, so
  // detection runs ahead of the vocoder by this many frames.
  const unsigned delay = static_cast<unsigned>(vocoder.Onsets().GetLatency() + vocoder.Latency());
  stream->inputDelay.Init(channels, delay, block);

  // The lowest pitch has the longest period, hence the largest lag. At 48000 Hz the lags run from
  // 48 to 1067 and the hop is 1067 / 4 = 266.
  const unsigned maxLag = PitchLag(sampleRate, kLowestPitchHz);
  const unsigned minLag = PitchLag(sampleRate, kHighestPitchHz);
  const unsigned pitchHop = maxLag / 4;
  Pitch& detector = stream->pitchStreaming.GetDetector();
  detector.Setup(static_cast<float>(sampleRate), minLag, maxLag, pitchHop);
  detector.SetRefinement(true);
  stream->pitchStreaming.Setup(channels, delay, delay + block + sampleRate, pitchHop);
  // The vocoder is given the address of a member of the same stream, so the stream object must
  // stay where it was allocated; release() does not move it.
  vocoder.SetPitchTracker(&stream->pitchStreaming);
  stream->reader.Init(1.0);
  *out = stream.release();
  return 1;
}

float OskelImplVoc::GetTransientSensitivity(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Onsets().GetSensitivity();
}

void OskelImplVoc::SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) {
  Voc(stream).vocoder.Onsets().SetSensitivity(sensitivity);
}

// The ratio in force, not one still waiting: a value just set shows up here only after Render has
// applied it.
double OskelImplVoc::GetTimeRatio(ProcessingInfo* stream) {
  return Voc(stream).timeMap.timeRatio;
}

void OskelImplVoc::SetTimeRatio(ProcessingInfo* stream, double ratio) {
  Voc(stream).pending.SetTimeRatio(ratio);
}

std::int64_t OskelImplVoc::LatestSchedulePosition(const ProcessingInfoVoc& stream,
                                                  std::int64_t position) const {
  // A change far in the past would bend the map so far that the stream
  // stalls or replays old audio; it takes effect shortly behind instead.
  const std::int64_t reached = std::min(stream.vocoder.AnalysisPosition(), stream.framesFed);
  // With 100000 frames reached at 48000 Hz the limit is 100000 - 12000 = 88000: position 50000
  // becomes 88000, and 95000 stays. Near the start of the stream the limit is 0, which also lifts
  // negative positions to 0.
  const double earliest = static_cast<double>(reached) - kLatestScheduleSeconds * stream.sampleRate;
  const std::int64_t floor = earliest > 0.0 ? static_cast<std::int64_t>(earliest) : 0;
  return std::max(position, floor);
}

void OskelImplVoc::ScheduleTimeRatio(ProcessingInfo* stream, std::int64_t position, double ratio) {
  ProcessingInfoVoc& voc = Voc(stream);
  const std::int64_t at = LatestSchedulePosition(voc, position);
  voc.timeMap.CloseSegmentAt(static_cast<double>(voc.framesFed));
  voc.vocoder.ScheduleStretch(at, ratio);
  // A scheduled ratio replaces one set for the next block.
  voc.pending.DropTimeRatio(static_cast<std::uint64_t>(voc.framesFed));
  // The vocoder already knows of the change, but the time map takes the new ratio only when Render
  // finds framesFed at or past this position.
  voc.timeSchedule.Insert(at, ScheduledChange(ScheduledChange::kTimeRatio, ratio));
}

double OskelImplVoc::GetPitchShift(ProcessingInfo* stream) {
  return Voc(stream).pitchSemitones;
}

void OskelImplVoc::SetPitchShift(ProcessingInfo* stream, double semitones) {
  Voc(stream).pending.SetPitchShift(semitones);
}

void OskelImplVoc::SchedulePitchShift(ProcessingInfo* stream, std::int64_t position,
                                      double semitones) {
  ProcessingInfoVoc& voc = Voc(stream);
  // Unlike a scheduled time ratio this enters no queue here and leaves pitchSemitones as it is;
  // Render passes the vocoder's pitch changes on to the reader.
  voc.vocoder.SchedulePitch(LatestSchedulePosition(voc, position), SemitonesToRatio(semitones));
}

bool OskelImplVoc::GetFormantCorrection(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().formant.enabled;
}

void OskelImplVoc::SetFormantCorrection(ProcessingInfo* stream, bool enabled) {
  Voc(stream).vocoder.Settings().formant.enabled = enabled;
}

float OskelImplVoc::GetFormantAmount(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().formant.amount;
}

void OskelImplVoc::SetFormantAmount(ProcessingInfo* stream, float amount) {
  Voc(stream).vocoder.Settings().formant.amount = std::clamp(amount, 0.0f, 2.0f);
}

float OskelImplVoc::GetFormantShift(ProcessingInfo* stream) {
  return Voc(stream).formantSemitones;
}

void OskelImplVoc::SetFormantShift(ProcessingInfo* stream, float semitones) {
  ProcessingInfoVoc& voc = Voc(stream);
  voc.formantSemitones = semitones;
  voc.vocoder.SetFormantShift(SemitonesToRatio(-static_cast<double>(semitones)));
  // The factor also contains the pitch ratio, so ApplyPitchShiftNow forms the same product again
  // when the pitch changes; keep the two alike. The sign is reversed: 12 semitones up at a pitch
  // ratio of 1.5 gives a shift of 0.5 and a factor of 0.75.
  voc.vocoder.SetFormantFactor(
      static_cast<float>(SemitonesToRatio(-static_cast<double>(semitones)) * voc.reader.Step()));
}

float OskelImplVoc::GetFormantSmoothing(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().formant.smoothing;
}

void OskelImplVoc::SetFormantSmoothing(ProcessingInfo* stream, float smoothing) {
  Voc(stream).vocoder.Settings().formant.smoothing = smoothing;
}

float OskelImplVoc::GetChannelCoherence(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().channelCoherence;
}

void OskelImplVoc::SetChannelCoherence(ProcessingInfo* stream, float coherence) {
  Voc(stream).vocoder.Settings().channelCoherence = coherence;
}

float OskelImplVoc::GetHarmonicAlignment(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().harmonicAlignment;
}

void OskelImplVoc::SetHarmonicAlignment(ProcessingInfo* stream, float alignment) {
  Voc(stream).vocoder.Settings().harmonicAlignment = alignment;
}

float OskelImplVoc::GetNoiseRandomization(ProcessingInfo* stream) {
  return Voc(stream).vocoder.Settings().noiseRandomization;
}

void OskelImplVoc::SetNoiseRandomization(ProcessingInfo* stream, float randomization) {
  Voc(stream).vocoder.Settings().noiseRandomization = randomization;
}

unsigned OskelImplVoc::GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                                          float timeRatio) {
  // An unusable ratio counts as the largest one, so the estimate errs towards too much room
  // instead of ending up as 0.
  if (std::isnan(timeRatio)) timeRatio = static_cast<float>(kMaxTimeRatio);
  const auto frame = static_cast<long double>(Voc(stream).vocoder.FrameLength());
  const long double ratio = timeRatio;
  // A frame length of 4096, ratio 2 and 1024 input frames give 4096 * 4 + 2048 = 18432.
  return SaturatedFrames(static_cast<float>(frame * (ratio + 2) + ratio * inputFrames));
}

unsigned OskelImplVoc::GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                              float timeRatio) {
  const ProcessingInfoVoc& voc = Voc(stream);
  const float shortening = timeRatio > 1.0f ? 1.0f / timeRatio : timeRatio;
  const auto frame = static_cast<double>(voc.vocoder.FrameLength());
  // At a ratio of 0.5 the inverse is 2, so 1000 output frames ask for 2000 input frames plus the
  // input delay, four frame lengths and the crossover latency.
  const double inverse = 1.0 / static_cast<double>(shortening);
  // Summed in double and rounded to float once.
  return SaturatedFrames(static_cast<float>(
      outputFrames * inverse + static_cast<double>(voc.inputDelay.Length()) +
      (inverse + 2.0) * frame + static_cast<double>(voc.vocoder.CrossoverLatency())));
}

unsigned OskelImplVoc::RoomNeeded(ProcessingInfo* stream, unsigned inputFrames) {
  const ProcessingInfoVoc& voc = Voc(stream);
  const double applied = voc.timeMap.timeRatio;
  // A ratio still pending is applied before the next frames are rendered, so it is considered
  // beside the one in force; with none pending the two are equal.
  const double pending = voc.pending.TimeRatioPending() ? voc.pending.TimeRatio() : applied;
  return GetMaxOutputFrames(stream, inputFrames, static_cast<float>(std::min(applied, pending)));
}

}  // namespace vmOskel_v1_2
