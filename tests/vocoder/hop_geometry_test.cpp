// Frame, transform and hop sizes, and the shape of the windows.
#include "vocoder/hop/hop_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace vmOskel_v1_2 {
namespace {

// Sets up a HopGeometry for chosen rates, modes and ratios and holds it to expected numbers or to
// properties of its window rows. The table of Case rows pins sizes and goes through Init and then
// Configure, since Configure can change what Init left. The window and band-edge tests need Init
// alone and read the rows directly, partly through Support, which finds where a row is non-zero.
// Each test builds its own geometry, so no state passes between them.
struct Case {
  unsigned rate;
  int mode;
  double ratio;  // the hops are configured for it after set-up at ratio 1
  int frameLength, fftSize, binsUsed, ha, hs, overlapCount, maxTransientFrames;
};

TEST(HopGeometry, SizesFollowRateQualityAndRatio) {
  // Frame and transform depend on rate and mode here, while the ratio moves only the hops and the
  // counts. At 44100 Hz in mode 0, ratio 2 halves Ha from 1159 to 580, whereas ratio 0.5 keeps
  // 1159 and shortens Hs.
  const std::vector<Case> cases = {
      {44100, 0, 1.0, 6624, 8192, 4097, 1159, 1159, 4, 3},
      {44100, 0, 2.0, 6624, 8192, 4097, 580, 1160, 8, 6},
      {44100, 0, 0.5, 6624, 8192, 4097, 1159, 580, 4, 2},
      {44100, 1, 1.0, 6624, 8192, 4097, 580, 580, 8, 6},
      {44100, 10, 1.0, 3296, 4096, 1300, 769, 769, 3, 4},
      {44100, 11, 1.0, 3296, 4096, 1300, 577, 577, 4, 6},
      {48000, 0, 1.0, 7200, 16384, 8193, 1260, 1260, 4, 3},
      {8000, 2, 1.0, 1216, 2048, 1025, 53, 53, 16, 11},
  };
  for (const Case& c : cases) {
    HopGeometry geometry;
    geometry.Init(c.mode, c.rate, 1.0);
    geometry.Configure(c.ratio);
    const auto label = ::testing::Message()
                       << c.rate << " Hz, mode " << c.mode << ", ratio " << c.ratio;
    EXPECT_EQ(geometry.FrameLength(), c.frameLength) << label;
    EXPECT_EQ(geometry.FFTSize(), c.fftSize) << label;
    EXPECT_EQ(geometry.BinsUsed(), c.binsUsed) << label;
    EXPECT_EQ(geometry.Ha(), c.ha) << label;
    EXPECT_EQ(geometry.Hs(), c.hs) << label;
    // The unrounded hop is checked apart from Hs: 1159 * 0.5 is 579.5, while Hs is the whole
    // number 580.
    EXPECT_DOUBLE_EQ(geometry.ExactHs(), c.ha * c.ratio) << label;
    EXPECT_EQ(geometry.OverlapCount(), c.overlapCount) << label;
    EXPECT_EQ(geometry.MaxTransientFrames(), c.maxTransientFrames) << label;
  }
}

// Init and Configure leave different limits even at the same ratio, so the 4 for mode 10 in the
// size table depends on the Configure call.
TEST(HopGeometry, NewStreamsStartWithTheShorterTransientLimit) {
  HopGeometry geometry;
  geometry.Init(10, 44100, 1.0);
  EXPECT_EQ(geometry.MaxTransientFrames(), 2);
  geometry.Configure(1.0);
  EXPECT_EQ(geometry.MaxTransientFrames(), 4);
}

// At 1/64 the synthesis hop is a small fraction of Ha, and plain rounding would turn an Ha below
// 32 into 0; at 64 it is Ha that shrinks. A hop of zero would never advance.
TEST(HopGeometry, ExtremeRatiosKeepBothHops) {
  for (const int mode : {0, 9, 12}) {
    for (const double ratio : {1.0 / 64.0, 64.0}) {
      HopGeometry geometry;
      geometry.Init(mode, 8000, ratio);
      EXPECT_GE(geometry.Ha(), 1) << mode << " " << ratio;
      EXPECT_GE(geometry.Hs(), 1) << mode << " " << ratio;
      EXPECT_GE(geometry.MaxTransientFrames(), 1) << mode << " " << ratio;
    }
  }
}

// The first and one past the last non-zero sample of a window row.
std::array<int, 2> Support(const float* row, int length) {
  // Zeros inside the window are not noticed, since both scans stop at the first non-zero sample. A
  // row of zeros gives {length, length}, an empty support.
  int first = 0;
  while (first < length && row[first] == 0.0f)
    ++first;
  int end = length;
  while (end > first && row[end - 1] == 0.0f)
    --end;
  return {first, end};
}

TEST(HopGeometry, WindowsAreCentredAndAsLongAsTheModeAsks) {
  const std::vector<std::pair<int, std::array<int, 4>>> lengths = {
      {0, {6624, 6624, 3974, 2650}},
      {2, {6624, 3312, 1986, 1324}},
  };
  for (const auto& [mode, expected] : lengths) {
    HopGeometry geometry;
    geometry.Init(mode, 44100, 1.0);
    const int frame = geometry.FrameLength();
    for (int band = 0; band < HopGeometry::kBandCount; ++band) {
      EXPECT_EQ(geometry.AnalysisWindowLength(band), expected[band]) << mode << " " << band;
      if (band == 0) continue;  // the low band's window is reshaped
      const std::array<int, 2> support = Support(geometry.AnalysisWindow(band), frame);
      // The lengths are even, so halving loses nothing: 2650 in a frame of 6624 spans 1987 up to,
      // but not including, 4637.
      EXPECT_EQ(support[0], frame / 2 - expected[band] / 2) << mode << " " << band;
      EXPECT_EQ(support[1], frame / 2 + expected[band] / 2) << mode << " " << band;
    }
    for (int row = 0; row < 2; ++row) {
      const int length = geometry.SynthesisWindowLength(row);
      const std::array<int, 2> support = Support(geometry.SynthesisWindow(row), frame);
      // As the end is exclusive, a sum equal to the frame means as many zeros before the window as
      // after it.
      EXPECT_EQ(support[0] + support[1], frame) << "synthesis row " << row;
      EXPECT_EQ(support[1] - support[0], length) << "synthesis row " << row;
    }
  }
}

TEST(HopGeometry, TheLowBandWindowFallsFasterAfterItsPeak) {
  for (const int mode : {0, 1, 3}) {
    HopGeometry geometry;
    geometry.Init(mode, 44100, 1.0);
    const float* row = geometry.AnalysisWindow(0);
    const int frame = geometry.FrameLength();
    const std::array<int, 2> support = Support(row, frame);
    const int peak = static_cast<int>(std::max_element(row, row + frame) - row);
    // The samples from the peak to the end must be fewer than those from the start to the peak, so
    // a symmetric window fails.
    EXPECT_LT(support[1] - peak, peak - support[0]) << mode;
    // It is moved so that half its mass lies before the centre of the frame.
    double total = 0.0;
    for (int i = 0; i < frame; ++i)
      total += row[i];
    double sum = 0.0;
    int median = 0;
    // The median counts the samples added until half the total is reached, so it is one past the
    // last of them.
    while (sum < total / 2)
      sum += row[median++];
    EXPECT_NEAR(median, frame / 2, 2) << mode;
  }
}

// Exactly: half the mass, summed in order in single precision, is reached one
// sample from the centre, at every rate and mode.
TEST(HopGeometry, TheLowBandWindowIsMovedByItsInOrderMedian) {
  for (const unsigned rate : {8000u, 44100u, 96000u, 352800u, 384000u}) {
    for (int mode = 0; mode < HopGeometry::kSingleBandMode; ++mode) {
      HopGeometry geometry;
      geometry.Init(mode, rate, 1.0);
      const float* row = geometry.AnalysisWindow(0);
      const int frame = geometry.FrameLength();
      // The sums must stay in float and run from the first sample: double precision or another
      // order could cross the half at a different sample and break the exact comparison below.
      float total = 0.0f;
      for (int i = 0; i < frame; ++i)
        total += row[i];
      float sum = 0.0f;
      int median = 0;
      while (median < frame && sum < total * 0.5f)
        sum += row[median++];
      // A median right on the centre fails too; only one sample to either side passes.
      EXPECT_EQ(std::abs(median - frame / 2), 1) << rate << " Hz, mode " << mode;
    }
  }
}

TEST(HopGeometry, MicroBandEdgesLieOnTheTransformBins) {
  HopGeometry geometry;
  geometry.Init(0, 44100, 1.0);
  // A bin is 44100 / 8192, about 5.38 Hz, so edge 186 lies near 1001 Hz and 743 near 4000 Hz. The
  // last edge, 4096, is half the transform.
  const std::array<int, 6> expected = {0, 46, 186, 743, 1858, 4096};
  for (int edge = 0; edge < 6; ++edge)
    EXPECT_EQ(geometry.MicroBandBins()[edge], expected[edge]);
}

}  // namespace
}  // namespace vmOskel_v1_2
