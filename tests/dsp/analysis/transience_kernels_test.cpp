// The transience detector's kernels on every instruction set, against the
// scalar formula.
#include "dsp/analysis/transience_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/dsp/analysis/analysis_signals.h"
#include "tests/dsp/analysis/every_target.h"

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

}  // namespace
}  // namespace DSP
