// The phase-vocoder stream's own time map, which decides where its output
// ends: its three forms at a bend, rounding half away from zero, and the
// bound on positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "vocoder/oskel_impl_voc.h"
#include "vocoder/processing_info_voc.h"

namespace vmOskel_v1_2 {
namespace {

TEST(StreamMap, MapsBothWaysFromTheLastBend) {
  OskelImplVoc mode;
  ProcessingInfo* base = nullptr;
  mode.CreateProcessingInfo(&base, 1, 44100, 10, true, false, 37.0f, 1024);
  ASSERT_NE(base, nullptr);
  const std::unique_ptr<ProcessingInfo> owner(base);
  TimeMap& map = static_cast<ProcessingInfoVoc&>(*base).timeMap;
  map.segmentInput = 1000.0;
  map.segmentOutput = 1500.0;
  map.timeRatio = 2.5;

  EXPECT_DOUBLE_EQ(mode.OutputPositionUnrounded(base, 999), 1497.5);
  EXPECT_EQ(mode.OutputPositionOf(base, 999), 1498);  // 1497.5, half away from zero
  EXPECT_EQ(mode.OutputPositionOf(base, 0), -1000);
  EXPECT_EQ(mode.InputPositionOf(base, 1501), 1000);  // 1000.4
  EXPECT_EQ(mode.InputPositionOf(base, 1502), 1001);  // 1000.8
  const std::int64_t far = std::numeric_limits<std::int64_t>::max() / 2;
  EXPECT_EQ(mode.OutputPositionOf(base, far), 1000000000000000);
  EXPECT_EQ(mode.InputPositionOf(base, -far), -1000000000000000);
}

}  // namespace
}  // namespace vmOskel_v1_2
