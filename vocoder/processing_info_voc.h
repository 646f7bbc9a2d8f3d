// The state of one phase-vocoder stream: its parameters, its time map (which
// decides only where the output ends; the vocoder keeps its own map for the
// audio), the input delay that lets the onset detector and the pitch tracker
// look ahead, the vocoder with its output ring, and the reader that resamples
// the ring into the host's output. Everything is sized at creation.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/analysis/pitch/pitch_streaming.h"
#include "engine/stream/input_delay.h"
#include "engine/stream/pending_changes.h"
#include "engine/stream/position_queue.h"
#include "engine/stream/processing_info.h"
#include "engine/stream/time_map.h"
#include "vocoder/output_reader.h"
#include "vocoder/vocoder.h"

namespace vmOskel_v1_2 {

struct ProcessingInfoVoc final : ProcessingInfo {
  explicit ProcessingInfoVoc(unsigned channels) : ProcessingInfo(false, channels) {}

  unsigned sampleRate = 0;
  int quality = 0;  // the vocoder's mode, 0 to 12

  float formantSemitones = 0.0f;
  double pitchSemitones = 0.0;  // the last immediate shift
  TimeMap timeMap;              // in frames that left the input delay
  PendingChanges pending;
  PositionQueue<ScheduledChange> timeSchedule;  // time-ratio changes only

  InputDelay inputDelay;
  PitchStreaming pitchStreaming;
  DSP::DataTail outputRing;  // vocoder output frame k lies at k mod capacity
  Vocoder vocoder;
  OutputReader reader;

  std::int64_t framesFed = 0;  // frames passed on by the input delay
  std::int64_t renderEndPosition = std::numeric_limits<std::int64_t>::max();  // in framesFed terms
  // The end's output frame, kept once the map changes after the end.
  std::optional<std::int64_t> keptEndFrame;
  bool finished = false;
  bool markersSupplied = false;      // the host's markers stand in for detection, for good
  std::int64_t markersReported = 0;  // the next onset frame to report

  std::int64_t framesReceived = 0;  // every frame the host gave
  // The end that a call without output (analysis only) gave, in input frames.
  std::int64_t analysisEnd = -1;
};

// The phase-vocoder stream behind a stream handle.
inline ProcessingInfoVoc& Voc(ProcessingInfo* stream) {
  return static_cast<ProcessingInfoVoc&>(*stream);
}
inline const ProcessingInfoVoc& Voc(const ProcessingInfo* stream) {
  return static_cast<const ProcessingInfoVoc&>(*stream);
}

}  // namespace vmOskel_v1_2
