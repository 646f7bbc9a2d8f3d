// The state of one time-domain stream: its parameters, time map and schedule,
// and the stages one block passes through: the input delay (so the onset
// detector sees ahead), the splicer, the synthesis ring, the formant route and
// the ring reader.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/analysis/onset/onset_detector.h"
#include "engine/stream/input_delay.h"
#include "engine/stream/pending_changes.h"
#include "engine/stream/position_queue.h"
#include "engine/stream/processing_info.h"
#include "engine/stream/time_map.h"
#include "engine/time_domain/formant_route.h"
#include "engine/time_domain/ring_reader.h"
#include "engine/time_domain/splicer.h"

namespace vmOskel_v1_2 {

struct ProcessingInfoTD final : ProcessingInfo {
  explicit ProcessingInfoTD(unsigned channels) : ProcessingInfo(true, channels) {}

  float sampleRate = 0.0f;
  unsigned segmentLength = 0;    // F, frames: the longest splice period is F / 2
  unsigned crossfadeLength = 0;  // W, frames: the longest crossfade window

  // Parameters in force. The splice ratio, time ratio times pitch ratio, is
  // how much faster the synthesis grows than the input.
  bool formantCorrection = false;
  double formantSemitones = 0.0;  // as the host set it, not relative to the pitch
  double pitchSemitones = 0.0;
  double pitchRatio = 1.0;
  double spliceRatio = 1.0;
  double previousSpliceRatio = 1.0;  // at the end of the previous call
  TimeMap timeMap;
  // Where an input frame lands in the splicer's output, which runs at the
  // splice ratio from the same anchors as the time map.
  double SpliceDomainPositionOf(double input) const {
    return (input - timeMap.segmentInput) * spliceRatio + timeMap.segmentOutput;
  }
  PendingChanges pending;
  PositionQueue<ScheduledChange> schedule;
  unsigned pitchChangesWaiting = 0;  // scheduled pitch changes not yet applied

  bool useOnsetDetector = false;  // onset splices, with the input delayed for look-ahead
  OnsetDetector onsetDetector;
  InputDelay inputDelay;

  Splicer splicer;
  DSP::DataTail synthesisRing;  // synthesis frame s lies at s mod capacity
  FormantRoute formantRoute;
  bool formantRouteActive = false;
  RingReader reader;

  std::uint64_t framesFed = 0;  // input frames that reached the splicer
  std::int64_t renderEndPosition = std::numeric_limits<std::int64_t>::max();
  std::uint64_t framesWritten = 0;  // output frames delivered
  bool finished = false;
};

}  // namespace vmOskel_v1_2
