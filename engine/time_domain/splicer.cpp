#include "engine/time_domain/splicer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/analysis/onset/onset_detector.h"

namespace vmOskel_v1_2 {
namespace {

// Onsets are looked for between these fractions of the next two periods.
constexpr float kOnsetSearchStart = 0.1f;
constexpr float kOnsetSearchLength = 0.9f;
// An onset this close to its place is not worth a splice of its own.
constexpr double kOnsetToleranceSeconds = 0.005;
// The history holds at least this many blocks and crossfade lengths.
constexpr unsigned kHistoryBlocks = 2;
constexpr unsigned kHistoryCrossfades = 16;
// The drift never owes more than this, times the splice ratio when above 1.
constexpr double kDriftLimitSeconds = 0.5;
// The repeat shape after an onset splice while expanding: the flattest.
constexpr unsigned kFlattestShape = 3;
constexpr unsigned kPeriodShapeCount = 4;

}  // namespace

void Splicer::Init(const SplicerSettings& splicerSettings) {
  settings = splicerSettings;
  const unsigned segment = settings.segmentLength;
  windows.Init(settings.crossfadeLength, settings.fineSplicing);
  const unsigned minLag = std::max(1u, settings.fineSplicing ? segment / 40 : segment / 4);
  const unsigned maxLag = std::max(minLag, segment / 2);
  pitch.Setup(settings.sampleRate, minLag, maxLag, std::max(1u, segment / 2));

  const unsigned historyLength = std::max(kHistoryBlocks * settings.blockFrames,
                                          kHistoryCrossfades * settings.crossfadeLength);
  inputHistory.Resize(static_cast<int>(settings.channels),
                      static_cast<int>(std::lround(settings.sampleRate)),
                      static_cast<int>(historyLength), 0, true);
  historyRange = RingRange{0, 0, historyLength};
}

void Splicer::AppendInput(float* const* in, unsigned frames, unsigned offset) {
  inputHistory.AppendCircular(in, frames, static_cast<int>(offset));
  framesInHistory += frames;
}

Splicer::Period Splicer::MeasurePeriod() {
  const std::int64_t historyLength = historyRange.end;
  const std::int64_t centre = (analysisPosition + settings.segmentLength * 3 / 8) % historyLength;
  std::int64_t hop = centre - previousAnalysis;
  if (hop < 0) hop += historyLength;
  previousAnalysis = centre;

  unsigned frames = 0;
  unsigned shape = 0;
  pitch.Analyze(inputHistory.ChannelPointers(0), settings.channels,
                static_cast<unsigned>(historyLength), &frames, &shape, kPeriodShapeCount, nullptr,
                static_cast<int>(centre), static_cast<unsigned>(hop), true, {}, {}, nullptr);
  frames = std::max(1u, frames);
  return Period{frames, static_cast<float>(frames / static_cast<double>(settings.sampleRate)),
                shape};
}

bool Splicer::Step(double spliceRatio, const OnsetDetector* onsets, DSP::DataTail& ring,
                   const SynthesisRoom& room, std::uint64_t framesFed) {
  const Period period = MeasurePeriod();
  unsigned repeatShape = period.shape;
  if (onsetSpliced) {
    // After an onset the repeats stay flat while expanding.
    repeatShape = spliceRatio >= 1.0 ? kFlattestShape : period.shape - 1;
  }
  repeatShape = std::min(repeatShape, kFlattestShape);  // 0 - 1 wraps to the flattest too
  onsetSpliced = false;

  if (onsets != nullptr && TryOnsetSplice(period, spliceRatio, *onsets, ring, room, framesFed)) {
    return true;
  }
  assert(RingRoom(ring, room) >= static_cast<std::int64_t>(RegularSpliceExtent()));
  RegularSplice(period, spliceRatio, ring);
  CorrectDrift(period, repeatShape, spliceRatio, ring, room);
  return false;
}

bool Splicer::TryOnsetSplice(const Period& period, double spliceRatio, const OnsetDetector& onsets,
                             DSP::DataTail& ring, const SynthesisRoom& room,
                             std::uint64_t framesFed) {
  const float twoPeriods = static_cast<float>(2 * period.frames);
  const std::int64_t onset = onsets.StrongestOnset(
      static_cast<std::int64_t>(segmentPosition) +
          static_cast<std::int64_t>(static_cast<double>(kOnsetSearchStart) * twoPeriods),
      static_cast<std::int64_t>(static_cast<double>(kOnsetSearchLength) * twoPeriods));
  if (onset == -1 || onset == lastOnset) return false;

  const double sampleRate = settings.sampleRate;
  std::int64_t owed =
      RoundToInt64(sampleRate * drift +
                   (spliceRatio - 1.0) *
                       static_cast<double>(onset - static_cast<std::int64_t>(segmentPosition)));
  if (std::fabs(static_cast<double>(owed)) < kOnsetToleranceSeconds * sampleRate) {
    lastOnset = onset;
    return false;
  }

  const std::int64_t halfSegment = settings.segmentLength / 2;
  const std::int64_t twoP = 2 * static_cast<std::int64_t>(period.frames);
  const std::int64_t ringRoom = RingRoom(ring, room);
  const std::int64_t inputAhead =
      static_cast<std::int64_t>(framesFed) - static_cast<std::int64_t>(segmentPosition);
  std::int64_t advance = 0;
  if (owed > 0) {
    // Behind: lay the owed frames before the analysis position down again, so
    // that the output has caught up when the onset arrives. What the history
    // no longer holds, or the ring cannot take, stays owed.
    const std::int64_t start =
        static_cast<std::int64_t>(halfSegment * std::min(spliceRatio, 1.0)) + twoP;
    const std::int64_t historyBack = static_cast<std::int64_t>(historyRange.end) - inputAhead;
    owed = std::min({owed, historyBack, ringRoom - std::max<std::int64_t>(start, halfSegment * 2)});
    if (owed <= 0) return false;
    const std::int64_t length = start + owed;
    std::int64_t source = analysisPosition - owed;
    if (source < 0) source += historyRange.end;
    Copy(source, synthesisPosition,
         SpliceShape{0, static_cast<unsigned>(length), settings.segmentLength, true}, ring);
    advance = length - halfSegment - owed;
    committedPosition = synthesisPosition;
  } else {
    // Ahead: lay the segment over the tail of the previous output, dropping
    // the frames owed, but never before what is already final. It reads no
    // input that has not arrived and writes no further than the ring allows.
    advance = static_cast<std::int64_t>(halfSegment * spliceRatio) + twoP - halfSegment;
    advance = std::min({advance, inputAhead - halfSegment * 2, ringRoom - halfSegment * 2});
    if (advance <= 0) return false;
    owed = std::max({owed,
                     static_cast<std::int64_t>(committedPosition) -
                         static_cast<std::int64_t>(synthesisPosition),
                     -advance});
    const std::uint64_t destination = synthesisPosition + owed;
    Copy(analysisPosition, destination,
         SpliceShape{0, static_cast<unsigned>(advance + halfSegment), settings.segmentLength, true},
         ring);
    committedPosition = destination;
  }
  synthesisPosition += advance + owed;
  AdvanceInput(static_cast<unsigned>(advance));
  drift += (spliceRatio - 1.0) * static_cast<double>(advance) / sampleRate -
           static_cast<double>(static_cast<float>(owed)) / sampleRate;
  lastOnset = onset;
  onsetSpliced = true;
  return true;
}

void Splicer::RegularSplice(const Period& period, double spliceRatio, DSP::DataTail& ring) {
  // Skipping the period that carries the onset just placed would crossfade
  // the onset away; the drift waits for the next period instead.
  const std::int64_t position = static_cast<std::int64_t>(segmentPosition);
  const bool onsetAhead = lastOnset >= position && lastOnset < position + 2 * period.frames;
  if (skipNext && !onsetAhead) {
    drift += period.seconds * spliceRatio;
  } else {
    Copy(analysisPosition, synthesisPosition,
         SpliceShape{SpliceWindows::kPlainShape, 2 * period.frames, settings.segmentLength, false},
         ring);
    committedPosition = synthesisPosition;
    synthesisPosition += period.frames;
    drift += (spliceRatio - 1.0) * period.seconds;
  }
  AdvanceInput(period.frames);
}

void Splicer::CorrectDrift(const Period& period, unsigned repeatShape, double spliceRatio,
                           DSP::DataTail& ring, const SynthesisRoom& room) {
  float owed = static_cast<float>(drift);
  if (spliceRatio < 1.0) {
    skipNext = 2.0f * owed < -period.seconds;
    return;
  }
  // Expanding: repeat the period just passed while the output is behind. The
  // count limit only ends the repeats at moderate ratios; above them the drift
  // alone does, or the room left in the ring.
  const std::int64_t needed = RegularSpliceExtent();
  unsigned repeats = 0;
  while (2.0f * owed > period.seconds) {
    if (repeats >= 2.0 * spliceRatio) break;
    if (repeats >= 5) repeats = 4;
    if (RingRoom(ring, room) < needed) break;
    std::int64_t source = analysisPosition - period.frames;
    if (source < 0) source += historyRange.end;
    Copy(source, synthesisPosition,
         SpliceShape{repeatShape, 2 * period.frames, settings.segmentLength, false}, ring);
    drift -= period.seconds;
    committedPosition = synthesisPosition;
    synthesisPosition += period.frames;
    ++repeats;
    owed -= period.seconds;
  }
}

void Splicer::Copy(std::int64_t sourcePosition, std::uint64_t destination, const SpliceShape& shape,
                   DSP::DataTail& ring) {
  const std::int64_t ringLength = ring.Capacity();
  const SpliceTarget target{inputHistory.ChannelPointers(0),
                            historyRange,
                            sourcePosition,
                            &ring,
                            static_cast<std::int64_t>(destination % ringLength),
                            settings.channels};
  SpliceSegment(windows, target, shape, !started);
  started = true;
}

void Splicer::AdvanceInput(unsigned frames) {
  analysisPosition = WrapRingPosition(historyRange, analysisPosition + frames);
  segmentPosition += frames;
}

std::int64_t Splicer::RingRoom(const DSP::DataTail& ring, const SynthesisRoom& room) const {
  return static_cast<std::int64_t>(room.oldestUnread) + ring.Capacity() -
         static_cast<std::int64_t>(synthesisPosition);
}

void Splicer::RetimeDrift(double readPosition, double oldRatio, double newRatio) {
  const double sampleRate = settings.sampleRate;
  const double unread = static_cast<double>(synthesisPosition) + sampleRate * drift - readPosition;
  drift += unread * (newRatio - oldRatio) / oldRatio / sampleRate;
  LimitDrift(newRatio);
}

void Splicer::ChargeDrift(double seconds, double spliceRatio) {
  drift += seconds;
  LimitDrift(spliceRatio);
}

void Splicer::LimitDrift(double spliceRatio) {
  const double limit = kDriftLimitSeconds * std::max(1.0, spliceRatio);
  drift = std::clamp(drift, -limit, limit);
}

}  // namespace vmOskel_v1_2
