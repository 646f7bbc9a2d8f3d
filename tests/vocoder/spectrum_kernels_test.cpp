// The spectrum analysis kernels against the plain per-bin scans, bit for bit,
// on every instruction set this processor runs: spectra with plateaus, ties,
// the magnitude floor, zeros of either sign, infinities and NaNs, regions
// shorter and far longer than a vector, and rows that end right after the
// last bin used.
#include "vocoder/hop/spectrum_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/every_target.h"
#include "vocoder/hop/channel_spectrum.h"

namespace vmOskel_v1_2 {
namespace {

// `kUnmeasured` is the peakiness of a region whose lowest smoothed value is not above zero.
// `kUntouched` prefills the outputs: a measured ratio divides by a positive low and cannot be -7,
// so a bin still holding it was not written.
constexpr float kUnmeasured = 1.5f;
constexpr float kUntouched = -7.0f;

class SpectrumKernels : public EveryTarget {};

// Highway lists the targets that were both built and can run on this processor, and each of them
// becomes its own run of every test below.
INSTANTIATE_TEST_SUITE_P(AllTargets, SpectrumKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Compares floats by pattern: `==` would call a NaN unequal to itself and would let -0 pass for
// +0.
std::uint32_t Bits(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The first smallest of v[0 .. n) by a plain scan with `<`.
int PlainArgMin(const float* v, int n) {
  int best = 0;
  // Ties keep the earlier index, so {3, 1, 2, 1} gives 1. A comparison with NaN is false, so a NaN
  // further on is passed over while one in `v[0]` stays the answer.
  for (int i = 1; i < n; ++i)
    best = v[i] < v[best] ? i : best;
  return best;
}

struct Peaks {
  std::vector<int> bins;
  std::vector<float> positions;
};

Peaks PlainPeaks(const std::vector<float>& m, int binsUsed) {
  Peaks peaks;
  for (int bin = 1; bin < binsUsed - 1; ++bin) {
    // Both sides must be strictly lower, so a plateau gives no peak and neither does a bin beside
    // a NaN. The loop leaves out the first and last used bins, which lack a neighbour among the
    // bins used.
    if (m[bin - 1] < m[bin] && m[bin + 1] < m[bin]) {
      peaks.bins.push_back(bin);
      peaks.positions.push_back(RefinedPeakPosition(m.data(), bin));
    }
  }
  return peaks;
}

// `starts` and `ends` have one entry per peak, `peakiness` one per bin of the row.
struct Regions {
  std::vector<int> starts;
  std::vector<int> ends;
  std::vector<float> peakiness;
};

// Cuts the row at the lowest bin between neighbouring peaks. For magnitudes {1, 3, 0, 2, 1} with
// peaks at 1 and 3, the regions are 0 to 2 and 2 to 4. At least one peak is needed, since
// `peaks[0]` is read without a check.
Regions PlainRegions(const std::vector<float>& m, const std::vector<float>& smoothed,
                     const std::vector<int>& peaks, int binsUsed) {
  const int count = static_cast<int>(peaks.size());
  Regions regions{std::vector<int>(peaks.size()), std::vector<int>(peaks.size()),
                  std::vector<float>(m.size(), kUntouched)};
  regions.starts[0] = PlainArgMin(m.data(), peaks[0] + 1);
  for (int k = 0; k < count; ++k) {
    const int next = k + 1 < count ? peaks[k + 1] : binsUsed;
    // The scan starts on the peak itself and stops before the next peak, or before `binsUsed` for
    // the last one. The index it returns is relative to the peak, hence the sum.
    regions.ends[k] = peaks[k] + PlainArgMin(m.data() + peaks[k], next - peaks[k]);
    if (k + 1 < count) regions.starts[k + 1] = regions.ends[k];
  }
  for (int k = 0; k < count; ++k) {
    float low = smoothed[regions.starts[k]];
    float high = low;
    // The end bin counts towards the extremes although it belongs to the next region when the
    // value is written. A NaN in the first bin stays in both extremes; later NaNs lose each
    // comparison and are skipped.
    for (int bin = regions.starts[k] + 1; bin <= regions.ends[k]; ++bin) {
      low = smoothed[bin] < low ? smoothed[bin] : low;
      high = high < smoothed[bin] ? smoothed[bin] : high;
    }
    // Zero of either sign and NaN all fail `low > 0`, so they take the fixed value instead of a
    // division.
    const float value = low > 0.0f ? high / low : kUnmeasured;
    // Half open, so neighbours never write the same bin. A region whose start equals its end
    // writes nothing.
    for (int bin = regions.starts[k]; bin < regions.ends[k]; ++bin)
      regions.peakiness[bin] = value;
  }
  return regions;
}

enum class Shape { kNoisy, kCoarse, kLongSlopes, kOddValues };

// A row of `size` magnitudes: noisy with frequent peaks, coarse with many
// ties and plateaus, long slopes with regions of many vectors, or noisy with
// zeros, infinities and NaNs sprinkled in (and a NaN first, which a scan
// with `<` never replaces).
std::vector<float> MakeRow(Shape shape, int size, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> row(size);
  for (int i = 0; i < size; ++i) {
    switch (shape) {
      case Shape::kNoisy:
        row[i] = unit(generator);
        break;
      case Shape::kCoarse:
        // Whole numbers and one tiny floor value make equal neighbours frequent.
        row[i] = unit(generator) < 0.3f ? 1e-12f : std::floor(unit(generator) * 4.0f);
        break;
      case Shape::kLongSlopes:
        // One wave spans about 140 bins (2 pi / 0.045). On its steep parts a step of up to 0.045
        // outweighs the 0.001 of noise, so peaks gather near crests and troughs, with long regions
        // between.
        row[i] = 1.0f + std::cos(static_cast<float>(i) * 0.045f) + 1e-3f * unit(generator);
        break;
      case Shape::kOddValues: {
        const float pick = unit(generator);
        row[i] = pick < 0.05f   ? std::numeric_limits<float>::quiet_NaN()
                 : pick < 0.1f  ? std::numeric_limits<float>::infinity()
                 : pick < 0.15f ? 0.0f
                 : pick < 0.2f  ? -0.0f
                                : unit(generator);
        break;
      }
    }
  }
  // The first region then starts at bin 0 whatever follows. The smoothed row of this shape begins
  // with a NaN too, so that region takes `kUnmeasured`.
  if (shape == Shape::kOddValues) row[0] = std::numeric_limits<float>::quiet_NaN();
  return row;
}

struct Case {
  Shape shape;
  int binsUsed;
  int rowSize;
};

// `binsUsed` never exceeds `rowSize`. Three bins are the fewest that can hold a peak; where the
// row is longer, the bins past the used ones must have no influence.
const Case kCases[] = {
    {Shape::kNoisy, 3, 3},           {Shape::kNoisy, 5, 6},
    {Shape::kNoisy, 18, 18},         {Shape::kNoisy, 1025, 1025},
    {Shape::kNoisy, 700, 1025},      {Shape::kCoarse, 4, 4},
    {Shape::kCoarse, 63, 65},        {Shape::kCoarse, 2049, 2049},
    {Shape::kLongSlopes, 40, 40},    {Shape::kLongSlopes, 4097, 4097},
    {Shape::kLongSlopes, 999, 1000}, {Shape::kOddValues, 37, 37},
    {Shape::kOddValues, 1025, 1025},
};

TEST_P(SpectrumKernels, PeaksAreTheStrictMaximaWithRefinedPositions) {
  // A new seed per case gives each its own row, yet the same rows on every target.
  unsigned seed = 1;
  for (const Case& c : kCases) {
    const std::vector<float> m = MakeRow(c.shape, c.rowSize, seed++);
    const Peaks expected = PlainPeaks(m, c.binsUsed);
    std::vector<int> bins(c.rowSize, -1);
    std::vector<float> positions(c.rowSize, kUntouched);
    const int count =
        spectrum_kernels::FindPeaks(m.data(), c.binsUsed, bins.data(), positions.data());
    SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << ", " << c.binsUsed
                                    << " of " << c.rowSize << " bins");
    // The count is asserted first, as the loop below indexes the expected lists with it.
    ASSERT_EQ(count, static_cast<int>(expected.bins.size()));
    for (int k = 0; k < count; ++k) {
      ASSERT_EQ(bins[k], expected.bins[k]) << "peak " << k;
      ASSERT_EQ(Bits(positions[k]), Bits(expected.positions[k])) << "peak " << k;
    }
  }
}

TEST_P(SpectrumKernels, RegionsAndPeakinessMatchThePlainScans) {
  unsigned seed = 100;
  for (const Case& c : kCases) {
    for (const bool measured : {true, false}) {
      const std::vector<float> m = MakeRow(c.shape, c.rowSize, seed++);
      // Smoothed magnitudes of a different shape, so that their extremes
      // fall elsewhere in the regions.
      const std::vector<float> smoothed =
          MakeRow(c.shape == Shape::kLongSlopes ? Shape::kNoisy : c.shape, c.rowSize, seed++);
      std::vector<int> peaks = PlainPeaks(m, c.binsUsed).bins;
      // A row may have no strict maximum, but the regions need a peak, so the middle bin stands
      // in; with 3 bins used that is bin 1. It need not be higher than its neighbours.
      if (peaks.empty()) peaks.push_back(c.binsUsed / 2);
      const Regions expected = PlainRegions(m, smoothed, peaks, c.binsUsed);

      const int count = static_cast<int>(peaks.size());
      std::vector<int> starts(c.rowSize, -1);
      std::vector<int> ends(c.rowSize, -1);
      std::vector<float> peakiness(c.rowSize, kUntouched);
      // A null `smoothed` still asks for the region bounds but must leave `peakiness` alone.
      spectrum_kernels::MapRegions({.magnitude = m.data(),
                                    .smoothed = measured ? smoothed.data() : nullptr,
                                    .peaks = peaks.data(),
                                    .count = count,
                                    .binsUsed = c.binsUsed,
                                    .rowSize = c.rowSize,
                                    .unmeasured = kUnmeasured,
                                    .starts = starts.data(),
                                    .ends = ends.data(),
                                    .peakiness = peakiness.data()});
      SCOPED_TRACE(testing::Message()
                   << "shape " << static_cast<int>(c.shape) << ", " << c.binsUsed << " of "
                   << c.rowSize << " bins, " << (measured ? "measured" : "unmeasured"));
      for (int k = 0; k < count; ++k) {
        ASSERT_EQ(starts[k], expected.starts[k]) << "region " << k;
        ASSERT_EQ(ends[k], expected.ends[k]) << "region " << k;
      }
      // Runs over the whole row, so bins before the first region, after the last one and past
      // `binsUsed` must still hold `kUntouched`.
      for (int bin = 0; bin < c.rowSize; ++bin) {
        const float want = measured ? expected.peakiness[bin] : kUntouched;
        ASSERT_EQ(Bits(peakiness[bin]), Bits(want)) << "bin " << bin;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
