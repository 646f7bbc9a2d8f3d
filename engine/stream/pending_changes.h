// Immediate parameter changes wait here until the stream applies them: at the
// first block, then no more often than once per kParameterInterval frames. A
// value set twice before it is applied takes effect once, with the later value.
#pragma once

#include <cstdint>

#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {

class PendingChanges {
 public:
  void SetTimeRatio(double ratio) {
    timeRatio = ratio;
    timeRatioPending = true;
  }
  void SetPitchShift(double semitones) {
    pitchSemitones = semitones;
    pitchShiftPending = true;
  }
  // Drops a waiting time ratio and restarts the interval (a scheduled change
  // replaces it).
  void DropTimeRatio(std::uint64_t framesFed) {
    timeRatioPending = false;
    lastApplied = framesFed;
  }

  bool TimeRatioPending() const { return timeRatioPending; }
  bool PitchShiftPending() const { return pitchShiftPending; }
  double TimeRatio() const { return timeRatio; }
  double PitchSemitones() const { return pitchSemitones; }

  // Hands what is due to applyTimeRatio(ratio), then applyPitchShift(semitones).
  template <typename TimeRatioFn, typename PitchShiftFn>
  void ApplyPendingParameters(std::uint64_t framesFed, TimeRatioFn applyTimeRatio,
                              PitchShiftFn applyPitchShift) {
    if (!timeRatioPending && !pitchShiftPending) return;
    if (framesFed != 0 && framesFed < lastApplied + kParameterInterval) return;
    if (timeRatioPending) applyTimeRatio(timeRatio);
    if (pitchShiftPending) applyPitchShift(pitchSemitones);
    lastApplied = framesFed;
    timeRatioPending = false;
    pitchShiftPending = false;
  }

 private:
  double timeRatio = 1.0;
  double pitchSemitones = 0.0;
  bool timeRatioPending = false;
  bool pitchShiftPending = false;
  std::uint64_t lastApplied = 0;  // frames fed when values were last applied
};

}  // namespace vmOskel_v1_2
