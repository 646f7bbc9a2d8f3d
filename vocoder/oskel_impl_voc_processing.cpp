// The processing call of the phase-vocoder mode: onset analysis and marker
// reports on the fresh input, the pitch tracker and the input delay, then the
// rendering of what leaves the delay; and the host's supplied markers.
#include "vocoder/oskel_impl_voc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/stream/numeric.h"
#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {
namespace {

// Qualities 10 and 11 stop detecting transients when compressing this much.
constexpr float kDetectionOffRatio10 = 0.7f;
constexpr float kDetectionOffRatio11 = 0.4f;
// Reported strengths are the detector's values scaled into [0, 1]; supplied
// ones are scaled back.
constexpr float kReportStrengthScale = 0.1f;
constexpr double kSuppliedStrengthScale = 10.0;
// Supplied markers further ahead than this are not taken.
constexpr double kFurthestMarkerSeconds = 24.0 * 3600.0;
// Output positions are held within this, whatever the end position.
constexpr double kLargestOutputPosition = 1e15;

}  // namespace

void OskelImplVoc::SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                                       const TransientMarker* markers) {
  ProcessingInfoVoc& voc = Voc(stream);
  OnsetDetector& onsets = voc.vocoder.Onsets();
  const std::int64_t dropped = onsets.GetDroppedFrames();
  const double furthest =
      static_cast<double>(voc.framesReceived) + kFurthestMarkerSeconds * voc.sampleRate;
  // A marker before the stored frames, too far ahead or without a finite
  // strength is not taken.
  const auto index = [&](const TransientMarker& marker) -> std::int64_t {
    if (!std::isfinite(marker.strength) || marker.position < 0 ||
        static_cast<double>(marker.position) > furthest) {
      return -1;
    }
    return onsets.FrameOfPosition(marker.position) - dropped;
  };
  std::int64_t highest = -1;
  for (unsigned i = 0; i < count; ++i)
    highest = std::max(highest, index(markers[i]));
  if (highest >= static_cast<std::int64_t>(onsets.values.size())) {
    onsets.values.resize(static_cast<std::size_t>(highest) + 1, 0.0f);
  }
  for (unsigned i = 0; i < count; ++i) {
    const std::int64_t at = index(markers[i]);
    if (at < 0) continue;
    onsets.values[static_cast<std::size_t>(at)] =
        static_cast<float>(markers[i].strength * kSuppliedStrengthScale);
  }
  voc.markersSupplied = true;
}

bool OskelImplVoc::IsFinished(ProcessingInfo* stream) {
  return Voc(stream).finished;
}

void OskelImplVoc::ReportMarkers(ProcessingInfoVoc& stream, unsigned capacity,
                                 TransientMarker* markers) {
  const OnsetDetector& onsets = stream.vocoder.Onsets();
  const std::int64_t dropped = onsets.GetDroppedFrames();
  // Frames the detector dropped are never reported.
  stream.markersReported = std::max(stream.markersReported, dropped);
  unsigned written = 0;
  const auto stored = static_cast<std::int64_t>(onsets.values.size());
  for (; stream.markersReported - dropped < stored; ++stream.markersReported) {
    const float value = onsets.values[static_cast<std::size_t>(stream.markersReported - dropped)];
    if (value > 0.0f && written < capacity) {
      // The detector's first frames reach back before the stream; an onset
      // there is at its start (and a position of -1 would end the list).
      markers[written].position =
          std::max<std::int64_t>(0, onsets.PositionOfFrame(stream.markersReported));
      markers[written].strength = std::clamp(value * kReportStrengthScale, 0.0f, 1.0f);
      markers[written].unused = 0;
      ++written;
    }
  }
  if (written < capacity) markers[written] = TransientMarker{-1, -1.0f, 0};
}

bool OskelImplVoc::AnalyseOnly(ProcessingInfoVoc& stream, unsigned frames, std::int32_t end,
                               unsigned* produced) {
  if (end != -1 && stream.analysisEnd == -1) {
    stream.analysisEnd = stream.framesReceived - frames + end;
  }
  *produced = 0;
  if (stream.analysisEnd != -1) {
    const OnsetDetector& onsets = stream.vocoder.Onsets();
    const std::int64_t newest =
        onsets.GetDroppedFrames() + static_cast<std::int64_t>(onsets.values.size()) - 1;
    stream.finished = onsets.PositionOfFrame(newest) > stream.analysisEnd;
  }
  return true;
}

bool OskelImplVoc::Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
                           float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
                           unsigned* produced, unsigned markerCapacity, TransientMarker* markers) {
  ProcessingInfoVoc& voc = Voc(stream);
  OnsetDetector& onsets = voc.vocoder.Onsets();
  if (!voc.markersSupplied) {
    const double ratio = voc.timeMap.timeRatio;
    if ((voc.quality == 10 && ratio < kDetectionOffRatio10) ||
        (voc.quality == 11 && ratio < kDetectionOffRatio11)) {
      onsets.SetSensitivity(0.0f);
    }
    onsets.Analyze(in, inFrames, inOffset);
    onsets.PickPeaks();
  }
  voc.framesReceived += inFrames;
  if (markers != nullptr) ReportMarkers(voc, markerCapacity, markers);
  if (out == nullptr) return AnalyseOnly(voc, inFrames, end, produced);

  // The tracker's pitch steers only the harmonic alignment of the lower qualities.
  if (!voc.vocoder.Geometry().SingleBand()) voc.pitchStreaming.Process(in, inFrames, inOffset);
  voc.inputDelay.Push(in, inFrames, inOffset, end);
  const unsigned ready = voc.inputDelay.Ready();
  if (ready == 0) {
    *produced = 0;
    return true;
  }
  const std::int32_t readyEnd =
      voc.inputDelay.EndWithin(static_cast<std::uint64_t>(voc.framesFed), ready);
  const bool complete = Render(voc, voc.inputDelay.ReadyFrames(), ready, out, outCapacity,
                               outOffset, readyEnd, produced);
  voc.inputDelay.Release(ready);
  return complete;
}

double OskelImplVoc::OutputPositionUnrounded(const ProcessingInfo* stream,
                                             std::int64_t input) const {
  return Voc(stream).timeMap.OutputPositionOf(static_cast<double>(input));
}

std::int64_t OskelImplVoc::OutputPositionOf(const ProcessingInfo* stream,
                                            std::int64_t input) const {
  return RoundToInt64(std::clamp(OutputPositionUnrounded(stream, input), -kLargestOutputPosition,
                                 kLargestOutputPosition));
}

std::int64_t OskelImplVoc::InputPositionOf(const ProcessingInfo* stream,
                                           std::int64_t output) const {
  return RoundToInt64(std::clamp(Voc(stream).timeMap.InputPositionOf(static_cast<double>(output)),
                                 -kLargestOutputPosition, kLargestOutputPosition));
}

std::int64_t OskelImplVoc::EndFrame(const ProcessingInfoVoc& stream) const {
  if (stream.keptEndFrame) return *stream.keptEndFrame;
  if (stream.renderEndPosition == std::numeric_limits<std::int64_t>::max()) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return OutputPositionOf(&stream, stream.renderEndPosition);
}

void OskelImplVoc::KeepEndBefore(ProcessingInfoVoc& stream, double position) const {
  if (stream.keptEndFrame || stream.renderEndPosition == std::numeric_limits<std::int64_t>::max() ||
      position <= static_cast<double>(stream.renderEndPosition)) {
    return;
  }
  stream.keptEndFrame = EndFrame(stream);
}

bool OskelImplVoc::Render(ProcessingInfoVoc& stream, float** in, unsigned frames, float** out,
                          unsigned outCapacity, unsigned outOffset, std::int32_t end,
                          unsigned* produced) {
  stream.pending.ApplyPendingParameters(
      static_cast<std::uint64_t>(stream.framesFed),
      [&](double ratio) { ApplyTimeRatioNow(stream, ratio); },
      [&](double semitones) { ApplyPitchShiftNow(stream, semitones); });
  ApplyDueSchedule(stream);
  *produced = 0;
  stream.framesFed += frames;
  // An end may still move while the one given before lies ahead.
  if (end != -1 && stream.renderEndPosition > stream.framesFed) {
    stream.renderEndPosition = stream.framesFed - frames + end;
  }
  if (frames == 0 || stream.finished) return true;

  Vocoder& vocoder = stream.vocoder;
  // The vocoder may write up to where the ring would overwrite output that
  // the reader has not taken, and holds its further hops back until then.
  const int margin = resampler.MaxLookahead() + 1;
  const std::int64_t unreadEnd = static_cast<std::int64_t>(stream.reader.ReadPosition()) +
                                 stream.outputRing.Capacity() - margin;
  vocoder.Write(in, frames, unreadEnd);
  const std::int64_t finalFrames = vocoder.FramesFinished();
  if (finalFrames < static_cast<std::int64_t>(kResamplerHoldback)) return true;
  const std::int64_t endFrame = EndFrame(stream);
  OutputReader& reader = stream.reader;
  if (reader.FramesWritten() >= endFrame) {
    stream.finished = true;
    return true;
  }
  // Output the host left unread until the input rings were full has been
  // overwritten.
  reader.SkipOverwritten(vocoder.SynthesisEnd(), stream.outputRing.Capacity(), margin,
                         vocoder.PitchChanges());
  const OutputReader::Result result =
      reader.Read(resampler, stream.outputRing, finalFrames, vocoder.PitchChanges(), endFrame, out,
                  outOffset, outCapacity);
  *produced = result.produced;
  if (result.reachedEnd) stream.finished = true;
  return result.complete;
}

void OskelImplVoc::ApplyTimeRatioNow(ProcessingInfoVoc& stream, double ratio) {
  KeepEndBefore(stream, static_cast<double>(stream.framesFed));
  stream.timeMap.CloseSegmentAt(static_cast<double>(stream.framesFed));
  stream.timeMap.timeRatio = ratio;
  stream.vocoder.SetStretch(ratio);
}

void OskelImplVoc::ApplyPitchShiftNow(ProcessingInfoVoc& stream, double semitones) {
  stream.timeMap.CloseSegmentAt(static_cast<double>(stream.framesFed));
  stream.pitchSemitones = semitones;
  const double pitchRatio = SemitonesToRatio(semitones);
  stream.reader.SetStep(pitchRatio);
  stream.vocoder.SetPitch(pitchRatio);
  stream.vocoder.SetFormantFactor(static_cast<float>(
      SemitonesToRatio(-static_cast<double>(stream.formantSemitones)) * pitchRatio));
}

void OskelImplVoc::ApplyDueSchedule(ProcessingInfoVoc& stream) {
  while (!stream.timeSchedule.Empty() && stream.timeSchedule.Front().position <= stream.framesFed) {
    const auto& entry = stream.timeSchedule.Front();
    KeepEndBefore(stream, static_cast<double>(entry.position));
    stream.timeMap.BendAt(static_cast<double>(entry.position));
    if (entry.value.kind == ScheduledChange::kTimeRatio)
      stream.timeMap.timeRatio = entry.value.value;
    stream.timeSchedule.PopFront();
  }
}

}  // namespace vmOskel_v1_2
