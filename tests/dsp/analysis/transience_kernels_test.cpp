// The transience detector's kernels on every instruction set, against the
// scalar formula.
#include "dsp/analysis/transience_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/dsp/analysis/analysis_signals.h"
#include "tests/support/every_target.h"

namespace DSP {
namespace {

class TransienceKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, TransienceKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Every term count and every run length up to past two of the widest vectors:
// the bits of the scalar sum of rounded products, from 0, in band order.
TEST_P(TransienceKernels, AddWeightedBandsEqualsTheScalarSum) {
  constexpr int kBins = 40;
  std::array<std::vector<float>, transience::kMaxTerms> weights;
  for (int k = 0; k < transience::kMaxTerms; ++k)
    weights[k] = analysis_test::Noise(kBins, 1.5, 11u + static_cast<std::uint32_t>(k));
  const std::array<float, transience::kMaxTerms> bands = {0.7f, -0.3f, 1.9f, 0.01f};
  const std::array<const float*, transience::kMaxTerms> rows = {
      weights[0].data(), weights[1].data(), weights[2].data(), weights[3].data()};
  for (int terms = 0; terms <= transience::kMaxTerms; ++terms) {
    for (int count = 0; count <= kBins; ++count) {
      std::vector<float> out(static_cast<std::size_t>(count) + 1, -9.0f);
      transience::AddWeightedBands(static_cast<std::size_t>(count), rows.data(), terms,
                                   bands.data(), out.data());
      for (int i = 0; i < count; ++i) {
        float expected = 0.0f;
        for (int k = 0; k < terms; ++k) {
          const float product = weights[k][i] * bands[k];
          expected += product;
        }
        ASSERT_EQ(out[i], expected) << "terms " << terms << " count " << count << " at " << i;
      }
      EXPECT_EQ(out[count], -9.0f) << "wrote past " << count;
    }
  }
}

// Rising, steady and falling bins, with ratios below 1, between 1 and the full
// score and beyond it, the newest later frame being the power just stored:
// the bits of the scalar formula, for every count up to past two vectors.
TEST_P(TransienceKernels, ScoreBinsEqualsTheScalarFormula) {
  constexpr int kBins = 40;
  const std::vector<float> spectrum = analysis_test::Noise(2 * kBins, 2.0, 5u);
  std::array<std::vector<float>, 5> rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r] = analysis_test::Noise(kBins, 3.0, 21u + static_cast<std::uint32_t>(r));
    for (float& v : rows[r])
      v *= v;
  }
  for (int k = 0; k < kBins; k += 5)
    rows[3][k] = rows[4][k] = 0.0f;  // silence before: the guard sets the ratio
  const transience::BinScoring scoring{1e-9f, 8.0f, 0.7f};
  for (int count = 0; count <= kBins; ++count) {
    std::vector<float> power(kBins, -1.0f);
    const float* later[3] = {rows[0].data(), rows[1].data(), power.data()};
    const float* earlier[3] = {rows[2].data(), rows[3].data(), rows[4].data()};
    std::vector<float> scores(static_cast<std::size_t>(count) + 1, -9.0f);
    transience::ScoreBins(static_cast<std::size_t>(count), spectrum.data(), power.data(), later,
                          earlier, scoring, scores.data());
    for (int k = 0; k < count; ++k) {
      const float re = spectrum[2 * k];
      const float im = spectrum[2 * k + 1];
      const float reSquared = re * re;
      const float imSquared = im * im;
      const float p = reSquared + imSquared;
      ASSERT_EQ(power[k], p) << k;
      const float now = rows[0][k] + rows[1][k] + p;
      const float before = rows[2][k] + rows[3][k] + rows[4][k];
      const float a = now + 1e-9f;
      const float b = before + 1e-9f;
      const float ratio = now >= before ? a / b : b / a;
      float score = ratio <= 1.0f ? 0.0f : ratio >= 8.0f ? 1.0f : (ratio - 1.0f) / 7.0f;
      if (now < before) score *= 0.7f;
      ASSERT_EQ(scores[k], score) << "count " << count << " at " << k;
    }
    EXPECT_EQ(scores[count], -9.0f) << "wrote past " << count;
  }
}

}  // namespace
}  // namespace DSP
