#include "engine/time_domain/oskel_impl_td.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/stream/numeric.h"
#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {
namespace {

constexpr int kResamplerPhases = 1024;
constexpr float kResamplerZeroCrossings = 12.0f;

// The longest crossfade is a tenth of a second, in whole groups of 8 frames.
constexpr float kCrossfadeSeconds = 0.1f;
constexpr unsigned kCrossfadeGranule = 8;
// The onset detector looks this far beyond its own latency ahead of the splicer.
constexpr double kOnsetLookaheadSeconds = 0.2;
// The synthesis ring holds this many blocks plus two crossfades: enough for
// one block at the largest time ratio and pitch ratio together.
constexpr unsigned kSynthesisRingBlocks = 64;
// The formant stage takes the synthesis in pieces of this many frames.
constexpr unsigned kFormantPieceFrames = 4 * kMaxBlockFrames;
// The formant output ring, in blocks and crossfade lengths.
constexpr unsigned kFormantRingBlocks = 24;
constexpr unsigned kFormantRingCrossfades = 72;
// A scheduled change reaches at most this far into the past.
constexpr double kLatestScheduleSeconds = 0.25;
// Output positions are capped here, which also covers an end not yet known.
constexpr double kLargestOutputPosition = 4611686018427387904.0;  // 2^62
// The resampler reads this far before its position.
constexpr double kResamplerLookback = 64.0;
// The splicer keeps this many frames beyond its reach, and this many segment
// halves when it looks for onsets ahead.
constexpr unsigned kKeepMargin = 100;
constexpr unsigned kOnsetKeepHalves = 8;

// The host sets an absolute formant shift; the stage warps relative to the
// pitch shift, which the resampler applies to the envelope too.
double PitchForFormant(const ProcessingInfoTD& stream) {
  return stream.pending.PitchShiftPending() ? stream.pending.PitchSemitones()
                                            : stream.pitchSemitones;
}

ProcessingInfoTD& TD(ProcessingInfo* stream) {
  return static_cast<ProcessingInfoTD&>(*stream);
}

// A frame count in single precision, rounded half away from zero and held
// within what an unsigned count can say.
unsigned SaturatedFrames(float frames) {
  if (std::isnan(frames) || frames <= 0.0f) return 0;
  if (frames >= 4294967295.0f) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(frames + 0.5f);
}

unsigned SegmentLengthFor(float segmentMs, unsigned sampleRate) {
  const float segmentSeconds = segmentMs * 1.5f;
  const float framesPerMs = static_cast<float>(sampleRate) * 0.001f;
  return static_cast<unsigned>(RoundToInt(segmentSeconds * framesPerMs));
}

unsigned CrossfadeLengthFor(unsigned sampleRate) {
  const int frames = RoundToInt(static_cast<float>(sampleRate) * kCrossfadeSeconds);
  return static_cast<unsigned>(frames) & ~(kCrossfadeGranule - 1);
}

}  // namespace

OskelImplTD::OskelImplTD() : resampler(kResamplerPhases) {
  InitResampler();
}

void OskelImplTD::InitResampler() {
  resampler.Init(kResamplerZeroCrossings);
}

int OskelImplTD::CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                                      unsigned /*quality*/, bool /*phaseVocoder*/,
                                      bool fineSplicing, float segmentMs, unsigned maxBlock) {
  *out = nullptr;
  if (!IsSupportedFormat(channels, sampleRate)) return 0;
  const unsigned block = std::max(maxBlock, kMaxBlockFrames);

  auto stream = std::make_unique<ProcessingInfoTD>(channels);
  stream->sampleRate = static_cast<float>(sampleRate);
  stream->useOnsetDetector = !fineSplicing;
  stream->segmentLength = SegmentLengthFor(segmentMs, sampleRate);
  stream->crossfadeLength = CrossfadeLengthFor(sampleRate);
  const unsigned crossfade = stream->crossfadeLength;
  const int channelCount = static_cast<int>(channels);

  stream->synthesisRing.Resize(
      channelCount, 0, static_cast<int>((block + 2 * crossfade) * kSynthesisRingBlocks), 0, true);
  stream->splicer.Init(SplicerSettings{channels, stream->sampleRate, stream->segmentLength,
                                       crossfade, fineSplicing, block});
  stream->formantRoute.Init(channels, stream->sampleRate, kFormantPieceFrames,
                            kFormantRingBlocks * block + kFormantRingCrossfades * crossfade);
  stream->onsetDetector.Init(channelCount, stream->sampleRate, 1.0f);
  if (stream->useOnsetDetector) {
    const unsigned lookahead =
        static_cast<unsigned>(RoundToInt64(kOnsetLookaheadSeconds * sampleRate));
    stream->inputDelay.Init(
        channels, lookahead + static_cast<unsigned>(stream->onsetDetector.GetLatency()), block);
  }
  *out = stream.release();
  return 1;
}

float OskelImplTD::GetTransientSensitivity(ProcessingInfo* stream) {
  return TD(stream).onsetDetector.GetSensitivity();
}

void OskelImplTD::SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) {
  TD(stream).onsetDetector.SetSensitivity(sensitivity);
}

double OskelImplTD::GetTimeRatio(ProcessingInfo* stream) {
  return TD(stream).timeMap.timeRatio;
}

void OskelImplTD::SetTimeRatio(ProcessingInfo* stream, double ratio) {
  TD(stream).pending.SetTimeRatio(ratio);
}

std::int64_t OskelImplTD::LatestSchedulePosition(const ProcessingInfoTD& stream,
                                                 std::int64_t position) const {
  // A change far in the past would bend the map so far that the stream stalls
  // or replays old audio; it takes effect shortly behind the splicer instead.
  const double reached = static_cast<double>(stream.splicer.SegmentPosition());
  const double earliest = reached - kLatestScheduleSeconds * stream.sampleRate;
  const std::int64_t floor = earliest > 0.0 ? static_cast<std::int64_t>(earliest) : 0;
  return std::max(position, floor);
}

void OskelImplTD::ScheduleTimeRatio(ProcessingInfo* stream, std::int64_t position, double ratio) {
  ProcessingInfoTD& td = TD(stream);
  td.schedule.Insert(LatestSchedulePosition(td, position),
                     ScheduledChange(ScheduledChange::kTimeRatio, ratio));
}

double OskelImplTD::GetPitchShift(ProcessingInfo* stream) {
  return TD(stream).pitchSemitones;
}

void OskelImplTD::SetPitchShift(ProcessingInfo* stream, double semitones) {
  TD(stream).pending.SetPitchShift(semitones);
}

void OskelImplTD::SchedulePitchShift(ProcessingInfo* stream, std::int64_t position,
                                     double semitones) {
  ProcessingInfoTD& td = TD(stream);
  td.schedule.Insert(LatestSchedulePosition(td, position),
                     ScheduledChange(ScheduledChange::kPitch, SemitonesToRatio(semitones)));
  // Each waiting change will add a switch point while processing, which must
  // find its room already there.
  td.reader.ReserveSwitches(++td.pitchChangesWaiting);
}

bool OskelImplTD::GetFormantCorrection(ProcessingInfo* stream) {
  return TD(stream).formantCorrection;
}

void OskelImplTD::SetFormantCorrection(ProcessingInfo* stream, bool enabled) {
  TD(stream).formantCorrection = enabled;
}

float OskelImplTD::GetFormantAmount(ProcessingInfo* stream) {
  return TD(stream).formantRoute.Stage().GetAmount();
}

void OskelImplTD::SetFormantAmount(ProcessingInfo* stream, float amount) {
  TD(stream).formantRoute.Stage().SetAmount(std::clamp(amount, 0.0f, 2.0f));
}

float OskelImplTD::GetFormantShift(ProcessingInfo* stream) {
  const ProcessingInfoTD& td = TD(stream);
  return static_cast<float>(td.formantSemitones - PitchForFormant(td));
}

void OskelImplTD::SetFormantShift(ProcessingInfo* stream, float semitones) {
  ProcessingInfoTD& td = TD(stream);
  td.formantSemitones = semitones;
  td.formantRoute.Stage().SetWarpRatio(
      static_cast<float>(SemitonesToRatio(semitones - PitchForFormant(td))));
}

float OskelImplTD::GetFormantSmoothing(ProcessingInfo* stream) {
  return TD(stream).formantRoute.Stage().GetSmoothing();
}

void OskelImplTD::SetFormantSmoothing(ProcessingInfo* stream, float smoothing) {
  TD(stream).formantRoute.Stage().SetSmoothing(std::clamp(smoothing, 0.5f, 4.0f));
}

float OskelImplTD::GetChannelCoherence(ProcessingInfo* /*stream*/) {
  return 1.0f;
}

void OskelImplTD::SetChannelCoherence(ProcessingInfo* /*stream*/, float /*coherence*/) {}

unsigned OskelImplTD::GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                                         float timeRatio) {
  if (std::isnan(timeRatio)) timeRatio = static_cast<float>(kMaxTimeRatio);
  const float crossfade = static_cast<float>(TD(stream).crossfadeLength);
  return SaturatedFrames(crossfade * (timeRatio + 2.0f) +
                         timeRatio * static_cast<float>(inputFrames));
}

unsigned OskelImplTD::GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                             float timeRatio) {
  const ProcessingInfoTD& td = TD(stream);
  const float shortening = timeRatio > 1.0f ? 1.0f / timeRatio : timeRatio;
  const float crossfade = static_cast<float>(td.crossfadeLength);
  const unsigned frames = SaturatedFrames((1.0f / shortening + 2.0f) * crossfade +
                                          static_cast<float>(outputFrames) / shortening);
  const unsigned delay = td.useOnsetDetector ? td.inputDelay.Length() : 0;
  return frames > std::numeric_limits<unsigned>::max() - delay
             ? std::numeric_limits<unsigned>::max()
             : frames + delay;
}

float OskelImplTD::GetFixedParameter(ProcessingInfo* /*stream*/) {
  return 0.2f;
}

void OskelImplTD::SetFixedParameter(ProcessingInfo* /*stream*/, float /*value*/) {}

unsigned OskelImplTD::RoomNeeded(ProcessingInfo* stream, unsigned inputFrames) {
  const ProcessingInfoTD& td = TD(stream);
  const double applied = td.timeMap.timeRatio;
  const double pending = td.pending.TimeRatioPending() ? td.pending.TimeRatio() : applied;
  return GetMaxOutputFrames(stream, inputFrames, static_cast<float>(std::min(applied, pending)));
}

void OskelImplTD::SetTransientMarkers(ProcessingInfo* /*stream*/, unsigned /*count*/,
                                      const TransientMarker* /*markers*/) {
  // This mode finds its own onsets; markers from the host are not used.
}

bool OskelImplTD::IsFinished(ProcessingInfo* stream) {
  return TD(stream).finished;
}

bool OskelImplTD::Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
                          float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
                          unsigned* produced, unsigned /*markerCapacity*/,
                          TransientMarker* /*markers*/) {
  ProcessingInfoTD& td = TD(stream);
  if (!td.useOnsetDetector) {
    return Render(stream, in, inFrames, inOffset, out, outCapacity, outOffset, end, produced, 0,
                  nullptr);
  }
  // The detector sees each block first; the splicer gets it after the delay.
  td.onsetDetector.Analyze(in, inFrames, inOffset);
  td.onsetDetector.PickPeaks();
  td.inputDelay.Push(in, inFrames, inOffset, end);
  const unsigned ready = td.inputDelay.Ready();
  if (ready < 1) {
    *produced = 0;
    return true;
  }
  const bool complete =
      Render(stream, td.inputDelay.ReadyFrames(), ready, 0, out, outCapacity, outOffset,
             td.inputDelay.EndWithin(td.framesFed, ready), produced, 0, nullptr);
  td.inputDelay.Release(ready);
  return complete;
}

bool OskelImplTD::Render(ProcessingInfo* base, float** in, unsigned frames, unsigned inOffset,
                         float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
                         unsigned* produced, unsigned /*markerCapacity*/,
                         TransientMarker* /*markers*/) {
  ProcessingInfoTD& stream = TD(base);
  if (frames == 0 || stream.finished) {
    *produced = 0;
    return true;
  }
  stream.pending.ApplyPendingParameters(
      stream.framesFed, [&](double ratio) { ApplyTimeRatioNow(stream, ratio); },
      [&](double semitones) { ApplyPitchShiftNow(stream, semitones, true); });
  stream.framesFed += frames;
  // An end may still move while the one given before lies ahead.
  if (end != -1 && static_cast<std::uint64_t>(stream.renderEndPosition) > stream.framesFed) {
    stream.renderEndPosition = static_cast<std::int64_t>(stream.framesFed - frames) + end;
  }
  stream.splicer.AppendInput(in, frames, inOffset);

  // The splicer stays far enough behind the newest input for the pitch
  // analysis and, with onsets, for the stretch an onset splice reads ahead.
  const unsigned segment = stream.segmentLength;
  const unsigned keep = std::max(
      segment / 2 * (stream.useOnsetDetector ? kOnsetKeepHalves : 1) + segment + kKeepMargin,
      segment * 3 / 8 + stream.splicer.PitchSpan() / 2);
  const std::uint64_t limit = stream.framesFed > keep ? stream.framesFed - keep : 0;
  unsigned got = 0;
  const bool complete = Synthesize(stream, limit, out, outCapacity, outOffset, &got);

  // The output ends at the end position mapped through the time map.
  const double endOutput = std::min(stream.timeMap.OutputPositionOf(static_cast<double>(
                                        static_cast<std::uint64_t>(stream.renderEndPosition))),
                                    kLargestOutputPosition);
  const std::int64_t endFrame = RoundToInt64(endOutput);
  const std::int64_t written = static_cast<std::int64_t>(stream.framesWritten);
  if (written + got >= endFrame) {
    *produced = endFrame > written ? static_cast<unsigned>(endFrame - written) : 0;
    stream.finished = true;
  } else {
    *produced = got;
  }
  stream.framesWritten += *produced;
  return complete || stream.finished;
}

bool OskelImplTD::Synthesize(ProcessingInfoTD& stream, std::uint64_t limit, float** out,
                             unsigned outCapacity, unsigned outOffset, unsigned* produced) {
  Splicer& splicer = stream.splicer;
  if (stream.spliceRatio != stream.previousSpliceRatio) {
    splicer.RetimeDrift(stream.reader.Position(), stream.previousSpliceRatio, stream.spliceRatio);
  }
  const OnsetDetector* onsets = stream.useOnsetDetector ? &stream.onsetDetector : nullptr;
  while (splicer.SegmentPosition() < limit) {
    ApplyDueSchedule(stream);
    const SynthesisRoom room = MakeRoom(stream);
    const bool onsetSplice =
        splicer.Step(stream.spliceRatio, onsets, stream.synthesisRing, room, stream.framesFed);
    if (!onsetSplice) ApplyDueSchedule(stream);
  }
  stream.previousSpliceRatio = stream.spliceRatio;

  SynthesisSource source{stream.synthesisRing.ChannelPointers(0), stream.channelCount,
                         static_cast<unsigned>(stream.synthesisRing.Capacity()), 0};
  std::uint64_t available = splicer.CommittedPosition();
  if (stream.formantCorrection) {
    FormantRoute& route = stream.formantRoute;
    if (!stream.formantRouteActive) {
      route.Start(stream.reader.Position());
      stream.formantRouteActive = true;
    }
    route.Feed(stream.synthesisRing, available, stream.reader.Position());
    source = route.Source();
    available = route.Available();
  } else {
    stream.formantRouteActive = false;
  }
  const RingReader::Result result =
      stream.reader.Read(resampler, source, available, out, outOffset, outCapacity);
  *produced = result.produced;
  return result.complete;
}

SynthesisRoom OskelImplTD::MakeRoom(ProcessingInfoTD& stream) {
  const Splicer& splicer = stream.splicer;
  const double ringLength = static_cast<double>(stream.synthesisRing.Capacity());
  const double oldestKept =
      static_cast<double>(splicer.SynthesisPosition() + splicer.RegularSpliceExtent()) - ringLength;
  const auto oldestUnread = [&] {
    double oldest = stream.reader.Position() - kResamplerLookback;
    if (stream.formantRouteActive) {
      oldest = std::min(oldest, static_cast<double>(stream.formantRoute.FramesIn()));
    }
    return oldest;
  };
  if (oldestUnread() < oldestKept) {
    // The host has left this much output unread: its oldest part is dropped.
    stream.reader.SkipTo(oldestKept + kResamplerLookback);
    if (stream.formantRouteActive) stream.formantRoute.Start(stream.reader.Position());
  }
  const double oldest = std::max(0.0, oldestUnread());
  return SynthesisRoom{static_cast<std::uint64_t>(oldest)};
}

void OskelImplTD::ApplyTimeRatioNow(ProcessingInfoTD& stream, double ratio) {
  stream.timeMap.CloseSegmentAt(static_cast<double>(stream.framesFed));
  stream.timeMap.timeRatio = ratio;
  stream.spliceRatio = stream.pitchRatio * ratio;
}

void OskelImplTD::ApplyPitchShiftNow(ProcessingInfoTD& stream, double semitones, bool immediate) {
  stream.timeMap.CloseSegmentAt(static_cast<double>(stream.framesFed));
  SetPitchFrom(stream, semitones, immediate);
}

void OskelImplTD::ApplyPitchShiftAtInput(ProcessingInfo* stream, double semitones,
                                         std::uint64_t input) {
  ProcessingInfoTD& td = TD(stream);
  td.timeMap.CloseSegmentAt(static_cast<double>(input));
  SetPitchFrom(td, semitones, true);
}

void OskelImplTD::ApplyPitchShiftAtOutput(ProcessingInfo* stream, double semitones,
                                          std::uint64_t output) {
  ProcessingInfoTD& td = TD(stream);
  td.timeMap.CloseSegmentAtOutput(static_cast<double>(output));
  SetPitchFrom(td, semitones, true);
}

void OskelImplTD::SetPitchFrom(ProcessingInfoTD& stream, double semitones, bool immediate) {
  stream.pitchSemitones = semitones;
  stream.pitchRatio = SemitonesToRatio(semitones);
  stream.spliceRatio = stream.pitchRatio * stream.timeMap.timeRatio;
  if (immediate) stream.reader.SetStepNow(stream.pitchRatio);
  // The formant warp is relative to the pitch, so it follows the new shift.
  SetFormantShift(&stream, static_cast<float>(stream.formantSemitones));
}

void OskelImplTD::ApplyDueSchedule(ProcessingInfoTD& stream) {
  Splicer& splicer = stream.splicer;
  while (!stream.schedule.Empty() &&
         static_cast<std::uint64_t>(stream.schedule.Front().position) < splicer.SegmentPosition()) {
    const auto& entry = stream.schedule.Front();
    const ScheduledChange change = entry.value;
    const std::int64_t position = entry.position;
    stream.schedule.PopFront();
    if (change.kind == ScheduledChange::kTimeRatio) {
      // The map bends at the scheduled position itself, and the drift is
      // charged for what was already spliced past it at the old ratio.
      const double oldRatio = stream.timeMap.timeRatio;
      stream.timeMap.BendAt(static_cast<double>(position));
      stream.timeMap.timeRatio = change.value;
      stream.spliceRatio = stream.pitchRatio * change.value;
      const double framesPast =
          static_cast<double>(splicer.SegmentPosition() - static_cast<std::uint64_t>(position));
      splicer.ChargeDrift(framesPast * (change.value - oldRatio) / stream.sampleRate,
                          stream.spliceRatio);
    } else if (change.kind == ScheduledChange::kPitch) {
      --stream.pitchChangesWaiting;
      stream.reader.SwitchAt(splicer.SynthesisPosition(), change.value);
      ApplyPitchShiftNow(stream, RatioToSemitones(change.value), false);
    }
  }
}

}  // namespace vmOskel_v1_2
