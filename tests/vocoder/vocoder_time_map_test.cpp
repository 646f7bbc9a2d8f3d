// Ratio changes re-anchor the vocoder's time map so that output already made
// stays in place, and move the analysis position onto the new map.
#include "vocoder/hop/vocoder_time_map.h"

#include <gtest/gtest.h>

namespace vmOskel_v1_2 {
namespace {

HopPosition At(std::int64_t inPos, std::int64_t outPos) {
  HopPosition position;
  position.inPos = inPos;
  position.outPos = outPos;
  return position;
}

// The map starts at stretch 2, so output 10000 already pairs with input 5000, and the new slope
// takes over at that pair. Input 6000 then lands at 10000 + 1000 * 4 = 14000.
TEST(VocoderTimeMap, ImmediateChangeReanchorsAtTheSynthesisPosition) {
  VocoderTimeMap map;
  map.Init(2.0, 1.0);
  const RatioChange change = map.SetStretch(4.0, At(5000, 10000), TransientStage::kSteady);
  EXPECT_EQ(change.move, RatioChange::Move::kJump);
  EXPECT_EQ(change.inPos, 5000);
  EXPECT_DOUBLE_EQ(change.ratio, 4.0);
  EXPECT_DOUBLE_EQ(map.InputPositionOf(10000.0), 5000.0);
  EXPECT_DOUBLE_EQ(map.OutputPositionOf(6000.0), 14000.0);
}

// Input position 0 restarts, the steady and recover stages jump at once, and the approach and
// transient stages put the move off.
TEST(VocoderTimeMap, WhatAChangeDoesDependsOnTheStage) {
  struct Case {
    std::int64_t inPos;
    TransientStage stage;
    RatioChange::Move move;
  };
  const Case cases[] = {
      {0, TransientStage::kSteady, RatioChange::Move::kRestart},
      {800, TransientStage::kSteady, RatioChange::Move::kJump},
      {800, TransientStage::kRecover, RatioChange::Move::kJump},
      {800, TransientStage::kApproach, RatioChange::Move::kDeferred},
      {800, TransientStage::kTransient, RatioChange::Move::kDeferred},
  };
  for (const Case& c : cases) {
    VocoderTimeMap map;
    map.Init(1.0, 1.0);
    // A step of 5e-7 counts as no change while 1e-5 does, so the tolerance lies between the two.
    EXPECT_EQ(map.SetRatio(1.0 + 5e-7, At(c.inPos, 1000), c.stage).move, RatioChange::Move::kNone);
    EXPECT_EQ(map.SetRatio(1.0 + 1e-5, At(c.inPos, 1000), c.stage).move, c.move);
    // A deferred move follows once the transient is passed, onto the map.
    const bool deferred = c.move == RatioChange::Move::kDeferred;
    // Asking during the transient must neither return the deferred move nor use it up, or the
    // steady call below would find nothing.
    EXPECT_FALSE(map.TakeDeferredPosition(3000, TransientStage::kTransient).has_value());
    const auto later = map.TakeDeferredPosition(3000, TransientStage::kSteady);
    EXPECT_EQ(later.has_value(), deferred);
    if (later) {
      // The anchor is the input that the old map gives for output 1000, which is 1000 and not the
      // hop's 800. The result is 1000 + trunc(1999.98 + 0.5) = 3000.
      EXPECT_EQ(*later, 1000 + static_cast<std::int64_t>((3000 - 1000) / (1.0 + 1e-5) + 0.5));
    }
  }
}

TEST(VocoderTimeMap, ScheduledChangesBendTheMapAtTheirOwnPosition) {
  VocoderTimeMap map;
  map.Init(1.0, 1.0);
  map.ScheduleStretch(1000, 2.0);
  map.ScheduleStretch(1000, 3.0);
  EXPECT_FALSE(map.ApplyNextScheduled(At(999, 999), TransientStage::kSteady).has_value());
  // Reached late, at input 1500: the map bends at 1000, the input follows it.
  const auto first = map.ApplyNextScheduled(At(1500, 1500), TransientStage::kSteady);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->move, RatioChange::Move::kJump);
  // Output 1500 lies 500 past the bend, which at stretch 2 is 250 input frames: 1000 + 250 = 1250.
  EXPECT_EQ(first->inPos, 1250);
  // The second change shares position 1000 and bends the map there again, so slope 3 replaces
  // slope 2 from that point: input 2000 gives 1000 + 1000 * 3 = 4000.
  const auto second = map.ApplyNextScheduled(At(first->inPos, 1500), TransientStage::kSteady);
  ASSERT_TRUE(second.has_value());
  EXPECT_DOUBLE_EQ(map.Ratio(), 3.0);
  EXPECT_DOUBLE_EQ(map.OutputPositionOf(1000.0), 1000.0);
  EXPECT_DOUBLE_EQ(map.OutputPositionOf(2000.0), 4000.0);
  EXPECT_FALSE(map.ApplyNextScheduled(At(5000, 9000), TransientStage::kSteady).has_value());
}

TEST(VocoderTimeMap, ScheduledPitchRecordsWhereTheResamplerSwitches) {
  VocoderTimeMap map;
  map.Init(1.0, 1.0);
  map.SchedulePitch(100, 2.0);
  map.SchedulePitch(100, 0.5);
  map.SchedulePitch(400, 1.5);
  // Pitch changes are applied even during a transient, and are recorded at the hop's output
  // position, not at the scheduled input position.
  map.ApplyNextScheduled(At(200, 12345), TransientStage::kTransient);
  map.ApplyNextScheduled(At(200, 12345), TransientStage::kTransient);
  map.ApplyNextScheduled(At(500, 20000), TransientStage::kTransient);
  PositionQueue<double>& changes = map.PitchChanges();
  ASSERT_EQ(changes.Size(), 2u);
  EXPECT_EQ(changes.Front().position, 12345);
  EXPECT_DOUBLE_EQ(changes.Front().value, 0.5);  // the later change at the same hop wins
  changes.PopFront();
  EXPECT_EQ(changes.Front().position, 20000);
  EXPECT_DOUBLE_EQ(map.Pitch(), 1.5);
}

}  // namespace
}  // namespace vmOskel_v1_2
