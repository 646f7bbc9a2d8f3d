#include <gtest/gtest.h>

#include <vector>

#include "foundation/buffers/data_tail.h"
#include "tests/foundation/buffers/buffer_fixtures.h"

namespace DSP {
namespace {

using testing::SourceBlock;
using testing::StreamSample;

template <class Buffer>
class DataTailRing : public ::testing::Test {};

using RingTypes = ::testing::Types<DataTail, DataTailCirc, DataTailT<float>, DataTailT<double>>;
TYPED_TEST_SUITE(DataTailRing, RingTypes);

constexpr int kChannels = 2;
constexpr int kDstOffset = 2;

// Reads n samples at `delay` from every channel (channel -1) or from one.
template <class Buffer>
std::vector<std::vector<typename Buffer::Sample>> Read(const Buffer& ring, int n, int delay,
                                                       int channel = -1) {
  using S = typename Buffer::Sample;
  std::vector<std::vector<S>> out(kChannels, std::vector<S>(kDstOffset + n, S{-3}));
  S* dst[kChannels] = {out[0].data(), out[1].data()};
  ring.ReadCircular(dst, n, delay, kDstOffset, channel);
  for (auto& row : out)
    row.erase(row.begin(), row.begin() + kDstOffset);
  return out;
}

// A stream goes into the ring in chunks of every kind: within the ring, ending
// exactly at its end (write position = length), wrapping, longer than the
// ring, and empty. After each chunk every read of the k newest samples, with
// the delay given directly or wrapped by whole rings, must match the stream.
TYPED_TEST(DataTailRing, ReadsBackTheNewestSamplesOfTheStream) {
  using S = typename TypeParam::Sample;
  struct Shape {
    int tail, block;
  };
  for (const Shape shape : {Shape{0, 12}, Shape{5, 7}}) {
    const int length = shape.tail + shape.block;
    TypeParam ring;
    ring.Resize(kChannels, 0, shape.block, shape.tail, true);

    // The cleared ring reads as zeros written before the stream began.
    std::vector<std::vector<S>> stream(kChannels, std::vector<S>(length, S{0}));
    long streamed = 0;
    for (int n : {5, 7 - shape.tail, 20, 1, 11, 0, 12, 3, 25, 4}) {
      const SourceBlock<S> source(kChannels, streamed, n, 1);
      ring.AppendCircular(source.pointers.data(), static_cast<unsigned>(n), 1);
      for (int ch = 0; ch < kChannels; ++ch) {
        for (int i = 0; i < n; ++i)
          stream[ch].push_back(StreamSample<S>(ch, streamed + i));
      }
      streamed += n;
      ASSERT_GE(ring.GetWritePos(), 0);
      ASSERT_LE(ring.GetWritePos(), length);

      for (int k = 1; k <= length; ++k) {
        for (int delay : {-k, -k - length, -k - 3 * length, length - k}) {
          const auto read = Read(ring, k, delay);
          for (int ch = 0; ch < kChannels; ++ch) {
            const std::vector<S> newest(stream[ch].end() - k, stream[ch].end());
            EXPECT_EQ(read[ch], newest)
                << "after " << streamed << ", k " << k << ", delay " << delay;
          }
        }
      }
    }
  }
}

TYPED_TEST(DataTailRing, ReadsOfOlderSamplesAndOfOneChannel) {
  using S = typename TypeParam::Sample;
  TypeParam ring;
  ring.Resize(kChannels, 0, 12, 0, true);
  const SourceBlock<S> source(kChannels, 0, 30, 0);
  ring.AppendCircular(source.pointers.data(), 30, 0);  // keeps stream samples 18 .. 29

  // Four samples ending three before the newest: stream samples 23 .. 26.
  const auto older = Read(ring, 4, -7);
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::vector<S> expected(source.rows[ch].begin() + 23, source.rows[ch].begin() + 27);
    EXPECT_EQ(older[ch], expected);
  }

  const auto one = Read(ring, 3, -3, 1);
  EXPECT_EQ(one[0], std::vector<S>(3, S{-3}));  // channel 0 is not written
  EXPECT_EQ(one[1], std::vector<S>(source.rows[1].end() - 3, source.rows[1].end()));
}

// A ring of no samples ignores writes and reads (a read must not search for a
// position in it forever).
TYPED_TEST(DataTailRing, EmptyRingDoesNothing) {
  using S = typename TypeParam::Sample;
  TypeParam ring;
  ring.Resize(kChannels, 0, 0, 0, true);
  const SourceBlock<S> source(kChannels, 0, 5, 0);
  ring.AppendCircular(source.pointers.data(), 5, 0);
  EXPECT_EQ(ring.GetWritePos(), 0);
  const auto read = Read(ring, 0, -3);
  EXPECT_TRUE(read[0].empty());

  std::vector<S> out(4, S{-3});
  S* dst[kChannels] = {out.data(), out.data()};
  ring.ReadCircular(dst, 3, -3, 0, -1);
  EXPECT_EQ(out, std::vector<S>(4, S{-3}));
}

}  // namespace
}  // namespace DSP
