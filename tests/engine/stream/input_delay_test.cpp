#include "engine/stream/input_delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace vmOskel_v1_2 {
namespace {

// Two channels numbering their frames (channel 1 negated), fed in blocks of
// varying size: every frame must leave exactly delay frames later, in order,
// through many trips around the ring.
TEST(InputDelay, ReleasesEveryFrameAfterTheDelayInOrder) {
  constexpr unsigned kDelay = 300;
  constexpr unsigned kBlock = 64;
  InputDelay delay;
  delay.Init(2, kDelay, kBlock);
  const unsigned sizes[] = {64, 1, 37, 64, 5, 63, 20};
  std::vector<float> left(kBlock), right(kBlock);
  unsigned sent = 0, released = 0;
  for (int call = 0; call < 400; ++call) {
    const unsigned n = sizes[call % 7];
    for (unsigned i = 0; i < n; ++i) {
      left[i] = static_cast<float>(sent + i);
      right[i] = -static_cast<float>(sent + i);
    }
    float* in[] = {left.data() - 3, right.data() - 3};
    delay.Push(in, n, 3, -1);
    sent += n;
    const unsigned ready = delay.Ready();
    ASSERT_EQ(ready, sent > kDelay ? sent - kDelay - released : 0u) << "call " << call;
    float** frames = delay.ReadyFrames();
    for (unsigned i = 0; i < ready; ++i) {
      ASSERT_EQ(frames[0][i], static_cast<float>(released + i)) << "call " << call;
      ASSERT_EQ(frames[1][i], -static_cast<float>(released + i)) << "call " << call;
    }
    delay.Release(ready);
    released += ready;
  }
  EXPECT_EQ(delay.FramesReceived(), sent);
}

TEST(InputDelay, KeepsTheFirstEndPosition) {
  InputDelay delay;
  delay.Init(1, 10, 8);
  std::vector<float> block(8, 0.0f);
  float* in[] = {block.data()};
  delay.Push(in, 8, 0, -1);
  delay.Push(in, 8, 0, 5);  // input frame 13
  delay.Push(in, 2, 0, 1);  // ignored: an end was already given
  EXPECT_EQ(delay.EndPosition(), 13);
  EXPECT_EQ(delay.EndWithin(10, 3), 3);
  EXPECT_EQ(delay.EndWithin(10, 2), -1);
  EXPECT_EQ(delay.EndWithin(14, 5), -1);
}

}  // namespace
}  // namespace vmOskel_v1_2
