// The overlap-add into the output ring: frames are stored, then added to, and
// a synthesis advance longer than the frame leaves silence, not old audio.
#include "vocoder/hop/synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vocoder/hop/hop_geometry.h"

namespace vmOskel_v1_2 {
namespace {

TEST(Synthesizer, GapsBetweenFramesAreSilence) {
  HopGeometry geometry;
  geometry.Init(11, 44100, 0.125);
  const int frame = geometry.FrameLength();
  const int capacity = 8 * frame;
  std::vector<float> ring(capacity, 9.0f);  // what the ring held before
  float* rows[] = {ring.data()};
  Synthesizer synth;
  synth.Init(1, geometry, rows, capacity);

  // A flat spectrum with zero phases: an impulse at each frame's centre.
  const int bins = geometry.Bins();
  const std::vector<float> magnitude(bins, 1.0f);
  const std::vector<float> phase(bins, 0.0f);
  const std::int64_t first = 4 * frame;
  const std::int64_t second = first + 3 * frame;  // far more than a frame later
  for (const std::int64_t outPos : {first, second}) {
    synth.Synthesize(0, magnitude.data(), phase.data(), geometry, outPos, 1.0f);
    synth.EndHop(outPos, geometry);
  }
  const int half = geometry.HalfFrame();
  for (std::int64_t x = first + half; x < second - half; ++x) {
    ASSERT_EQ(ring[x % capacity], 0.0f) << "frame " << x;
  }
  // Each frame carries its impulse; nothing of the old content is left in it.
  EXPECT_GT(std::fabs(ring[first % capacity]), 0.01f);
  EXPECT_GT(std::fabs(ring[second % capacity]), 0.01f);
  for (std::int64_t x = second - half; x < second + half; ++x) {
    ASSERT_LT(std::fabs(ring[x % capacity]), 5.0f) << "frame " << x;
  }
}

TEST(Synthesizer, OverlappingFramesAdd) {
  HopGeometry geometry;
  geometry.Init(1, 44100, 1.0);
  const int frame = geometry.FrameLength();
  const int capacity = 4 * frame;
  std::vector<float> once(capacity, 0.0f);
  std::vector<float> twice(capacity, 0.0f);
  const int bins = geometry.Bins();
  std::vector<float> magnitude(bins, 0.0f);
  magnitude[40] = 100.0f;  // a partial near 215 Hz
  const std::vector<float> phase(bins, 0.0f);
  const std::int64_t outPos = 2 * frame;
  for (std::vector<float>* ring : {&once, &twice}) {
    float* rows[] = {ring->data()};
    Synthesizer synth;
    synth.Init(1, geometry, rows, capacity);
    const int hops = ring == &once ? 1 : 2;
    for (int hop = 0; hop < hops; ++hop) {
      synth.Synthesize(0, magnitude.data(), phase.data(), geometry, outPos, 1.0f);
      synth.EndHop(outPos, geometry);
    }
  }
  // The second frame at the same place lands on what the first one stored.
  for (int i = -100; i < 100; ++i) {
    EXPECT_NEAR(twice[outPos + i], 2.0f * once[outPos + i], 1e-5f);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
