/*
 * Routes host calls on a stream to one of two processing modes, time domain or phase vocoder,
 * picked by the stream's isTD flag. The engine owns one object of each mode, and that object
 * serves every stream of its kind, so a call passes the stream along. Numeric settings are brought
 * into range here before a mode sees them, and a NaN leaves the setting untouched. Creating a
 * stream has the chosen mode build it first, then adds the buffers that are sized here, and hands
 * it to the host last.
 */
#include "engine/api/oskel_engine_impl.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/api/clamp.h"
#include "engine/stream/stream_constants.h"
#include "engine/time_domain/oskel_impl_td.h"
#include "vocoder/oskel_impl_voc.h"

namespace vmOskel_v1_2 {
namespace {

// The ranges of the host's settings.
constexpr float kMinSensitivity = 0.3f, kMaxSensitivity = 2.0f;
constexpr double kMinTimeRatio = 0.125, kMaxTimeRatioSetting = 8.0;
// 36 semitones are three octaves, a frequency factor of 2^(36/12) = 8, the same span as the time
// ratio's 1/8 to 8.
constexpr double kMaxPitchSemitones = 36.0;
constexpr float kMaxFormantSemitones = 36.0f;
// Where only a maximum is named, the setter supplies the lower bound: the negated maximum for the
// two semitone ranges, 0 for the others.
constexpr float kMaxFormantAmount = 1.1f;
constexpr float kMinFormantSmoothing = 0.7f, kMaxFormantSmoothing = 4.0f;
constexpr float kMaxCoherence = 4.0f;
constexpr float kMaxHarmonicAlignment = 4.0f;
constexpr float kMaxNoiseRandomization = 2.0f;
constexpr float kMinSegmentMs = 10.0f, kMaxSegmentMs = 100.0f;

// The fixed-output overflow store is sized for one block at the largest ratio.
constexpr float kOverflowSizingRatio = 8.0f;

}  // namespace

OskelEngineImpl::OskelEngineImpl()
    : tdMode(std::make_unique<OskelImplTD>()), vocMode(std::make_unique<OskelImplVoc>()) {}

// Destroying the unique_ptr members needs the complete mode types, which the includes above
// provide.
OskelEngineImpl::~OskelEngineImpl() = default;

// Reads the flag from the stream, so the stream must not be null. The reference stays valid as
// long as the engine does.
OskelImpl& OskelEngineImpl::ModeOf(const ProcessingInfo* stream) const {
  if (stream->isTD) return *tdMode;
  return *vocMode;
}

unsigned OskelEngineImpl::RoomNeeded(ProcessingInfo* stream, unsigned inputFrames) const {
  if (stream->isTD) return tdMode->RoomNeeded(stream, inputFrames);
  return vocMode->RoomNeeded(stream, inputFrames);
}

float OskelEngineImpl::GetTransientSensitivity(ProcessingInfo* stream) {
  return ModeOf(stream).GetTransientSensitivity(stream);
}

// The parameter is a local copy that the clamp rewrites: 5.0 reaches the mode as 2.0, 0.1 as 0.3,
// and a NaN never gets there, so the earlier setting stays in force.
void OskelEngineImpl::SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) {
  if (ClampToRange(sensitivity, kMinSensitivity, kMaxSensitivity)) {
    ModeOf(stream).SetTransientSensitivity(stream, sensitivity);
  }
}

// Rounds 1.5 times the count to the nearest integer, halves upward: 3 frames give 4.5, then 5.5,
// which truncates to 5.
int32_t OskelEngineImpl::ScaleByOneAndAHalf(unsigned frames) {
  const float scaled = static_cast<float>(1.5 * frames);
  // The int32 maximum becomes 2^31 as a float, so this catches every value the cast below could
  // not hold. The next float down is 2^31 - 128, which still fits after the half is added.
  if (scaled >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  // The half is added in double: in float it would round again from 2^23 on.
  return static_cast<int32_t>(static_cast<double>(scaled) + 0.5);
}

double OskelEngineImpl::GetTimeRatio(ProcessingInfo* stream) {
  return ModeOf(stream).GetTimeRatio(stream);
}

void OskelEngineImpl::SetTimeRatio(ProcessingInfo* stream, double ratio) {
  if (ClampToRange(ratio, kMinTimeRatio, kMaxTimeRatioSetting)) {
    ModeOf(stream).SetTimeRatio(stream, ratio);
  }
}

// Only the ratio is ranged; the position goes to the mode as given. A NaN ratio schedules nothing.
void OskelEngineImpl::ScheduleTimeRatio(ProcessingInfo* stream, int64_t inputPosition,
                                        double ratio) {
  if (ClampToRange(ratio, kMinTimeRatio, kMaxTimeRatioSetting)) {
    ModeOf(stream).ScheduleTimeRatio(stream, inputPosition, ratio);
  }
}

double OskelEngineImpl::GetPitchShift(ProcessingInfo* stream) {
  return ModeOf(stream).GetPitchShift(stream);
}

void OskelEngineImpl::SetPitchShift(ProcessingInfo* stream, double semitones) {
  if (ClampToRange(semitones, -kMaxPitchSemitones, kMaxPitchSemitones)) {
    ModeOf(stream).SetPitchShift(stream, semitones);
  }
}

void OskelEngineImpl::SchedulePitchShift(ProcessingInfo* stream, int64_t inputPosition,
                                         double semitones) {
  if (ClampToRange(semitones, -kMaxPitchSemitones, kMaxPitchSemitones)) {
    ModeOf(stream).SchedulePitchShift(stream, inputPosition, semitones);
  }
}

bool OskelEngineImpl::GetFormantCorrection(ProcessingInfo* stream) {
  return ModeOf(stream).GetFormantCorrection(stream);
}

void OskelEngineImpl::SetFormantCorrection(ProcessingInfo* stream, bool enabled) {
  ModeOf(stream).SetFormantCorrection(stream, enabled);
}

float OskelEngineImpl::GetFormantShift(ProcessingInfo* stream) {
  return ModeOf(stream).GetFormantShift(stream);
}

void OskelEngineImpl::SetFormantShift(ProcessingInfo* stream, float semitones) {
  if (ClampToRange(semitones, -kMaxFormantSemitones, kMaxFormantSemitones)) {
    ModeOf(stream).SetFormantShift(stream, semitones);
  }
}

float OskelEngineImpl::GetFormantAmount(ProcessingInfo* stream) {
  return ModeOf(stream).GetFormantAmount(stream);
}

void OskelEngineImpl::SetFormantAmount(ProcessingInfo* stream, float amount) {
  if (ClampToRange(amount, 0.0f, kMaxFormantAmount)) {
    ModeOf(stream).SetFormantAmount(stream, amount);
  }
}

// Smoothing applies to time-domain streams only. Others report a constant 1, and the setter
// ignores them.
float OskelEngineImpl::GetFormantSmoothing(ProcessingInfo* stream) {
  if (!stream->isTD) return 1.0f;
  return ModeOf(stream).GetFormantSmoothing(stream);
}

void OskelEngineImpl::SetFormantSmoothing(ProcessingInfo* stream, float smoothing) {
  if (stream->isTD && ClampToRange(smoothing, kMinFormantSmoothing, kMaxFormantSmoothing)) {
    ModeOf(stream).SetFormantSmoothing(stream, smoothing);
  }
}

// The reverse of formant smoothing: time-domain streams report 0 and ignore the setter.
float OskelEngineImpl::GetChannelCoherence(ProcessingInfo* stream) {
  if (stream->isTD) return 0.0f;
  return ModeOf(stream).GetChannelCoherence(stream);
}

void OskelEngineImpl::SetChannelCoherence(ProcessingInfo* stream, float coherence) {
  if (!stream->isTD && ClampToRange(coherence, 0.0f, kMaxCoherence)) {
    ModeOf(stream).SetChannelCoherence(stream, coherence);
  }
}

// Harmonic alignment and noise randomisation belong to the phase-vocoder mode;
// time-domain streams report 0 and ignore them.
float OskelEngineImpl::GetHarmonicAlignment(ProcessingInfo* stream) {
  if (stream->isTD) return 0.0f;
  return vocMode->GetHarmonicAlignment(stream);
}

void OskelEngineImpl::SetHarmonicAlignment(ProcessingInfo* stream, float alignment) {
  if (!stream->isTD && ClampToRange(alignment, 0.0f, kMaxHarmonicAlignment)) {
    vocMode->SetHarmonicAlignment(stream, alignment);
  }
}

float OskelEngineImpl::GetNoiseRandomization(ProcessingInfo* stream) {
  if (stream->isTD) return 0.0f;
  return vocMode->GetNoiseRandomization(stream);
}

void OskelEngineImpl::SetNoiseRandomization(ProcessingInfo* stream, float randomization) {
  if (!stream->isTD && ClampToRange(randomization, 0.0f, kMaxNoiseRandomization)) {
    vocMode->SetNoiseRandomization(stream, randomization);
  }
}

// On return *out is either a finished stream or null; it is also null if an allocation throws
// after the mode has built its part.
void OskelEngineImpl::CreateProcessingInfo(ProcessingInfo** out, unsigned channels,
                                           unsigned sampleRate, unsigned quality, bool phaseVocoder,
                                           bool fineSplicing, float segmentMs, unsigned maxBlock) {
  *out = nullptr;
  // Unlike the setters, creation needs some value, so a NaN becomes the minimum here. It needs its
  // own test because a NaN compares false with both limits.
  if (std::isnan(segmentMs) || segmentMs < kMinSegmentMs) {
    segmentMs = kMinSegmentMs;
  } else if (static_cast<double>(segmentMs) > kMaxSegmentMs) {
    segmentMs = kMaxSegmentMs;
  }
  // Larger requests are capped without an error; smaller ones, 0 included, pass through unchanged.
  const unsigned block = maxBlock < kMaxBlockFrames ? maxBlock : kMaxBlockFrames;
  if (phaseVocoder) {
    vocMode->CreateProcessingInfo(out, channels, sampleRate, quality, true, fineSplicing, segmentMs,
                                  block);
  } else {
    tdMode->CreateProcessingInfo(out, channels, sampleRate, quality, false, fineSplicing, segmentMs,
                                 block);
  }
  // The stream is handed out only once all of it is built; an allocation that
  // fails below releases what the mode made.
  std::unique_ptr<ProcessingInfo> stream(*out);
  *out = nullptr;
  // This must come before the sizing call below, which reads the stream's mode flag.
  if (stream == nullptr) return;

  // Sized from the block limit and not from the capped request, so these buffers are equally long
  // whatever maxBlock the host gave. The ratio of 8 is also the highest that SetTimeRatio lets
  // through.
  const unsigned room = GetMaxOutputFrames(stream.get(), kMaxBlockFrames, kOverflowSizingRatio);
  const int channelCount = static_cast<int>(channels);
  const int rate = static_cast<int>(sampleRate);
  stream->outputTail.Resize(channelCount, rate, static_cast<int>(room), 0, true);
  stream->flushTail.Resize(channelCount, rate, static_cast<int>(room), 0, true);
  // The flush store starts as silence.
  stream->flushTail.Fill(0.0f);
  stream->cleanInput.Resize(channelCount, rate, static_cast<int>(kMaxBlockFrames), 0, true);
  stream->done = false;
  *out = stream.release();
}

// The ratio is part of the question and need not be the stream's current setting: creation asks
// with 8 before the host has set any. It is passed on without clamping.
unsigned OskelEngineImpl::GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                                             float timeRatio) {
  return ModeOf(stream).GetMaxOutputFrames(stream, inputFrames, timeRatio);
}

unsigned OskelEngineImpl::GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                                 float timeRatio) {
  return ModeOf(stream).GetRequiredInputFrames(stream, outputFrames, timeRatio);
}

void OskelEngineImpl::SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                                          const TransientMarker* markers) {
  ModeOf(stream).SetTransientMarkers(stream, count, markers);
}

// While the stream is marked busy the answer comes from its own done flag, which creation clears,
// and the mode is not asked.
bool OskelEngineImpl::IsFinished(ProcessingInfo* stream) {
  if (stream->busy) return stream->done;
  return ModeOf(stream).IsFinished(stream);
}

// Frees the stream directly, without telling the mode that built it. A null stream is allowed, as
// delete ignores it.
void OskelEngineImpl::DestroyProcessingInfo(ProcessingInfo* stream) {
  delete stream;
}

}  // namespace vmOskel_v1_2
