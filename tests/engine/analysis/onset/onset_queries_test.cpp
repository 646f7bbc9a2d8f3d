// Position queries and curve editing, over curves written directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/analysis/onset/onset_curve.h"
#include "engine/analysis/onset/onset_detector.h"

namespace vmOskel_v1_2 {
namespace {

// At 44100 Hz frames lie 128 samples apart, frame k centred on 128 k - 128.
constexpr float kRate = 44100;
// The case tables turn frame numbers into sample positions through this, so it has to agree with
// the hop and frameOffset that FindNothing checks after Init. Frame 0 gives -128, frame 1 gives 0
// and frame 12 gives 1408.
std::int64_t FramePosition(std::int64_t frame) {
  return 128 * frame - 128;
}

// Writes the detector's curves by hand, so the queries run on known peaks without analysing audio.
// Frames 12 and 20 tie at 3, which tests tie-breaking, while 2 at frame 10 and 1.5 at frame 30
// separate the thresholds.
class OnsetQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    detector.Init(1, kRate, 1.0f);
    detector.values.assign(40, 0.0f);
    detector.values[10] = 2.0f;
    detector.values[12] = 3.0f;
    detector.values[20] = 3.0f;
    detector.values[30] = 1.5f;
    // The ramp gives each frame its own adapted value, so an RMS taken over the wrong frames
    // shows. Appending relies on Init leaving adaptedValues empty; otherwise frame k would not
    // hold 0.1 k.
    for (int k = 0; k < 40; ++k)
      detector.adaptedValues.push_back(0.1f * static_cast<float>(k));
  }
  OnsetDetector detector;
};

// With no frames stored, the position queries answer -1 and the RMS is 0 instead of a division by
// a zero count.
TEST(OnsetQueriesAfterInit, FindNothing) {
  OnsetDetector detector;
  detector.Init(2, kRate, 1.0f);
  EXPECT_EQ(detector.hop, 128);
  EXPECT_EQ(detector.frameOffset, -128);
  EXPECT_EQ(detector.StrongestOnset(0, 1 << 20), -1);
  EXPECT_EQ(detector.NextOnset(0, false, 1.0f, OnsetDetector::kBothDirections, 2000), -1);
  EXPECT_EQ(detector.RmsAround(0, 1024), 0.0f);
}

TEST_F(OnsetQueries, StrongestOnsetLiesInsideTheWindow) {
  // The window starts at `from` and excludes its end: from frame 10 at 1152, a length of 257 just
  // includes frame 12 at 1408. A length of 200 expects -1 although frame 10 lies inside, so a
  // weaker onset does not stand in for a maximum whose centre falls outside.
  const struct {
    std::int64_t from;
    std::int64_t length;
    std::int64_t found;
  } cases[] = {
      {0, 5000, FramePosition(12)},  // the earlier of two equal maxima
      {FramePosition(10), 257, FramePosition(12)},
      {FramePosition(10), 200, -1},  // the maximum's centre lies just outside
      {FramePosition(10), 100, FramePosition(10)},
      {1500, 800, -1},                     // only zeros
      {3000, 1000000, FramePosition(30)},  // clipped to the stored frames
      {FramePosition(12), 0, -1},
      {-100000, 1000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detector.StrongestOnset(c.from, c.length), c.found) << c.from << " " << c.length;
  }
}

TEST_F(OnsetQueries, NextOnsetSearchesOutwardLaterFirst) {
  constexpr int kBoth = OnsetDetector::kBothDirections;
  constexpr int kForward = OnsetDetector::kForward;
  constexpr int kBackward = OnsetDetector::kBackward;
  // A smaller threshold is stricter: 1.0 accepts the 1.5 at frame 30, while 0.5 asks for more than
  // 2 and so passes over frame 10, which holds exactly 2. A maxFrames of 10 does not reach frame
  // 30 from frame 20, exactly 10 away. A position 60 samples past a centre still belongs to that
  // frame, and one beyond the curve finds nothing even where maxFrames would reach back to an
  // onset.
  const struct {
    std::int64_t position;
    bool skipFirst;
    float threshold;
    int direction;
    unsigned maxFrames;
    std::int64_t found;
  } cases[] = {
      {FramePosition(10), false, 1.0f, kBoth, 2000, FramePosition(10)},
      {FramePosition(10) + 60, false, 1.0f, kBoth, 2000, FramePosition(10)},
      {FramePosition(10), true, 1.0f, kBoth, 2000, FramePosition(12)},
      {FramePosition(20), true, 1.0f, kBackward, 2000, FramePosition(12)},
      {FramePosition(20), true, 1.0f, kForward, 2000, FramePosition(30)},
      {FramePosition(20), true, 1.0f, kForward, 10, -1},
      {FramePosition(21), false, 1.0f, kForward, 2000, FramePosition(30)},
      {FramePosition(16), false, 1.0f, kBoth, 2000, FramePosition(20)},  // equidistant
      {FramePosition(16), false, 1.0f, 7, 2000, FramePosition(20)},      // any other: both
      {FramePosition(10), false, 0.5f, kBoth, 2000, FramePosition(12)},  // above 2 only
      {FramePosition(1000), false, 1.0f, kBoth, 2000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detector.NextOnset(c.position, c.skipFirst, c.threshold, c.direction, c.maxFrames),
              c.found)
        << c.position << " skip " << c.skipFirst << " direction " << c.direction;
  }
}

TEST_F(OnsetQueries, RmsAroundAveragesTheAdaptedValuesInReach) {
  // Computes the reference in double over first to last inclusive, straight from the fixture's
  // ramp and not from the stored floats.
  const auto rms = [](int first, int last) {
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
      sum += (0.1 * k) * (0.1 * k);
    return std::sqrt(sum / (last - first + 1));
  };
  // The reach is the whole number of hops in the second argument, on either side: 256 / 128 gives
  // 2 frames, 383 still gives 2, and 100 gives 0, leaving the centre frame alone.
  EXPECT_NEAR(detector.RmsAround(FramePosition(10), 256), rms(8, 12), 1e-6);
  EXPECT_NEAR(detector.RmsAround(FramePosition(10), 383), rms(8, 12), 1e-6);
  EXPECT_NEAR(detector.RmsAround(FramePosition(10), 100), rms(10, 10), 1e-6);
  // Near an end the mean is over the frames that exist: 4 frames around frame 1 would be -3 to 5,
  // and only 0 to 5 count.
  EXPECT_NEAR(detector.RmsAround(FramePosition(1), 512), rms(0, 5), 1e-6);
  EXPECT_NEAR(detector.RmsAround(FramePosition(38), 512), rms(34, 39), 1e-6);
  // A centre beyond the curve, or a negative reach, leaves no frames to average and gives exactly
  // 0.
  EXPECT_EQ(detector.RmsAround(FramePosition(100), 512), 0.0f);
  EXPECT_EQ(detector.RmsAround(FramePosition(10), -512), 0.0f);
}

TEST(OnsetMerge, AStrongNeighbourAbsorbsOrDropsAWeakPeak) {
  // At 44100 Hz a tolerance of 30 ms is 10 frames, and other onsets are
  // looked for within 100 ms (34 frames).
  struct Peak {
    int frame;
    float novelty;
    float loudness;
  };
  // In the first case the centre is (40 * 1.5 + 45 * 12) / 13.5 = 44.4, so the peak lands on frame
  // 44 and keeps the stronger novelty of 12. In the second, 4 * 3 only equals 12, and dominance
  // has to be strict. Loudness multiplies novelty: 3 * 4 beats 4 * 1, so the earlier peak
  // survives.
  const struct {
    const char* name;
    bool merge;
    float factor;
    std::vector<Peak> before;
    std::vector<Peak> after;
  } cases[] = {
      {"merged at the weighted centre", true, 3.0f, {{40, 1.5f, 1}, {45, 12, 1}}, {{44, 12, 1}}},
      {"not dominant enough", true, 3.0f, {{40, 4, 1}, {45, 12, 1}}, {{40, 4, 1}, {45, 12, 1}}},
      {"crowded by a third onset",
       true,
       3.0f,
       {{37, 1.3f, 1}, {40, 1.5f, 1}, {45, 12, 1}},
       {{37, 1.3f, 1}, {40, 1.5f, 1}, {45, 12, 1}}},
      {"beyond the tolerance",
       true,
       3.0f,
       {{40, 1.5f, 1}, {55, 12, 1}},
       {{40, 1.5f, 1}, {55, 12, 1}}},
      {"weaker dropped", false, 1.0f, {{40, 3, 1}, {45, 4, 1}}, {{45, 4, 1}}},
      {"loudness weighs in", false, 1.0f, {{40, 3, 4}, {45, 4, 1}}, {{40, 3, 4}}},
      {"below the threshold",
       false,
       1.0f,
       {{40, 0.5f, 1}, {45, 4, 1}},
       {{40, 0.5f, 1}, {45, 4, 1}}},
  };
  OnsetDetector detector;
  detector.Init(1, kRate, 1.0f);
  for (const auto& c : cases) {
    std::vector<float> novelty(100, 0.0f);
    // A loudness of 1 everywhere else leaves the novelty comparison unweighted.
    std::vector<float> loudness(100, 1.0f);
    for (const Peak& peak : c.before) {
      novelty[peak.frame] = peak.novelty;
      loudness[peak.frame] = peak.loudness;
    }
    std::vector<float> expected(100, 0.0f);
    for (const Peak& peak : c.after)
      expected[peak.frame] = peak.novelty;
    detector.MergeAllPeaks(novelty.data(), loudness.data(), 100, 0.03f, c.factor, 1.0f, kRate,
                           c.merge);
    // Comparing the whole array also catches a peak left behind at its old frame or a stray value
    // elsewhere.
    EXPECT_EQ(novelty, expected) << c.name;
  }
}

TEST(OnsetCurveEditing, ExtractCopiesFramesFromAPosition) {
  OnsetCurve curve;
  curve.hop = 128;
  curve.frameOffset = -128;
  for (int k = 0; k < 10; ++k) {
    curve.values.push_back(static_cast<float>(k));
    // The offset of 10 ties each adapted value to its frame, so copying the two curves from
    // different starts would show.
    curve.adaptedValues.push_back(static_cast<float>(10 + k));
  }
  // The position rounds to the nearest frame, and the frames taken are the whole hops in the
  // length plus one: 300 gives 2 + 1 = 3, and 0 still gives one. The end is clipped to the curve,
  // but a start before it is not: -1000 yields nothing although the range ends at frame 1.
  const struct {
    std::int64_t position;
    std::uint64_t length;
    std::vector<float> values;
  } cases[] = {
      {FramePosition(3), 300, {3, 4, 5}},
      {FramePosition(3) + 63, 0, {3}},
      {FramePosition(8), 1000, {8, 9}},
      {FramePosition(20), 1000, {}},
      {-1000, 1000, {}},
  };
  for (const auto& c : cases) {
    OnsetCurve part;
    EXPECT_EQ(curve.Extract(part, c.position, c.length), c.values.size()) << c.position;
    EXPECT_EQ(part.values, c.values) << c.position;
    // Stops here on a size mismatch, since the loop below indexes by the expected size.
    ASSERT_EQ(part.adaptedValues.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(part.adaptedValues[i], c.values[i] + 10.0f);
    }
    EXPECT_EQ(part.hop, 128);
    EXPECT_EQ(part.frameOffset, -128);
  }
}

TEST(OnsetCurveEditing, InsertOverwritesAndEndsWhereTheSourceEnds) {
  OnsetCurve source;
  source.hop = 128;
  source.frameOffset = -128;
  source.values = {7, 8};
  source.adaptedValues = {17, 18};
  // Frames past the source's end are cut off, so inserting at 3 leaves 5 frames of the 10.
  // Inserting at 12 fills the gap at frames 10 and 11 with zeros.
  const struct {
    int frame;
    std::vector<float> values;
  } cases[] = {
      {8, {0, 1, 2, 3, 4, 5, 6, 7, 7, 8}},
      {3, {0, 1, 2, 7, 8}},
      {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 7, 8}},
  };
  for (const auto& c : cases) {
    OnsetCurve curve;
    curve.hop = 128;
    curve.frameOffset = -128;
    for (int k = 0; k < 10; ++k)
      curve.values.push_back(static_cast<float>(k));
    curve.adaptedValues = curve.values;
    // The return value counts the source's frames, not the zeros that fill a gap.
    EXPECT_EQ(curve.Insert(source, FramePosition(c.frame)), 2u);
    EXPECT_EQ(curve.values, c.values) << c.frame;
    ASSERT_EQ(curve.adaptedValues.size(), c.values.size());
    EXPECT_EQ(curve.adaptedValues[static_cast<std::size_t>(c.frame)], 17.0f);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
