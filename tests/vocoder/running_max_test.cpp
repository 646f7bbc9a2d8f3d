// The sliding maximum against a plain scan of the last n values.
#include "vocoder/running_max.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace vmOskel_v1_2 {
namespace {

// One run: `expected[i]` is what the push of `pushes[i]` must return, so both lists need the same
// length.
struct Case {
  unsigned window;
  float initial;
  std::vector<float> pushes;
  std::vector<float> expected;
};

TEST(RunningMax, FollowsTheLastValues) {
  // `initial` counts as if it already filled the window. With window 4 and initial 0, the pushes
  // -1, -2, -3 still give 0, and the fourth gives -1 because the last 0 has left.
  const std::vector<Case> cases = {
      {0, 7.0f, {3.0f, -1.0f, 2.0f}, {3.0f, -1.0f, 2.0f}},  // a window of one
      {1, 7.0f, {3.0f, -1.0f, 2.0f}, {3.0f, -1.0f, 2.0f}},
      {3, 0.0f, {5.0f, 1.0f, 2.0f, 1.0f}, {5.0f, 5.0f, 5.0f, 2.0f}},
      {4, 0.0f, {-1.0f, -2.0f, -3.0f, -4.0f, -5.0f}, {0.0f, 0.0f, 0.0f, -1.0f, -2.0f}},
      {2, 1.0f, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    RunningMax<float> peak;
    peak.Init(c.window, c.initial);
    for (size_t i = 0; i < c.pushes.size(); ++i) {
      EXPECT_EQ(peak.Push(c.pushes[i]), c.expected[i]) << "window " << c.window << " push " << i;
    }
  }
}

TEST(RunningMax, MatchesAScanForWindowsOfEveryShape) {
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (const unsigned window : {2u, 5u, 6u, 7u, 13u, 64u}) {
    RunningMax<float> peak;
    peak.Init(window, -10.0f);
    // The plain window starts full of the same -10 that `Init` got. Each draw is above that, so
    // the maximum is a pushed value from the first push on.
    std::deque<float> last(window, -10.0f);
    for (int i = 0; i < 500; ++i) {
      const float value = uniform(generator);
      last.pop_front();
      last.push_back(value);
      ASSERT_EQ(peak.Push(value), *std::max_element(last.begin(), last.end()))
          << window << " " << i;
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
