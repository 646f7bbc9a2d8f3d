#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/buffers/data_tail.h"
#include "tests/foundation/buffers/buffer_fixtures.h"

namespace DSP {
namespace {

using testing::NumberPositions;
using testing::Positions;
using testing::Row;

// Copies of a DataTail carry the valid samples only; copies of a ring carry
// the whole ring. An assigned DataTail keeps its own samples beyond the valid
// ones (zeros where it grew).
TEST(DataTailCopy, LinearCopiesTakeTheValidSamplesAndRingCopiesTakeAll) {
  DataTail source(2, 8, 4);
  NumberPositions(source, 6);
  DataTailCirc ringSource(2, 8, 4);
  NumberPositions(ringSource, 6);

  const DataTail copy(source);
  const DataTailCirc ringCopy(ringSource);
  DataTail assigned(2, 8, 4);
  assigned.Fill(9.0f);
  assigned = source;
  DataTailCirc ringAssigned(1, 3, 0);
  ringAssigned = ringSource;

  const DataTail* const all[] = {&copy, &assigned, &ringCopy, &ringAssigned};
  for (const DataTail* buffer : all) {
    EXPECT_EQ(buffer->GetChannelCount(), 2);
    EXPECT_EQ(buffer->GetTailLength(), 4);
    EXPECT_EQ(buffer->GetBlockLength(), 8);
    EXPECT_EQ(buffer->GetWritePos(), 6);
  }
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<float> valid = Positions<float>(ch, 0, 6);
    std::vector<float> zeroed = valid;
    zeroed.resize(12, 0.0f);
    std::vector<float> kept = valid;
    kept.resize(12, 9.0f);
    EXPECT_EQ(Row(copy, ch, 12), zeroed);
    EXPECT_EQ(Row(assigned, ch, 12), kept);
    EXPECT_EQ(Row(ringCopy, ch, 12), Positions<float>(ch, 0, 12));
    EXPECT_EQ(Row(ringAssigned, ch, 12), Positions<float>(ch, 0, 12));
  }

  // Copies are deep, and assigning a buffer to itself changes nothing.
  EXPECT_NE(copy.Channel(0), source.Channel(0));
  DataTail& alias = assigned;
  assigned = alias;
  EXPECT_EQ(Row(assigned, 0, 6), Positions<float>(0, 0, 6));
}

TEST(DataTailCopy, MovesTakeTheStorage) {
  DataTail source(2, 8, 4);
  NumberPositions(source, 7);
  const float* storage = source.Channel(1);
  DataTail moved(std::move(source));
  EXPECT_EQ(moved.Channel(1), storage);
  EXPECT_EQ(moved.GetWritePos(), 7);
  EXPECT_EQ(Row(moved, 1, 12), Positions<float>(1, 0, 12));
  // The source is left empty and usable.
  source.Resize(1, 0, 4, 0, true);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.GetTotalLength(), 4);
}

TEST(DataTailResize, KeepsSamplesThatFitAndLimitsTheWritePosition) {
  DataTailT<double> buffer(2, 8);
  NumberPositions(buffer, 8);
  buffer.Resize(2, 7, 4, 2, false);  // 6 samples per channel now
  EXPECT_EQ(buffer.GetWritePos(), 6);
  EXPECT_EQ(buffer.GetUserValue(), 7);
  EXPECT_EQ(Row(buffer, 1, 6), Positions<double>(1, 0, 6));

  buffer.Resize(3, 7, 8, 2, false);  // grown: new samples and the new channel are zero
  std::vector<double> grown = Positions<double>(1, 0, 6);
  grown.resize(10, 0.0);
  EXPECT_EQ(Row(buffer, 1, 10), grown);
  EXPECT_EQ(Row(buffer, 2, 10), std::vector<double>(10, 0.0));

  buffer.Resize(3, 0, 8, 2, true);
  EXPECT_EQ(buffer.GetWritePos(), 2);
  EXPECT_EQ(Row(buffer, 0, 10), std::vector<double>(10, 0.0));
}

// A DataTail that drops channels keeps their storage, so that taking them back
// allocates nothing and the channel data stays where it was.
TEST(DataTailResize, DataTailKeepsTheStorageOfDroppedChannels) {
  DataTail buffer(4, 256);
  const float* fourth = buffer.Channel(3);
  buffer.Resize(1, 0, 256, 0, true);
  EXPECT_EQ(buffer.GetChannelCount(), 1);
  buffer.Resize(4, 0, 256, 0, true);
  EXPECT_EQ(buffer.Channel(3), fourth);
}

TEST(DataTailResize, ReserveKeepsTheShapeAndStopsLaterAllocation) {
  DataTail buffer(2, 0, 0);
  buffer.Reserve(3, 64);
  EXPECT_EQ(buffer.GetChannelCount(), 2);
  EXPECT_EQ(buffer.GetTotalLength(), 0);
  ASSERT_NE(buffer.Channel(0), nullptr);  // every channel pointer is usable
  ASSERT_NE(buffer.Channel(1), nullptr);

  const float* first = buffer.Channel(0);
  buffer.Resize(3, 0, 48, 16, true);
  EXPECT_EQ(buffer.Channel(0), first);
  buffer.Fill(1.0f);
  EXPECT_EQ(Row(buffer, 2, 64), std::vector<float>(64, 1.0f));
}

TEST(DataTailPointers, OffsetTableAndCapacity) {
  DataTail buffer(3, 8, 2);
  float** table = buffer.ChannelPointers(5);
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_EQ(table[ch], buffer.Channel(ch) + 5);
  EXPECT_EQ(buffer.Channels()[2], buffer.Channel(2));
  EXPECT_EQ(buffer.Capacity(), 10);
  EXPECT_EQ(DataTail().Capacity(), 0);
}

TEST(DataTail1DForm, CycleFillCopyAndBlockLength) {
  DataTail1D row(6);
  EXPECT_EQ(row.GetWritePos(), 0);
  EXPECT_EQ(row.GetTotalLength(), 6);

  row.Resize(6, 3, true);
  const std::vector<float> source = {-1, -1, 1, 2, 3, 4, 5, 6};
  row.Append(source.data(), 6, 2);
  EXPECT_EQ(row.GetWritePos(), 9);
  row.Advance(6);
  EXPECT_EQ(row.GetWritePos(), 3);
  EXPECT_EQ(std::vector<float>(row.Data(), row.Data() + 3), (std::vector<float>{4, 5, 6}));

  row.Pop(1);
  EXPECT_EQ(row.GetWritePos(), 2);
  EXPECT_EQ(std::vector<float>(row.Data(), row.Data() + 2), (std::vector<float>{5, 6}));

  // A copy takes all samples, valid or not.
  const DataTail1D copy(row);
  EXPECT_EQ(copy.GetWritePos(), 2);
  EXPECT_EQ(std::vector<float>(copy.Data(), copy.Data() + 9),
            std::vector<float>(row.Data(), row.Data() + 9));
  EXPECT_NE(copy.Data(), row.Data());

  row.Fill(2.0f);
  EXPECT_EQ(row.GetWritePos(), 3);
  EXPECT_EQ(std::vector<float>(row.Data(), row.Data() + 9), std::vector<float>(9, 2.0f));

  DataTail1D empty;
  EXPECT_EQ(empty.Data(), nullptr);
  empty.SetBlockLength(0);
  EXPECT_EQ(empty.GetTotalLength(), 1);
  empty.Reserve(32);
  EXPECT_NE(empty.Data(), nullptr);
}

}  // namespace
}  // namespace DSP
