// Phase wrapping and the common-offset alignment of one bin across channels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vocoder/hop/phase_aligner.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {
namespace {

// The distance of two phases on the circle of the single-precision 2 pi.
double CircularDistance(double a, double b) {
  return std::fabs(std::remainder(a - b, static_cast<double>(kTwoPi)));
}

TEST(WrapPhase, WrapsByTheNearestTurn) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kInvTwoPi), 0x3E22F983u);
  EXPECT_NEAR(WrapPhase(kPi + 0.1f), -kPi + 0.1f, 1e-6f);
  EXPECT_NEAR(WrapPhase(3.0f * kPi), -kPi, 1e-6f);  // 1.5 turns round to 2
  EXPECT_EQ(WrapPhase(kPi), kPi);                   // half a turn rounds to 0
  EXPECT_EQ(WrapPhase(-kPi), -kPi);
  EXPECT_EQ(WrapPhase(0.0f), 0.0f);
  // A phase that has grown for hours keeps its place on the circle.
  const float large = 123456.789f;
  EXPECT_LT(CircularDistance(WrapPhase(large), large), 1e-6);
  EXPECT_LE(std::fabs(WrapPhase(large)), kPi);
}

// Runs AlignPhases on one bin of `channels` rows.
std::vector<float> Align(const std::vector<float>& analysis, std::vector<float> synthesis,
                         float weight) {
  const int channels = static_cast<int>(analysis.size());
  std::vector<const float*> analysisRows;
  std::vector<float*> synthesisRows;
  for (int c = 0; c < channels; ++c) {
    analysisRows.push_back(&analysis[c]);
    synthesisRows.push_back(&synthesis[c]);
  }
  PhaseAligner aligner;
  aligner.Init(channels);
  aligner.AlignPhases(analysisRows.data(), synthesisRows.data(), 0, 0, weight);
  return synthesis;
}

TEST(PhaseAligner, OneChannelKeepsItsPhase) {
  const std::vector<float> aligned = Align({0.4f}, {2.0f + 2.0f * kTwoPi}, 1.0f);
  EXPECT_NEAR(aligned[0], 2.0f, 1e-5f);
}

TEST(PhaseAligner, TheCommonOffsetIsTakenWhereTheSpreadIsLeast) {
  // Differences of +3 and -3 radians lie close together across the half turn.
  const std::vector<float> aligned = Align({0.0f, 0.0f}, {3.0f, -3.0f}, 1.0f);
  for (const float phase : aligned)
    EXPECT_LT(CircularDistance(phase, kPi), 1e-5);
}

TEST(PhaseAligner, FullWeightRestoresTheAnalysisDifferences) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> uniform(-kPi, kPi);
  for (const int channels : {2, 3, 5}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<float> analysis(channels);
      std::vector<float> synthesis(channels);
      for (int c = 0; c < channels; ++c) {
        analysis[c] = uniform(generator);
        synthesis[c] = uniform(generator) * 5.0f;
      }
      const std::vector<float> aligned = Align(analysis, synthesis, 1.0f);
      const std::vector<float> untouched = Align(analysis, synthesis, 0.0f);
      for (int c = 1; c < channels; ++c) {
        EXPECT_LT(CircularDistance(aligned[c] - aligned[0], analysis[c] - analysis[0]), 1e-4)
            << channels << " channels";
        // Without weight only the wrapping remains.
        EXPECT_LT(CircularDistance(untouched[c], synthesis[c]), 1e-5);
        EXPECT_LE(std::fabs(untouched[c]), kPi);
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
