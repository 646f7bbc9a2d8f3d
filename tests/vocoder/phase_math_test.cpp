// Phase wrapping and the common-offset alignment of one bin across channels.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/phase_aligner.h"
#include "vocoder/hop/phase_kernels.h"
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

TEST(WrapPhase, MatchesThePlainFormulaBitForBit) {
  // Bit patterns spread over every exponent and both signs, with the signed
  // zeros, values just beside the half turns and values too large to carry
  // any fraction.
  std::vector<float> values = {0.0f,  -0.0f,  kPi,        -kPi,       3.0f * kPi,  -3.0f * kPi,
                               1e30f, -1e30f, 8388608.0f, 8388607.5f, -8388607.5f, 52707180.0f};
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4093)
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  for (int turns = -64; turns <= 64; ++turns) {
    const float halfTurn = (static_cast<float>(turns) + 0.5f) * kTwoPi;
    values.push_back(halfTurn);
    values.push_back(std::nextafter(halfTurn, 0.0f));
    values.push_back(std::nextafter(halfTurn, 1e9f));
  }
  for (const float x : values)
    ASSERT_TRUE(SameFloat(WrapPhase(x), PlainWrap(x))) << x;
  // The same values a vector at a time, the count leaving a remainder.
  OnEveryInstructionSet([&] {
    std::vector<float> wrapped = values;
    wrapped.push_back(1.0f);
    phase_kernels::WrapPhases(wrapped.size(), wrapped.data());
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_TRUE(SameFloat(wrapped[i], PlainWrap(values[i]))) << values[i];
  });
}

// The alignment as its steps read, for any number of channels, with the
// pass record kept from call to call as the aligner keeps it.
struct PlainAligner {
  explicit PlainAligner(int channels) : differences(channels), rounds(channels, 0) {}

  void Align(const float* const* analysis, float* const* synthesis, int bin, float weight) {
    const int n = static_cast<int>(differences.size());
    float mean = 0.0f;
    for (int c = 0; c < n; ++c) {
      synthesis[c][bin] = PlainWrap(synthesis[c][bin]);
      differences[c] = PlainWrap(synthesis[c][bin] - analysis[c][bin]);
      mean += differences[c];
    }
    mean *= static_cast<float>(1.0 / n);
    float best = 1000000.0f;
    int bestPass = 0;
    for (int pass = 0; pass < n; ++pass) {
      int lowest = 0;
      for (int c = 1; c < n; ++c)
        if (differences[c] < differences[lowest]) lowest = c;
      rounds[lowest] = pass;
      differences[lowest] += kTwoPi;
      mean += kTwoPi / static_cast<float>(n);
      float spread = 0.0f;
      for (int c = 0; c < n; ++c)
        spread += PlainWrap(differences[c] - mean) * PlainWrap(differences[c] - mean);
      if (spread < best) {
        best = spread;
        bestPass = pass;
      }
    }
    for (int c = 0; c < n; ++c)
      if (rounds[c] > bestPass) mean -= kTwoPi / static_cast<float>(n);
    const float common = PlainWrap(mean);
    for (int c = 0; c < n; ++c) {
      synthesis[c][bin] += weight * PlainWrap(analysis[c][bin] + common - synthesis[c][bin]);
      synthesis[c][bin] = PlainWrap(synthesis[c][bin]);
    }
  }

  std::vector<float> differences;
  std::vector<int> rounds;
};

// Rows of random phases in which every 41st bin and every 64th from bin 32 (the first of a vector)
// is a tie at the half turn (differences of exactly -pi and pi), where the outcome depends on the
// passes of the bins before.
struct PhaseRows {
  PhaseRows(int channels, int bins, unsigned seed)
      : analysis(channels, std::vector<float>(bins)), synthesis(analysis), weights(bins) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-kPi, kPi);
    for (int b = 0; b < bins; ++b) {
      weights[b] = b % 5 == 0 ? 1.0f : std::fabs(uniform(generator)) / kPi;
      for (int c = 0; c < channels; ++c) {
        analysis[c][b] = uniform(generator);
        synthesis[c][b] = uniform(generator) * 40.0f;
        if (b % 41 == 3 || b % 64 == 32) {
          analysis[c][b] = 0.0f;
          synthesis[c][b] = c % 2 == 0 ? -kPi : kPi;
        }
        if (b % 64 == 31) {  // before a tie, the second channel's difference is the smaller
          analysis[c][b] = 0.0f;
          synthesis[c][b] = c == 0 ? 1.0f : -1.0f;
        }
      }
    }
  }
  std::vector<const float*> AnalysisRows() const {
    std::vector<const float*> rows;
    for (const auto& row : analysis)
      rows.push_back(row.data());
    return rows;
  }
  std::vector<float*> SynthesisRows() {
    std::vector<float*> rows;
    for (auto& row : synthesis)
      rows.push_back(row.data());
    return rows;
  }

  std::vector<std::vector<float>> analysis;
  std::vector<std::vector<float>> synthesis;
  std::vector<float> weights;
};

TEST(PhaseAligner, RunsOfBinsMatchThePlainStepsBitForBit) {
  OnEveryInstructionSet([&] {
    for (const int channels : {1, 2, 3}) {
      for (const int bins : {1, 5, 16, 37, 300}) {
        PhaseRows rows(channels, bins, static_cast<unsigned>(channels * 1000 + bins));
        PhaseRows expected = rows;
        PlainAligner plain(channels);
        const std::vector<const float*> analysis = expected.AnalysisRows();
        const std::vector<float*> synthesis = expected.SynthesisRows();
        // Two runs with a third of the bins between them, then those bins one
        // at a time through AlignPhases.
        const int split = bins / 3;
        const int gap = std::max(1, bins / 3);
        for (int b = 0; b < split; ++b)
          plain.Align(analysis.data(), synthesis.data(), b, expected.weights[b]);
        for (int b = split + gap; b < bins; ++b)
          plain.Align(analysis.data(), synthesis.data(), b, expected.weights[b]);
        for (int b = split; b < split + gap; ++b)
          plain.Align(analysis.data(), synthesis.data(), b, expected.weights[b]);

        PhaseAligner aligner;
        aligner.Init(channels);
        const std::vector<const float*> analysisRows = rows.AnalysisRows();
        const std::vector<float*> synthesisRows = rows.SynthesisRows();
        aligner.AlignBins(analysisRows.data(), synthesisRows.data(), 0, split, rows.weights.data());
        aligner.AlignBins(analysisRows.data(), synthesisRows.data(), split + gap, bins,
                          rows.weights.data());
        for (int b = split; b < split + gap; ++b)
          aligner.AlignPhases(analysisRows.data(), synthesisRows.data(), b, b, rows.weights[b]);
        for (int c = 0; c < channels; ++c) {
          for (int b = 0; b < bins; ++b) {
            ASSERT_TRUE(SameFloat(rows.synthesis[c][b], expected.synthesis[c][b]))
                << channels << " channels, " << bins << " bins, channel " << c << " bin " << b;
          }
        }
      }
    }
  });
}

// The first channel that bin's passes raised, as the plain steps left it.
int FirstRaised(const PlainAligner& plain) {
  return plain.rounds[0] == 0 ? 0 : 1;
}

// Two channels of random phases with at most one tie at the half turn.
PhaseRows TwoChannelsTiedAt(int bins, int tie, unsigned seed) {
  PhaseRows rows(2, bins, seed);
  for (int b = 0; b < bins; ++b) {
    for (int c = 0; c < 2; ++c) {
      if (b % 41 == 3 || b % 64 == 32 || b % 64 == 31) {
        rows.analysis[c][b] = 0.25f * static_cast<float>(c + 1);
        rows.synthesis[c][b] = 2.0f - static_cast<float>(c);
      }
    }
  }
  if (tie >= 0) {
    rows.analysis[0][tie] = rows.analysis[1][tie] = 0.0f;
    rows.synthesis[0][tie] = -kPi;
    rows.synthesis[1][tie] = kPi;
  }
  return rows;
}

// The vector kernel itself, not the aligner that finishes its work: it must do
// every bin before the group of bins that holds a tie (none of them when there
// is no tie), exactly as the plain steps do, leave the rest untouched and
// report the channel raised first in the last bin it did.
TEST(AlignTwoChannels, DoesEveryBinBeforeTheGroupHoldingATie) {
  constexpr int kWidestVector = 16;
  OnEveryInstructionSet([&] {
    for (const int bins : {1, 7, 8, 9, 16, 37, 300}) {
      for (const int tie : {-1, 0, bins / 2, bins - 1}) {
        PhaseRows rows = TwoChannelsTiedAt(bins, tie, static_cast<unsigned>(bins * 7 + tie + 1));
        const PhaseRows before = rows;
        int lowest = -1;
        const std::size_t done = phase_kernels::AlignTwoChannels(
            static_cast<std::size_t>(bins), rows.analysis[0].data(), rows.analysis[1].data(),
            rows.synthesis[0].data(), rows.synthesis[1].data(), rows.weights.data(), lowest);
        const auto stop = static_cast<int>(done);
        if (tie < 0) {
          ASSERT_EQ(stop, bins);
        } else {
          ASSERT_LE(stop, tie) << bins << " bins, tie at " << tie;
          ASSERT_GT(stop, tie - kWidestVector) << bins << " bins, tie at " << tie;
        }

        PhaseRows expected = before;
        PlainAligner plain(2);
        const std::vector<const float*> analysis = expected.AnalysisRows();
        const std::vector<float*> synthesis = expected.SynthesisRows();
        for (int b = 0; b < stop; ++b)
          plain.Align(analysis.data(), synthesis.data(), b, expected.weights[b]);
        for (int c = 0; c < 2; ++c) {
          for (int b = 0; b < bins; ++b) {
            ASSERT_TRUE(SameFloat(rows.synthesis[c][b], expected.synthesis[c][b]))
                << bins << " bins, tie at " << tie << ", channel " << c << " bin " << b;
          }
        }
        EXPECT_EQ(lowest, stop > 0 ? FirstRaised(plain) : -1) << bins << " bins, tie at " << tie;
      }
    }
  });
}

TEST(AlignTwoChannels, OneBinIsAlignedUnlessItIsATie) {
  OnEveryInstructionSet([&] {
    float synthesis0 = -kPi;
    float synthesis1 = kPi;
    int lowest = -1;
    EXPECT_FALSE(
        phase_kernels::AlignTwoChannelsAt(0.0f, 0.0f, synthesis0, synthesis1, 1.0f, lowest));
    EXPECT_EQ(synthesis0, -kPi);
    EXPECT_EQ(synthesis1, kPi);
    EXPECT_EQ(lowest, -1);

    // Without vectors of two lanes every bin is left to the plain steps.
    if (hwy::SupportedTargets() == HWY_SCALAR) return;
    // Away from a tie each bin is one step of the plain alignment.
    constexpr int kBins = 64;
    PhaseRows rows = TwoChannelsTiedAt(kBins, -1, 11);
    PhaseRows expected = rows;
    PlainAligner plain(2);
    const std::vector<const float*> analysis = expected.AnalysisRows();
    const std::vector<float*> synthesis = expected.SynthesisRows();
    for (int b = 0; b < kBins; ++b) {
      plain.Align(analysis.data(), synthesis.data(), b, expected.weights[b]);
      ASSERT_TRUE(phase_kernels::AlignTwoChannelsAt(rows.analysis[0][b], rows.analysis[1][b],
                                                    rows.synthesis[0][b], rows.synthesis[1][b],
                                                    rows.weights[b], lowest))
          << "bin " << b;
      ASSERT_TRUE(SameFloat(rows.synthesis[0][b], expected.synthesis[0][b])) << "bin " << b;
      ASSERT_TRUE(SameFloat(rows.synthesis[1][b], expected.synthesis[1][b])) << "bin " << b;
      ASSERT_EQ(lowest, FirstRaised(plain)) << "bin " << b;
    }
  });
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
