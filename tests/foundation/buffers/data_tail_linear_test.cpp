#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/buffers/data_tail.h"
#include "tests/foundation/buffers/buffer_fixtures.h"

namespace DSP {
namespace {

using testing::NumberPositions;
using testing::Positions;
using testing::Row;
using testing::SourceBlock;
using testing::StreamSample;

template <class Buffer>
class DataTailLinear : public ::testing::Test {};

using BufferTypes = ::testing::Types<DataTail, DataTailT<float>, DataTailT<double>>;
TYPED_TEST_SUITE(DataTailLinear, BufferTypes);

// Blocks of varying size pass through a buffer in the owners' cycle (append,
// read, advance). After each append the buffer must hold the history and the
// block as the last samples of the stream so far, with zeros before the
// stream started; after each advance the newest history is at the front.
TYPED_TEST(DataTailLinear, BlockCycleKeepsTheNewestHistory) {
  using S = typename TypeParam::Sample;
  struct Shape {
    int tail, block;
  };
  constexpr int kChannels = 2;
  for (const Shape shape : {Shape{4, 8}, Shape{0, 8}, Shape{8, 4}, Shape{5, 5}}) {
    TypeParam buffer;
    buffer.Resize(kChannels, 0, shape.block, shape.tail, true);
    ASSERT_EQ(buffer.GetWritePos(), shape.tail);

    std::vector<std::vector<S>> stream(kChannels, std::vector<S>(shape.tail, S{0}));
    long streamed = 0;
    for (int n : {shape.block, 3, 1, shape.block, 2, shape.block - 1, shape.block}) {
      const SourceBlock<S> source(kChannels, streamed, n, 3);
      buffer.Append(source.pointers.data(), n, 3);
      for (int ch = 0; ch < kChannels; ++ch) {
        for (int i = 0; i < n; ++i)
          stream[ch].push_back(StreamSample<S>(ch, streamed + i));
      }
      streamed += n;
      ASSERT_EQ(buffer.GetWritePos(), shape.tail + n);
      for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<S> newest(stream[ch].end() - (shape.tail + n), stream[ch].end());
        EXPECT_EQ(Row(buffer, ch, shape.tail + n), newest) << "after " << streamed;
      }

      buffer.Advance(n);
      ASSERT_EQ(buffer.GetWritePos(), shape.tail);
      for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<S> history(stream[ch].end() - shape.tail, stream[ch].end());
        EXPECT_EQ(Row(buffer, ch, shape.tail), history) << "after " << streamed;
      }
    }
  }
}

TYPED_TEST(DataTailLinear, AdvanceKeepsAtMostTheHistory) {
  using S = typename TypeParam::Sample;
  struct Case {
    int tail, block, valid, n, kept;
  };
  const Case cases[] = {
      {4, 8, 12, 8, 4},   // the normal cycle
      {4, 8, 4, 2, 2},    // fewer valid samples than history after the advance
      {4, 8, 12, 10, 2},  // only two samples follow the dropped ones
      {4, 8, 12, 12, 0},  // everything dropped
      {4, 8, 3, 5, 0},    // past the write position: empty
      {4, 8, 6, 0, 6},    // nothing to drop
      {0, 8, 8, 8, 0},    // no history to keep
  };
  for (const Case& c : cases) {
    TypeParam buffer;
    buffer.Resize(2, 0, c.block, c.tail, true);
    NumberPositions(buffer, c.valid);
    buffer.Advance(c.n);
    EXPECT_EQ(buffer.GetWritePos(), c.kept) << "valid " << c.valid << ", advance " << c.n;
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(Row(buffer, ch, c.kept), Positions<S>(ch, c.n, c.kept))
          << "valid " << c.valid << ", advance " << c.n;
    }
  }
}

TYPED_TEST(DataTailLinear, FillAndZeroTailStartANewHistory) {
  using S = typename TypeParam::Sample;
  TypeParam buffer;
  buffer.Resize(2, 0, 8, 4, true);
  NumberPositions(buffer, 10);
  buffer.ZeroTail();
  EXPECT_EQ(buffer.GetWritePos(), 4);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(Row(buffer, ch, 4), std::vector<S>(4, S{0}));
    EXPECT_EQ(Row(buffer, ch, 12)[4], Positions<S>(ch, 4, 1)[0]);  // the room is left alone
  }

  buffer.Fill(S{0.5});
  EXPECT_EQ(buffer.GetWritePos(), 4);
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_EQ(Row(buffer, ch, 12), std::vector<S>(12, S{0.5}));

  // Without samples there is nothing to fill, only the write position moves.
  TypeParam empty;
  empty.Resize(0, 0, 8, 4, false);
  empty.Fill(S{1});
  EXPECT_EQ(empty.GetWritePos(), 4);
  TypeParam zeroLength;
  zeroLength.Resize(2, 0, 0, 0, true);
  zeroLength.Fill(S{1});
  EXPECT_EQ(zeroLength.GetWritePos(), 0);
  EXPECT_EQ(zeroLength.Channel(0), nullptr);
}

TYPED_TEST(DataTailLinear, PopDropsTheOldestValidSamples) {
  using S = typename TypeParam::Sample;
  struct Case {
    int valid;
    unsigned n;
    int left;
  };
  const Case cases[] = {{4, 10, 0}, {6, 2, 4}, {6, 0, 6}, {0, 3, 0}, {12, 12, 0}};
  for (const Case& c : cases) {
    TypeParam buffer;
    buffer.Resize(2, 0, 8, 4, true);
    NumberPositions(buffer, c.valid);
    buffer.Pop(c.n);
    EXPECT_EQ(buffer.GetWritePos(), c.left) << "valid " << c.valid << ", pop " << c.n;
    const int dropped = c.valid - c.left;
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(Row(buffer, ch, c.left), Positions<S>(ch, dropped, c.left));
    }
  }
}

TYPED_TEST(DataTailLinear, ReadAndPopCopiesTheFrontThenPops) {
  using S = typename TypeParam::Sample;
  TypeParam buffer;
  buffer.Resize(2, 0, 8, 0, true);
  NumberPositions(buffer, 3);
  std::vector<std::vector<S>> out(2, std::vector<S>(7, S{-1}));
  S* dst[2] = {out[0].data(), out[1].data()};
  buffer.ReadAndPop(dst, 5, 2);  // more than are valid: the front is copied anyway
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(std::vector<S>(out[ch].begin(), out[ch].begin() + 2), std::vector<S>(2, S{-1}));
    EXPECT_EQ(std::vector<S>(out[ch].begin() + 2, out[ch].end()), Positions<S>(ch, 0, 5));
  }
  EXPECT_EQ(buffer.GetWritePos(), 0);
}

TYPED_TEST(DataTailLinear, SetBlockLengthKeepsTheHistoryAndClearsTheRest) {
  using S = typename TypeParam::Sample;
  for (int newBlock : {3, 8, 20}) {
    TypeParam buffer;
    buffer.Resize(2, 44100, 8, 4, true);
    NumberPositions(buffer, 9);
    buffer.SetBlockLength(newBlock);
    EXPECT_EQ(buffer.GetBlockLength(), newBlock);
    EXPECT_EQ(buffer.GetTailLength(), 4);
    EXPECT_EQ(buffer.GetUserValue(), 44100);
    EXPECT_EQ(buffer.GetWritePos(), 4);
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<S> expected = Positions<S>(ch, 0, 4);
      expected.resize(4 + newBlock, S{0});
      EXPECT_EQ(Row(buffer, ch, 4 + newBlock), expected) << "block " << newBlock;
    }
  }

  // Without history everything is cleared, and an empty buffer gets one sample.
  TypeParam noHistory;
  noHistory.Resize(1, 0, 8, 0, true);
  NumberPositions(noHistory, 5);
  noHistory.SetBlockLength(6);
  EXPECT_EQ(noHistory.GetWritePos(), 0);
  EXPECT_EQ(Row(noHistory, 0, 6), std::vector<S>(6, S{0}));
  noHistory.SetBlockLength(0);
  EXPECT_EQ(noHistory.GetBlockLength(), 1);
  EXPECT_EQ(noHistory.GetTotalLength(), 1);
}

TYPED_TEST(DataTailLinear, SetTailLengthRightAlignsTheValidSamples) {
  using S = typename TypeParam::Sample;
  struct Case {
    int oldTail, valid, newTail;
  };
  const Case cases[] = {
      {4, 4, 7},             // growing a full history: zeros in front, writePos = new tail
      {4, 6, 7},             // growing with part of a block appended
      {6, 6, 2},             // shrinking drops the oldest
      {6, 9, 2}, {3, 5, 3},  // same length: unchanged
  };
  constexpr int kBlock = 5;
  for (const Case& c : cases) {
    TypeParam buffer;
    buffer.Resize(2, 0, kBlock, c.oldTail, true);
    NumberPositions(buffer, c.valid);
    buffer.SetTailLength(c.newTail);
    EXPECT_EQ(buffer.GetTailLength(), c.newTail);
    EXPECT_EQ(buffer.GetTotalLength(), c.newTail + kBlock);
    const int end = c.valid + c.newTail - c.oldTail;
    EXPECT_EQ(buffer.GetWritePos(), end);
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<S> expected;
      if (c.newTail >= c.oldTail) {
        expected.assign(c.newTail - c.oldTail, S{0});
        const std::vector<S> valid = Positions<S>(ch, 0, c.valid);
        expected.insert(expected.end(), valid.begin(), valid.end());
      } else {
        expected = Positions<S>(ch, c.oldTail - c.newTail, end);
      }
      expected.resize(c.newTail + kBlock, S{0});
      EXPECT_EQ(Row(buffer, ch, c.newTail + kBlock), expected)
          << c.oldTail << " -> " << c.newTail << " with " << c.valid;
    }
  }
}

}  // namespace
}  // namespace DSP
