/*
 * Compares the onset kernels with plain scalar versions written out in the tests, mostly bit for
 * bit, with a small relative tolerance where a total is added up over bins. The mixing, power,
 * root and growth tests run once per available instruction set by switching Highway's global
 * target; the smoothing and band tests use the current one. Inputs come from a seeded generator,
 * so failures repeat. Sentinel values mark memory that a kernel must not write.
 */
#include "engine/analysis/onset/onset_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

// Counts that leave every possible remainder past the whole vectors.
constexpr std::size_t kCounts[] = {1, 2, 3, 5, 8, 13, 24, 65, 257};

// Undoes the target choice after each test, also when an ASSERT ends it early. The choice is
// global, so without this a later test would run on the last instruction set tried. Passing 0
// returns Highway to its normal detection.
class OnsetKernels : public ::testing::Test {
 protected:
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

// A linear congruential generator that relies on unsigned wrap-around. The top 24 bits fit a float
// exactly, and dividing by 2^24 and subtracting 0.5 gives values from -0.5 up to, but not
// including, 0.5, times scale. A scale of 1.8 thus stays within 0.9 of zero.
std::vector<float> Values(std::size_t count, std::uint32_t seed, float scale) {
  std::vector<float> v(count);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = scale * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
  }
  return v;
}

// A second channel's sample as the mix takes it: 0 unless finite and within
// +-2^32.
float MixCleanSecond(float x) {
  // A comparison with NaN is false, so NaN takes the zero branch along with the infinities and
  // anything too large.
  return std::fabs(x) <= 4294967296.0f ? x : 0.0f;
}

TEST_F(OnsetKernels, MixCleanSilencesHugeAndNonFiniteSamples) {
  for (const std::int64_t target : AllInstructionSets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> a = {1.0f,  4294967296.0f, 4294967808.0f, inf, nan,
                                  -2.0f, 0.5f,          -inf,          3};
    const std::vector<float> b = {0.25f, 1.0f, 1.0f, 1.0f, 1.0f, -nan, -4294967296.0f, 1.0f, -5e9f};
    std::vector<float> mixed(a.size()), single(a.size());
    onset_kernels::MixClean(a.size(), a.data(), b.data(), mixed.data());
    onset_kernels::MixClean(a.size(), a.data(), nullptr, single.data());
    // Each channel is cleaned before the addition, so a bad sample silences only itself: infinity
    // plus 1 gives 1, and -2 plus NaN gives -2. Adding 1 to 2^32 rounds back to 2^32, since floats
    // are 512 apart there.
    const std::vector<float> mixedWanted = {1.25f, 4294967296.0f + 1.0f, 1, 1, 1,
                                            -2,    0.5f - 4294967296.0f, 1, 3};
    const std::vector<float> singleWanted = {1, 4294967296.0f, 0, 0, 0, -2, 0.5f, 0, 3};
    EXPECT_EQ(mixed, mixedWanted);
    EXPECT_EQ(single, singleWanted);

    // The same samples over longer runs, so that each one meets every lane of
    // the whole vectors and the tail past them.
    for (const std::size_t count : kCounts) {
      std::vector<float> first(count), second(count), runMixed(count), runSingle(count);
      for (std::size_t i = 0; i < count; ++i) {
        first[i] = a[i % a.size()];
        // The second channel shifts by one place after each round of nine, so the pairs change:
        // sample 9 combines a[0] with b[1]. Nine shares no factor with a vector length that is a
        // power of two.
        second[i] = b[(i + i / a.size()) % b.size()];
      }
      onset_kernels::MixClean(count, first.data(), second.data(), runMixed.data());
      onset_kernels::MixClean(count, first.data(), nullptr, runSingle.data());
      for (std::size_t i = 0; i < count; ++i) {
        const float firstWanted = singleWanted[i % a.size()];
        const float secondWanted = MixCleanSecond(second[i]);
        ASSERT_EQ(runSingle[i], firstWanted) << count << " samples, sample " << i;
        ASSERT_EQ(runMixed[i], firstWanted + secondWanted) << count << " samples, sample " << i;
      }
    }
  }
}

TEST_F(OnsetKernels, PowersAndRootsMatchThePlainFormulas) {
  for (const std::int64_t target : AllInstructionSets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    for (const std::size_t count : kCounts) {
      const std::vector<float> spectrum = Values(2 * count, 7u + count, 3e5f);
      std::vector<float> power(count);
      const double total = onset_kernels::BinPowers(count, spectrum.data(), power.data());
      double wantedTotal = 0.0;
      for (std::size_t i = 0; i < count; ++i) {
        // Taking the parts as doubles makes each square exact, and the power is rounded to float
        // once at the end. A kernel working in float alone would miss the exact comparison.
        const double re = spectrum[2 * i], im = spectrum[2 * i + 1];
        const auto wanted = static_cast<float>(re * re + im * im);
        ASSERT_EQ(power[i], wanted) << count << " bins, bin " << i;
        // Adds the rounded floats rather than the exact powers. The kernel may add them in another
        // order, hence the tolerance.
        wantedTotal += wanted;
      }
      EXPECT_NEAR(total, wantedTotal, wantedTotal * 1e-14) << count;

      std::vector<float> inPlace = power;
      std::vector<float> roots(count + 1, -1.0f);  // one past the end stays
      // Output over input must work too, and give the same roots as separate buffers.
      onset_kernels::EighthRoots(count, inPlace.data(), inPlace.data());
      onset_kernels::EighthRoots(count, power.data(), roots.data());
      for (std::size_t i = 0; i < count; ++i) {
        // Three square roots make an eighth root: 256 gives 16, then 4, then 2. A power function
        // could round differently and fail the exact comparison.
        const float root = std::sqrt(std::sqrt(std::sqrt(power[i])));
        ASSERT_EQ(roots[i], root) << count << ", " << i;
        ASSERT_EQ(inPlace[i], root) << count << ", " << i;
      }
      EXPECT_EQ(roots[count], -1.0f);
    }
  }
}

TEST_F(OnsetKernels, GrowthSumWeighsRisesFullyAndFallsATenth) {
  for (const std::int64_t target : AllInstructionSets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    for (const std::size_t count : kCounts) {
      for (const int rows : {1, 2, 3, 4}) {
        std::vector<std::vector<float>> data;
        // The first half of the arrays serves as the later rows, the second half as the earlier
        // ones.
        for (int r = 0; r < 2 * rows; ++r)
          data.push_back(Values(count, 100u * r + count, 10.0f));
        std::vector<const float*> after, before;
        for (int r = 0; r < rows; ++r) {
          after.push_back(data[r].data());
          before.push_back(data[rows + r].data());
        }
        double wanted = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
          double difference = after[0][i];
          for (int r = 1; r < rows; ++r)
            difference += after[r][i];
          for (int r = 0; r < rows; ++r)
            difference -= before[r][i];
          // The rows are combined before the sign is judged, so a rise of 3 in one row and a fall
          // of 2 in another count as 1, not 3.2. A net rise of 5 adds 5, and a net fall of 5 adds
          // 0.5.
          wanted += difference > 0.0 ? difference : 0.1 * std::fabs(difference);
        }
        const double sum = onset_kernels::GrowthSum(count, after.data(), before.data(), rows);
        EXPECT_NEAR(sum, wanted, std::fabs(wanted) * 1e-13)
            << count << " bins, " << rows << " rows";
      }
    }
  }
}

// The plain two passes over one row, as the scalar code forms them.
void PlainSmooth(std::vector<float>& row, const std::vector<float>& weight) {
  for (std::size_t i = 1; i < row.size(); ++i) {
    row[i] = (row[i] - weight[i] * row[i]) + weight[i] * row[i - 1];
  }
  for (std::size_t i = row.size() - 1; i-- > 0;) {
    row[i] = (row[i] - weight[i] * row[i]) + weight[i] * row[i + 1];
  }
}

TEST_F(OnsetKernels, SmoothAcrossBinsIsThePlainRecurrenceOnEveryRowAndNothingElse) {
  constexpr float kSentinel = -7.0f;
  for (const std::size_t bins :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{257}}) {
    const std::size_t stride = bins + 3;  // room between the rows that must stay untouched
    const std::vector<float> weight = Values(bins, 11, 1.8f);  // within (-0.9, 0.9)
    for (std::size_t rows = 1; rows <= onset_kernels::kMostSmoothedRows; ++rows) {
      std::vector<float> data(rows * stride, kSentinel);
      std::vector<std::vector<float>> expected(rows);
      for (std::size_t r = 0; r < rows; ++r) {
        // Powers over many octaves, zeros among them.
        std::vector<float> row = Values(bins, static_cast<std::uint32_t>(100 + r), 2.0f);
        for (std::size_t i = 0; i < bins; ++i)
          row[i] = i % 7 == 3 ? 0.0f : std::ldexp(std::fabs(row[i]), static_cast<int>(i % 61) - 30);
        std::copy(row.begin(), row.end(), data.begin() + static_cast<std::ptrdiff_t>(r * stride));
        PlainSmooth(row, weight);
        expected[r] = row;
      }
      // Works in place, which is why the expected rows were computed from copies beforehand.
      onset_kernels::SmoothAcrossBins(rows, bins, stride, weight.data(), data.data());
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < stride; ++i) {
          const float want = i < bins ? expected[r][i] : kSentinel;
          ASSERT_EQ(data[r * stride + i], want)
              << rows << " rows of " << bins << ", row " << r << ", bin " << i;
        }
      }
    }
  }
}

TEST_F(OnsetKernels, SumBandsAddsEachBandOfEveryRowInOrder) {
  constexpr std::size_t kBins = 257;
  constexpr std::size_t kStride = kBins + 5;
  // Empty bands, one-bin bands, a band cut off by the end and bands past it.
  const int edges[] = {0, 0, 1, 2, 5, 40, 41, 200, 300, 300};
  // Nine bands from ten edges. The band from 200 to 300 stops at bin 257, and the last one, from
  // 300 to 300, adds nothing and must be written as 0, not skipped.
  constexpr std::size_t kBands = std::size(edges) - 1;
  constexpr std::size_t kBandStride = kBands + 2;
  constexpr float kSentinel = -7.0f;
  for (std::size_t rows = 1; rows <= onset_kernels::kMostSmoothedRows; ++rows) {
    std::vector<float> data(rows * kStride);
    for (std::size_t r = 0; r < rows; ++r) {
      // Magnitudes far apart, so that the order of the additions shows.
      const std::vector<float> v = Values(kBins, static_cast<std::uint32_t>(7 + r), 2.0f);
      for (std::size_t i = 0; i < kBins; ++i)
        data[r * kStride + i] = std::ldexp(std::fabs(v[i]), static_cast<int>(i * 7 % 50) - 25);
    }
    std::vector<float> bands(rows * kBandStride, kSentinel);
    onset_kernels::SumBands(rows, kBins, kStride, data.data(), edges, kBands, kBandStride,
                            bands.data());
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t b = 0; b < kBandStride; ++b) {
        float want = kSentinel;
        if (b < kBands) {
          // Adds in double from the lowest bin up and rounds once. The values span about 50
          // octaves, more than a double can hold together with a float's 24 bits, so another order
          // can give another result.
          double sum = 0.0;
          const int end = std::min(edges[b + 1], static_cast<int>(kBins));
          for (int i = edges[b]; i < end; ++i)
            sum += data[r * kStride + static_cast<std::size_t>(i)];
          want = static_cast<float>(sum);
        }
        ASSERT_EQ(bands[r * kBandStride + b], want) << rows << " rows, row " << r << ", band " << b;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
