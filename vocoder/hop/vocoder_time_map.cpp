/*
 * Keeps a straight line from input to output positions, through one anchor point with the ratio as
 * its slope, and moves the anchor whenever the ratio changes. Immediate and scheduled changes both
 * let the stage decide what the analysis position does, then hand that decision back to the
 * caller. A change made while a transient is being placed bends the map at once but leaves a
 * pending flag, which a later call outside those stages turns into a position.
 */
#include "vocoder/hop/vocoder_time_map.h"

#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// Ratios closer than this are the same ratio: nothing is re-planned.
constexpr double kRatioTolerance = 1e-6;

bool PlacingTransient(TransientStage stage) {
  return stage == TransientStage::kApproach || stage == TransientStage::kTransient;
}

}  // namespace

void VocoderTimeMap::Init(double stretchPart, double pitchPart) {
  stretch = stretchPart;
  pitch = pitchPart;
  ratio = stretch * pitch;
  inAnchor = 0.0;
  outAnchor = 0.0;
  reanchorPending = false;
  schedule.Clear();
  pitchChanges.Clear();
  pitchChangesWaiting = 0;
}

// Touches neither anchors nor ratio, so callers may update them before or after; mappedInPos is
// used for a jump alone.
RatioChange VocoderTimeMap::MoveFor(double newRatio, std::int64_t mappedInPos,
                                    const HopPosition& position, TransientStage stage) {
  RatioChange change;
  change.ratio = newRatio;
  // Tested before the stage, so at input 0 a change restarts even in Approach or Transient and
  // leaves nothing pending.
  if (position.inPos == 0) {
    change.move = RatioChange::Move::kRestart;
  } else if (PlacingTransient(stage)) {
    // The planned region is passed first; the analysis follows the map then.
    reanchorPending = true;
    change.move = RatioChange::Move::kDeferred;
  } else {
    change.move = RatioChange::Move::kJump;
    change.inPos = mappedInPos;
  }
  return change;
}

RatioChange VocoderTimeMap::SetStretch(double value, const HopPosition& position,
                                       TransientStage stage) {
  stretch = value;
  return SetRatio(pitch * value, position, stage);
}

RatioChange VocoderTimeMap::SetPitch(double value, const HopPosition& position,
                                     TransientStage stage) {
  pitch = value;
  return SetRatio(stretch * value, position, stage);
}

RatioChange VocoderTimeMap::SetRatio(double value, const HopPosition& position,
                                     TransientStage stage) {
  // The comparison is with the ratio in force, which stays as it is here, so a run of tiny steps
  // takes effect once their sum reaches the tolerance.
  if (std::fabs(ratio - value) < kRatioTolerance) return RatioChange{};
  // The map is re-anchored at the present synthesis position, so the output
  // already made stays where it is.
  const double output = static_cast<double>(position.outPos);
  // Must be read with the old ratio and anchors. From anchors 0, 0 at ratio 2, output 1000 gives
  // input 500; at a new ratio of 4, input 750 then maps to 2000.
  const double input = InputPositionOf(output);
  const RatioChange change = MoveFor(value, RoundToInt64(input), position, stage);
  inAnchor = input;
  outAnchor = output;
  ratio = value;
  return change;
}

void VocoderTimeMap::ScheduleStretch(std::int64_t inputPosition, double value) {
  schedule.Insert(inputPosition, ScheduledChange(ScheduledChange::kTimeRatio, value));
}

void VocoderTimeMap::SchedulePitch(std::int64_t inputPosition, double value) {
  schedule.Insert(inputPosition, ScheduledChange(ScheduledChange::kPitch, value));
  // Every pitch change still waiting will need a place once it is applied.
  pitchChanges.Reserve(++pitchChangesWaiting);
}

std::optional<RatioChange> VocoderTimeMap::ApplyNextScheduled(const HopPosition& position,
                                                              TransientStage stage) {
  // A change exactly at inPos is due. Each call takes one, so several due changes need repeated
  // calls.
  if (schedule.Empty() || schedule.Front().position > position.inPos) return std::nullopt;
  const std::int64_t key = schedule.Front().position;
  const ScheduledChange entry = schedule.Front().value;
  schedule.PopFront();

  // The map bends at the scheduled position itself, with the old ratio up to it.
  outAnchor = (static_cast<double>(key) - inAnchor) * ratio + outAnchor;
  // Moved only after outAnchor, which is computed from the old inAnchor.
  inAnchor = static_cast<double>(key);
  if (entry.kind == ScheduledChange::kTimeRatio) {
    stretch = entry.value;
  } else if (entry.kind == ScheduledChange::kPitch) {
    pitch = entry.value;
    // The pitch takes over at the present synthesis position, not at the output position of the
    // scheduled input.
    pitchChanges.PushOrReplaceBack(position.outPos, pitch);
    --pitchChangesWaiting;
  }
  const double newRatio = pitch * stretch;
  // With key 500 mapped to output 1000, outPos 1100 and a new ratio of 4, the analysis belongs at
  // 100 / 4 + 500 = 525.
  const std::int64_t mapped = RoundToInt64(
      (static_cast<double>(position.outPos) - outAnchor) / newRatio + static_cast<double>(key));
  // No tolerance applies here: even an unchanged ratio yields a move.
  const RatioChange change = MoveFor(newRatio, mapped, position, stage);
  ratio = newRatio;
  return change;
}

std::optional<std::int64_t> VocoderTimeMap::TakeDeferredPosition(std::int64_t outPos,
                                                                 TransientStage stage) {
  // The flag survives calls made too early, and several deferred changes end in one position,
  // taken from the map as it stands then.
  if (!reanchorPending || PlacingTransient(stage)) return std::nullopt;
  reanchorPending = false;
  return RoundToInt64(InputPositionOf(static_cast<double>(outPos)));
}

void VocoderTimeMap::AnchorAt(std::int64_t inPos, std::int64_t outPos) {
  inAnchor = static_cast<double>(inPos);
  outAnchor = static_cast<double>(outPos);
}

}  // namespace vmOskel_v1_2
