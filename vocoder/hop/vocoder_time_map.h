// The vocoder's own map from input frames to its output frames, with the
// ratio it stretches by: time ratio x pitch ratio, since the stream later
// resamples by the pitch ratio. A change of ratio, immediate or scheduled at
// an input position, re-anchors the map so that it stays continuous, and a
// scheduled pitch change records the output frame from which the resampler
// reads at the new pitch ratio. Scheduling reserves; nothing else allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/stream/position_queue.h"
#include "engine/stream/processing_info.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

// What a ratio change asks of the analysis position and the stage machine.
struct RatioChange {
  enum class Move {
    kNone,      // the ratio did not change
    kRestart,   // nothing analysed yet: start over in the Transient stage
    kDeferred,  // a transient is being placed: the map moved, inPos follows later
    kJump,      // inPos jumps onto the new map and the stage becomes Steady
  };
  Move move = Move::kNone;
  std::int64_t inPos = 0;  // for kJump
  double ratio = 1.0;      // the hops are to be configured for it (all but kNone)
};

class VocoderTimeMap {
 public:
  void Init(double stretch, double pitch);

  double Ratio() const { return ratio; }
  double Stretch() const { return stretch; }
  double Pitch() const { return pitch; }
  double OutputPositionOf(double input) const { return (input - inAnchor) * ratio + outAnchor; }
  double InputPositionOf(double output) const { return (output - outAnchor) / ratio + inAnchor; }

  // Immediate changes of the time ratio part, the pitch part, or the whole.
  RatioChange SetStretch(double value, const HopPosition& position, TransientStage stage);
  RatioChange SetPitch(double value, const HopPosition& position, TransientStage stage);
  RatioChange SetRatio(double value, const HopPosition& position, TransientStage stage);

  // Changes at an input position, applied in order of position and, at equal
  // positions, in the order given. May allocate.
  void ScheduleStretch(std::int64_t inputPosition, double value);
  void SchedulePitch(std::int64_t inputPosition, double value);

  // Takes the first scheduled change that the analysis position has reached,
  // if any; the map bends at the scheduled position itself.
  std::optional<RatioChange> ApplyNextScheduled(const HopPosition& position, TransientStage stage);
  // Once a deferred change may move the analysis position (the stage is
  // Steady or Recover): the position on the map of the synthesis position.
  std::optional<std::int64_t> TakeDeferredPosition(std::int64_t outPos, TransientStage stage);
  // Makes the map pass through (inPos, outPos) at the present ratio.
  void AnchorAt(std::int64_t inPos, std::int64_t outPos);

  // Vocoder output frames at which a scheduled pitch ratio takes over, in
  // ascending order; the stream's reader takes them from the front.
  PositionQueue<double>& PitchChanges() { return pitchChanges; }
  const PositionQueue<double>& PitchChanges() const { return pitchChanges; }

 private:
  // Where the analysis goes when the ratio changes in the given stage.
  RatioChange MoveFor(double newRatio, std::int64_t mappedInPos, const HopPosition& position,
                      TransientStage stage);

  double stretch = 1.0;
  double pitch = 1.0;
  double ratio = 1.0;
  double inAnchor = 0.0;
  double outAnchor = 0.0;
  bool reanchorPending = false;
  PositionQueue<ScheduledChange> schedule;
  PositionQueue<double> pitchChanges;
  std::size_t pitchChangesWaiting = 0;  // scheduled pitch changes not yet applied
};

}  // namespace vmOskel_v1_2
