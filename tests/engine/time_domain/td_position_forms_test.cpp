// The time map's inverse and the forms of a pitch shift that bend the map at
// a given input or output frame rather than at the frames fed so far.
#include <gtest/gtest.h>

#include <memory>

#include "engine/stream/time_map.h"
#include "engine/time_domain/oskel_impl_td.h"
#include "engine/time_domain/processing_info_td.h"

namespace vmOskel_v1_2 {
namespace {

TEST(TimeMapForms, InputPositionUndoesOutputPosition) {
  TimeMap map;
  map.timeRatio = 1.5;
  map.CloseSegmentAt(1000.0);  // output 1000 at input 1000
  map.timeRatio = 0.25;
  for (double input : {0.0, 999.0, 1000.0, 4321.5})
    EXPECT_DOUBLE_EQ(map.InputPositionOf(map.OutputPositionOf(input)), input);
}

TEST(TimeMapForms, ClosingAtAnOutputPositionKeepsTheMapContinuous) {
  TimeMap map;
  map.timeRatio = 2.0;
  map.CloseSegmentAtOutput(3000.0);
  EXPECT_DOUBLE_EQ(map.segmentInput, 1500.0);
  EXPECT_DOUBLE_EQ(map.segmentOutput, 3000.0);
  // An output position before the start of the input holds the input at 0.
  map.segmentInput = 0.0;
  map.segmentOutput = 100.0;
  map.CloseSegmentAtOutput(20.0);
  EXPECT_DOUBLE_EQ(map.segmentInput, 0.0);
  EXPECT_DOUBLE_EQ(map.segmentOutput, 20.0);
}

TEST(PitchShiftForms, BendTheMapWhereTheyAreApplied) {
  OskelImplTD mode;
  ProcessingInfo* base = nullptr;
  mode.CreateProcessingInfo(&base, 1, 44100, 0, false, false, 37.0f, 1024);
  ASSERT_NE(base, nullptr);
  const std::unique_ptr<ProcessingInfo> owner(base);
  auto& stream = static_cast<ProcessingInfoTD&>(*base);
  stream.timeMap.timeRatio = 2.0;

  mode.ApplyPitchShiftAtInput(base, 12.0, 1000);
  EXPECT_DOUBLE_EQ(stream.timeMap.segmentInput, 1000.0);
  EXPECT_DOUBLE_EQ(stream.timeMap.segmentOutput, 2000.0);
  EXPECT_DOUBLE_EQ(mode.GetPitchShift(base), 12.0);
  EXPECT_DOUBLE_EQ(stream.pitchRatio, 2.0);
  EXPECT_DOUBLE_EQ(stream.spliceRatio, 4.0);

  mode.ApplyPitchShiftAtOutput(base, -12.0, 5000);
  EXPECT_DOUBLE_EQ(stream.timeMap.segmentInput, 2500.0);
  EXPECT_DOUBLE_EQ(stream.timeMap.segmentOutput, 5000.0);
  EXPECT_DOUBLE_EQ(stream.pitchRatio, 0.5);
  EXPECT_DOUBLE_EQ(stream.spliceRatio, 1.0);
  EXPECT_DOUBLE_EQ(stream.SpliceDomainPositionOf(2600.0), 5100.0);
  EXPECT_DOUBLE_EQ(stream.timeMap.OutputPositionOf(2600.0), 5200.0);
}

}  // namespace
}  // namespace vmOskel_v1_2
