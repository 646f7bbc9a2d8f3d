// The heart of the time-domain mode: walks through the input history one pitch
// period at a time and lays crossfaded copies of the input into the synthesis
// ring, so that the synthesis grows spliceRatio times as fast as the input.
// Each step measures the local period; it then writes one period, skips one
// (compressing, when ahead), repeats the period just passed (expanding, when
// behind) or, when an onset lies within the next two periods, places the
// stretch up to it so that the onset is copied whole, without a crossfade.
//
// Positions are frames from the start of the stream. Everything the ring holds
// before committedPosition is final; the stages downstream read only that far.
#pragma once

#include <cstdint>

#include "engine/analysis/pitch/pitch.h"
#include "engine/stream/numeric.h"
#include "engine/time_domain/splice_windows.h"
#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class OnsetDetector;

struct SplicerSettings {
  unsigned channels = 0;
  float sampleRate = 0.0f;
  unsigned segmentLength = 0;    // F: the longest period is F / 2
  unsigned crossfadeLength = 0;  // W: the longest crossfade window
  bool fineSplicing = false;     // short crossfades and short periods, no onset splices
  unsigned blockFrames = 0;
};

// What the ring downstream can take. A splice never writes at or beyond
// oldestUnread + ring capacity, so nothing that has not been read is lost.
struct SynthesisRoom {
  std::uint64_t oldestUnread = 0;
};

class Splicer {
 public:
  void Init(const SplicerSettings& settings);

  // Adds input frames to the history.
  void AppendInput(float* const* in, unsigned frames, unsigned offset);

  // One splice step at the given ratio of output to input. framesFed is the
  // newest input frame's successor: the step reads no input at or beyond it.
  // Returns true for an onset splice, after which the caller does not check
  // its schedule again before the next step.
  bool Step(double spliceRatio, const OnsetDetector* onsets, DSP::DataTail& ring,
            const SynthesisRoom& room, std::uint64_t framesFed);

  // Re-times output that was synthesised but not yet read at `readPosition`
  // to a new ratio, then keeps the drift within bounds.
  void RetimeDrift(double readPosition, double oldRatio, double newRatio);
  // Charges the drift for frames already spliced past a scheduled change.
  void ChargeDrift(double seconds, double spliceRatio);

  // The most a regular splice or a repeat writes beyond synthesisPosition;
  // the caller makes that much room in the ring before each step.
  unsigned RegularSpliceExtent() const { return 2 * settings.segmentLength; }

  std::uint64_t SegmentPosition() const { return segmentPosition; }
  std::uint64_t SynthesisPosition() const { return synthesisPosition; }
  std::uint64_t CommittedPosition() const { return committedPosition; }
  double Drift() const { return drift; }
  unsigned HistoryLength() const { return historyRange.end; }
  // The longest stretch of input one step reads after the segment position.
  unsigned PitchSpan() const { return pitch.GetSpan(); }

 private:
  struct Period {
    unsigned frames;  // p, at least 1
    float seconds;    // p / sampleRate
    unsigned shape;   // the crossfade shape for repeats
  };

  Period MeasurePeriod();
  bool TryOnsetSplice(const Period& period, double spliceRatio, const OnsetDetector& onsets,
                      DSP::DataTail& ring, const SynthesisRoom& room, std::uint64_t framesFed);
  void RegularSplice(const Period& period, double spliceRatio, DSP::DataTail& ring);
  void CorrectDrift(const Period& period, unsigned repeatShape, double spliceRatio,
                    DSP::DataTail& ring, const SynthesisRoom& room);
  void Copy(std::int64_t sourcePosition, std::uint64_t destination, const SpliceShape& shape,
            DSP::DataTail& ring);
  void AdvanceInput(unsigned frames);
  // The frames a splice may still write from synthesisPosition on.
  std::int64_t RingRoom(const DSP::DataTail& ring, const SynthesisRoom& room) const;
  void LimitDrift(double spliceRatio);

  SplicerSettings settings;
  SpliceWindows windows;
  Pitch pitch;
  DSP::DataTail inputHistory;  // used as a ring of historyRange.end frames
  RingRange historyRange;
  std::uint64_t framesInHistory = 0;

  std::int64_t analysisPosition = 0;    // the read position in the history ring
  std::int64_t previousAnalysis = 0;    // where the previous period was measured
  std::uint64_t segmentPosition = 0;    // the same position in stream frames
  std::uint64_t synthesisPosition = 0;  // where the next regular segment goes
  std::uint64_t committedPosition = 0;  // the start of the last segment written
  double drift = 0.0;                   // output owed, in seconds; positive asks for repeats
  bool skipNext = false;                // compressing: the next regular splice writes nothing
  bool onsetSpliced = false;
  std::int64_t lastOnset = -1;
  bool started = false;  // the first segment has been written
};

}  // namespace vmOskel_v1_2
