#include "dsp/analysis/transience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/analysis/analysis_signals.h"

namespace DSP {
namespace {

using analysis_test::Noise;
using analysis_test::Tone;

constexpr float kRate = 44100;
constexpr float kRelease = 0.001f;

// The vocoder's detector: 3 ms frames, four-fold overlap, grouping 2.
void SetUpDetector(Transience& detector, int channels, bool perChannel) {
  detector.InitByTime(channels, kRate, 1024, 0.003f, kRelease, 4, perChannel);
  detector.SetBandGrouping(2);
  detector.SetOutputFFTSize(1024);
}

// Band values of every hop of the channels' signals, one row per hop.
std::vector<std::vector<float>> BandValues(Transience& detector,
                                           const std::vector<std::vector<float>>& channels) {
  const int hop = detector.GetHop();
  const int hops = static_cast<int>(channels[0].size()) / hop;
  std::vector<const float*> in(channels.size());
  for (std::size_t c = 0; c < channels.size(); ++c)
    in[c] = channels[c].data();
  std::vector<std::vector<float>> rows(static_cast<std::size_t>(hops),
                                       std::vector<float>(detector.GetBandCount()));
  for (int h = 0; h < hops; ++h) {
    float* out = rows[h].data();
    detector.Process(in.data(), static_cast<unsigned>(hop), h * hop, nullptr, &out);
  }
  return rows;
}

bool BandHasBins(const Transience& detector, int band) {
  const float binHz = kRate / static_cast<float>(detector.GetFFTSize());
  const auto edge = [&](int c) {
    return static_cast<int>(std::lround(detector.BandEdgesHz()[c] / binHz));
  };
  return std::min(edge(band + 1), detector.GetFFTSize() / 2 + 1) > edge(band);
}

TEST(TransienceTest, FrameSizesFollowTheWindowTime) {
  struct Case {
    float rate;
    int fftSize;
    int hop;
  };
  const Case cases[] = {{44100, 128, 32}, {48000, 128, 32}, {96000, 256, 64}, {8000, 32, 8}};
  for (const Case& c : cases) {
    Transience detector;
    detector.InitByTime(1, c.rate, 1024, 0.003f, kRelease, 4, true);
    EXPECT_EQ(detector.GetFFTSize(), c.fftSize) << c.rate;
    EXPECT_EQ(detector.GetHop(), c.hop) << c.rate;
    EXPECT_EQ(detector.GetLatency(), c.fftSize - c.hop) << c.rate;
  }
}

TEST(TransienceTest, GroupingMergesBarkBands) {
  Transience detector;
  detector.InitByTime(1, kRate, 1024, 0.003f, kRelease, 4, true);
  const int counts[][2] = {{1, 25}, {2, 13}, {3, 9}, {4, 7}, {24, 2}};
  for (const auto& [grouping, bands] : counts) {
    detector.SetBandGrouping(grouping);
    EXPECT_EQ(detector.GetBandCount(), bands) << grouping;
  }

  detector.SetBandGrouping(2);
  const std::vector<float> edges(detector.BandEdgesHz().begin(), detector.BandEdgesHz().end());
  const std::vector<float> expectedEdges = {0,    200,  400,  630,  920,  1270,  1720,
                                            2320, 3150, 4400, 6400, 9500, 15500, 1000000};
  EXPECT_EQ(edges, expectedEdges);
  // Bands whose Bark table entry at their own index lies below 500 Hz take
  // the arithmetic centre, the others the geometric one: bands 3 and 4 start
  // above 500 Hz but are arithmetic.
  const std::span<const float> centres = detector.BandCentersHz();
  EXPECT_FLOAT_EQ(centres[0], 100);
  EXPECT_FLOAT_EQ(centres[3], 775);
  EXPECT_FLOAT_EQ(centres[4], 1095);
  EXPECT_NEAR(centres[5], std::sqrt(1270.0 * 1720.0), 1e-2);
  EXPECT_NEAR(centres[12], std::sqrt(15500.0 * 1000000.0), 1.0);
}

// Band values interpolated to bins reproduce a straight line through the
// centres and copy the first band below its centre. The interpolation follows
// a later change of the grouping.
TEST(TransienceTest, MapBandsToBinsInterpolatesAcrossCentres) {
  Transience detector;
  detector.InitByTime(1, kRate, 1024, 0.003f, kRelease, 4, true);
  EXPECT_EQ(detector.MapBandsToBins(nullptr, nullptr, 0), 0);
  detector.SetOutputFFTSize(256);
  for (const int grouping : {1, 3, 2}) {
    SCOPED_TRACE(grouping);
    detector.SetBandGrouping(grouping);
    const int bands = detector.GetBandCount();
    const std::span<const float> centres = detector.BandCentersHz();
    std::vector<float> line(static_cast<std::size_t>(bands));
    std::vector<float> flat(static_cast<std::size_t>(bands), 0.25f);
    for (int b = 0; b < bands; ++b)
      line[b] = 2.0f + 1e-4f * centres[b];
    std::vector<float> lineBins(129), flatBins(129);
    const float* rows[] = {line.data(), flat.data()};
    float* binRows[] = {lineBins.data(), flatBins.data()};
    ASSERT_EQ(detector.MapBandsToBins(rows, binRows, 2), 129);

    for (int i = 0; i < 129; ++i) {
      const double f = kRate * i / 256.0;
      const double expected = f < centres[0] ? line[0] : 2.0 + 1e-4 * f;
      EXPECT_NEAR(lineBins[i], expected, 1e-4) << i;
      EXPECT_NEAR(flatBins[i], 0.25, 1e-5) << i;
    }
  }
}

// A click after silence drives every band with bins towards 1 in the hop it
// arrives, in both modes.
TEST(TransienceTest, RespondsToAClickInEveryBand) {
  for (const bool perChannel : {true, false}) {
    SCOPED_TRACE(perChannel ? "per channel" : "band magnitudes");
    Transience detector;
    SetUpDetector(detector, 1, perChannel);
    const int hop = detector.GetHop();
    std::vector<float> click(static_cast<std::size_t>(40 * hop), 0.0f);
    const int clickHop = 20;
    click[clickHop * hop + 5] = 1.0f;
    const auto values = BandValues(detector, {click});
    // Band mode measures differences of eighth roots of band energies, which
    // for a unit click are about 1.
    const float expected = perChannel ? 0.99f : 0.5f;
    for (int b = 0; b < detector.GetBandCount(); ++b) {
      if (!BandHasBins(detector, b)) {
        EXPECT_EQ(values[clickHop][b], 0.0f) << "band " << b;
        continue;
      }
      EXPECT_EQ(values[clickHop - 1][b], 0.0f) << "band " << b;
      EXPECT_GT(values[clickHop][b], expected) << "band " << b;
    }
  }
}

// Per channel, a steady tone leaves every band near 0 once its onset has
// passed. (Band mode is left out: its eighth roots lift the beating of a
// tone's far sidelobes in the quiet bands.)
TEST(TransienceTest, IgnoresASteadyToneInEveryBand) {
  Transience detector;
  SetUpDetector(detector, 1, true);
  const int hop = detector.GetHop();
  const auto values = BandValues(detector, {Tone(300 * hop, 1000.0 / kRate, 0.5)});
  for (int h = 100; h < 300; ++h) {
    for (int b = 0; b < detector.GetBandCount(); ++b) {
      ASSERT_LT(values[h][b], 0.1f) << "hop " << h << " band " << b;
    }
  }
}

// A click is a rise while it lies in the three newest frames and a fall, of
// weight 0.7, while it lies in the three frames before the one in between.
// Afterwards every value falls by the one-pole release each hop.
TEST(TransienceTest, ClickRisesThenFallsThenDecays) {
  for (const bool perChannel : {true, false}) {
    SCOPED_TRACE(perChannel ? "per channel" : "band magnitudes");
    Transience detector;
    SetUpDetector(detector, 1, perChannel);
    const int hop = detector.GetHop();
    std::vector<float> click(static_cast<std::size_t>(40 * hop), 0.0f);
    const int first = 10;  // the hop whose frame first holds the click
    click[first * hop + 5] = 1.0f;
    const auto values = BandValues(detector, {click});
    const double keep = std::exp(-hop / (kRelease * kRate));
    for (int b = 0; b < detector.GetBandCount(); ++b) {
      if (!BandHasBins(detector, b)) continue;
      SCOPED_TRACE(testing::Message() << "band " << b);
      const auto v = [&](int h) { return values[first + h][b]; };
      // The click lies in the frames of hops first .. first + 3.
      for (int h = 0; h < 4; ++h)
        EXPECT_GT(v(h), perChannel ? 0.99f : 0.3f) << h;
      if (perChannel) {
        EXPECT_GT(v(9), 0.69f);
        EXPECT_LT(v(9), 0.75f);
      }
      EXPECT_GT(v(9) / v(8), keep + 0.02);
      for (int h = 10; h < 15; ++h)
        EXPECT_NEAR(v(h) / v(h - 1), keep, 1e-5) << h;
    }
  }
}

// Band mode reads only the first channel; per channel every channel counts,
// and a click in one of two channels scores half.
TEST(TransienceTest, PerChannelAnalysesEveryChannel) {
  for (const bool perChannel : {true, false}) {
    SCOPED_TRACE(perChannel);
    Transience detector;
    SetUpDetector(detector, 2, perChannel);
    const int hop = detector.GetHop();
    std::vector<float> silent(static_cast<std::size_t>(30 * hop), 0.0f);
    std::vector<float> click = silent;
    click[20 * hop + 3] = 1.0f;
    const auto values = BandValues(detector, {silent, click});
    const float expected = perChannel ? 0.5f : 0.0f;
    for (int b = 0; b < detector.GetBandCount(); ++b) {
      if (BandHasBins(detector, b)) {
        EXPECT_NEAR(values[20][b], expected, 1e-3) << b;
      }
    }
  }
}

// Only whole hops are analysed, and two hops in one call give what two calls give.
TEST(TransienceTest, ProcessesWholeHopsWhateverTheCalls) {
  Transience whole;
  SetUpDetector(whole, 1, true);
  Transience split;
  SetUpDetector(split, 1, true);
  const int hop = whole.GetHop();
  const int bands = whole.GetBandCount();
  const std::vector<float> x = Noise(64 * hop, 0.5);
  const float* in = x.data();

  std::vector<float> sentinel(static_cast<std::size_t>(bands), -1.0f);
  float* sentinelRow = sentinel.data();
  float global = -1;
  whole.Process(&in, static_cast<unsigned>(hop - 1), 0, &global, &sentinelRow);
  EXPECT_EQ(global, -1.0f);
  EXPECT_EQ(sentinel, std::vector<float>(static_cast<std::size_t>(bands), -1.0f));

  for (int h = 0; h < 64; h += 2) {
    std::vector<float> a(static_cast<std::size_t>(bands)), b(a.size()), c(a.size()), d(a.size()),
        third(a.size(), -1.0f);
    float globals[3] = {-1, -1, -1};
    float* wholeRows[] = {a.data(), b.data(), third.data()};
    whole.Process(&in, static_cast<unsigned>(2 * hop), h * hop, globals, wholeRows);
    EXPECT_EQ(globals[2], -1.0f);
    EXPECT_EQ(third[0], -1.0f);
    float* first = c.data();
    float* second = d.data();
    float splitGlobals[2];
    split.Process(&in, static_cast<unsigned>(hop), h * hop, &splitGlobals[0], &first);
    split.Process(&in, static_cast<unsigned>(hop), (h + 1) * hop, &splitGlobals[1], &second);
    ASSERT_EQ(a, c) << h;
    ASSERT_EQ(b, d) << h;
    ASSERT_EQ(globals[1], splitGlobals[1]) << h;
  }
}

}  // namespace
}  // namespace DSP
