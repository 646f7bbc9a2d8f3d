#include "dsp/analysis/reassignment_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "tests/dsp/analysis/analysis_signals.h"
#include "tests/support/every_target.h"

namespace DSP {
namespace {

using analysis_test::Noise;
using analysis_test::Tone;

// The micro-transience set-up at 44100 Hz: 128-point window and FFT, hop 8,
// output 10 hops after the frame.
constexpr int kLength = 128;
constexpr int kHop = 8;
constexpr int kFrames = 10;
constexpr int kBins = kLength / 2 + 1;
constexpr float kWidth = 0.19f;

using Spectra = std::vector<std::vector<float>>;

// The window an analyser uses: a Gaussian of width kWidth, or a caller's.
struct WindowKind {
  std::string name;
  std::vector<float> samples;  // empty: the Gaussian
};

std::vector<float> HannSamples() {
  std::vector<float> w(kLength);
  for (int i = 0; i < kLength; ++i) {
    w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kLength));
  }
  return w;
}

// Three taps: so short that frequency estimates reach far beyond the spectrum.
std::vector<float> NarrowSamples() {
  std::vector<float> w(kLength, 0.0f);
  w[63] = 0.5f;
  w[64] = 1.0f;
  w[65] = 0.5f;
  return w;
}

const std::vector<WindowKind>& WindowKinds() {
  static const std::vector<WindowKind> kinds = {{"gaussian", {}}, {"hann", HannSamples()}};
  return kinds;
}

// The analysis window scaled to an RMS of 1, computed here from its definition.
std::vector<double> ScaledWindow(const WindowKind& kind) {
  std::vector<double> w(kLength);
  for (int i = 0; i < kLength; ++i) {
    if (kind.samples.empty()) {
      const double t = (i + 0.5 - kLength / 2.0) / (kLength * kWidth);
      w[i] = std::exp(-t * t);
    } else {
      w[i] = kind.samples[i];
    }
  }
  const double energy = std::inner_product(w.begin(), w.end(), w.begin(), 0.0);
  for (double& v : w)
    v *= std::sqrt(kLength / energy);
  return w;
}

void SetUpAnalyzer(ReassignmentAnalyzer& analyzer, const WindowKind& kind, int channels,
                   bool useDouble) {
  analyzer.SetUseDouble(useDouble);
  analyzer.Init({channels, kLength, kLength, kHop, kFrames});
  if (kind.samples.empty()) {
    analyzer.SetGaussianWindow(kWidth);
  } else {
    analyzer.SetWindow(kind.samples.data(), kLength);
  }
}

// The output spectrum of every hop of a one-channel signal.
Spectra RunHops(ReassignmentAnalyzer& analyzer, const std::vector<float>& x, bool useDouble) {
  const int hops = static_cast<int>(x.size()) / kHop;
  Spectra out(static_cast<std::size_t>(hops), std::vector<float>(kBins));
  const std::vector<double> wide(x.begin(), x.end());
  for (int h = 0; h < hops; ++h) {
    float* row = out[h].data();
    if (useDouble) {
      const double* in = wide.data();
      analyzer.AnalyzeDouble({&in, &row, h * kHop, 0});
    } else {
      const float* in = x.data();
      analyzer.Analyze({&in, &row, h * kHop, 0});
    }
  }
  return out;
}

double Total(const std::vector<float>& row) {
  return std::accumulate(row.begin(), row.end(), 0.0);
}

// A signal followed by enough silence for every frame that holds it to leave.
std::vector<float> Padded(std::vector<float> x) {
  x.resize(x.size() + kLength + 2 * kFrames * kHop + kHop, 0.0f);
  return x;
}

// Power of every hop's plain (not reassigned) frame, summed over frames and bins.
double PlainPower(const std::vector<float>& x, const std::vector<double>& window) {
  double total = 0;
  std::vector<float> frame(kLength);
  for (int end = kHop; end <= static_cast<int>(x.size()); end += kHop) {
    for (int i = 0; i < kLength; ++i) {
      const int at = end - kLength + i;
      frame[i] = at >= 0 ? x[at] : 0.0f;
    }
    for (const auto& bin :
         analysis_test::WindowedDft(frame.data(), window.data(), kLength, kLength))
      total += std::norm(bin);
  }
  return total;
}

// The per-bin arithmetic runs on every instruction set.
class ReassignmentAnalyzerTest : public EveryTarget {};
INSTANTIATE_TEST_SUITE_P(AllTargets, ReassignmentAnalyzerTest,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Reassignment moves power; it neither makes nor loses any, whatever the
// signal, the window and the precision. Moves that reach past either end of
// the spectrum are folded back.
TEST_P(ReassignmentAnalyzerTest, KeepsTheTotalPower) {
  struct Signal {
    std::string name;
    std::vector<float> x;
  };
  std::vector<float> clicks(600, 0.0f);
  clicks[100] = 1.0f;
  clicks[333] = -0.5f;
  const Signal signals[] = {
      {"noise", Noise(1200, 1.0)},
      {"tone near DC", Tone(1200, 0.3 / kLength, 1.0)},
      {"tone near Nyquist", Tone(1200, 63.8 / kLength, 1.0)},
      {"clicks", clicks},
  };
  std::vector<WindowKind> kinds = WindowKinds();
  kinds.push_back({"narrow", NarrowSamples()});
  for (const WindowKind& kind : kinds) {
    for (const Signal& signal : signals) {
      for (const bool useDouble : {false, true}) {
        SCOPED_TRACE(kind.name + ", " + signal.name + (useDouble ? ", double" : ", float"));
        const std::vector<float> x = Padded(signal.x);
        ReassignmentAnalyzer analyzer;
        SetUpAnalyzer(analyzer, kind, 1, useDouble);
        double total = 0;
        for (const auto& row : RunHops(analyzer, x, useDouble))
          total += Total(row);
        const double expected = PlainPower(x, ScaledWindow(kind));
        EXPECT_NEAR(total, expected, 1e-5 * expected);
      }
    }
  }
}

// A steady tone's power gathers at its frequency: all of it in its bin when
// it sits on a bin, split linearly between the two bins around it otherwise.
TEST_P(ReassignmentAnalyzerTest, GathersAToneIntoItsBin) {
  const double toneBins[] = {12.0, 12.25, 30.5, 47.8};
  for (const WindowKind& kind : WindowKinds()) {
    for (const double bin : toneBins) {
      SCOPED_TRACE(kind.name + ", bin " + std::to_string(bin));
      ReassignmentAnalyzer analyzer;
      SetUpAnalyzer(analyzer, kind, 1, false);
      const Spectra out = RunHops(analyzer, Tone(100 * kHop, bin / kLength, 1.0), false);
      const std::vector<float>& row = out[80];
      const double total = Total(row);
      const int lower = static_cast<int>(bin);
      const double upperShare = bin - lower;
      EXPECT_NEAR(row[lower] / total, 1 - upperShare, 0.02);
      EXPECT_NEAR(row[lower + 1] / total, upperShare, 0.02);
    }
  }
}

// A click's power gathers at its time: in the frame whose centre is nearest,
// split linearly between the two frames around it.
TEST_P(ReassignmentAnalyzerTest, GathersAClickIntoItsFrame) {
  struct Case {
    int offset;           // click sample minus the frame centre, plus half a sample
    double earlierShare;  // of the frame before the click's frame
    double ownShare;      // of the click's frame
    double laterShare;    // of the frame after it
  };
  // A frame's centre lies half a sample before sample (k + 1) hop - n/2, so a
  // click at offset o sits o + 0.5 samples, (o + 0.5) / 8 hops, after it.
  const Case cases[] = {
      {0, 0.0, 0.9375, 0.0625},
      {4, 0.0, 0.4375, 0.5625},
      {-4, 0.4375, 0.5625, 0.0},
  };
  const int frame = 40;
  for (const WindowKind& kind : WindowKinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.name + ", offset " + std::to_string(c.offset));
      std::vector<float> x(100 * kHop, 0.0f);
      x[(frame + 1) * kHop - kLength / 2 + c.offset] = 1.0f;
      ReassignmentAnalyzer analyzer;
      SetUpAnalyzer(analyzer, kind, 1, false);
      const Spectra out = RunHops(analyzer, x, false);
      double total = 0;
      for (const auto& row : out)
        total += Total(row);
      // Frame k leaves the analyser at hop k + kFrames.
      const auto share = [&](int k) { return Total(out[k + kFrames]) / total; };
      EXPECT_NEAR(share(frame - 1), c.earlierShare, 0.02);
      EXPECT_NEAR(share(frame), c.ownShare, 0.02);
      EXPECT_NEAR(share(frame + 1), c.laterShare, 0.02);
    }
  }
}

// The grid reaches F hops each way: power whose time estimate lies F - 1/2
// hops or more from its frame stays where it was computed.
TEST_P(ReassignmentAnalyzerTest, PowerBeyondTheGridStaysInItsFrame) {
  constexpr int frames = 3;
  ReassignmentAnalyzer analyzer;
  analyzer.Init({1, kLength, kLength, kHop, frames});
  analyzer.SetGaussianWindow(kWidth);
  const int clickFrame = 40;
  std::vector<float> x(100 * kHop, 0.0f);
  x[(clickFrame + 1) * kHop - kLength / 2] = 1.0f;
  const Spectra out = RunHops(analyzer, x, false);

  // In frame clickFrame + d the click sits at window sample n/2 - d hop, and
  // a click's power is the same in every bin.
  const std::vector<double> w = ScaledWindow(WindowKinds()[0]);
  const auto plainPower = [&](int d) {
    const double v = w[static_cast<std::size_t>(kLength / 2 - d * kHop)];
    return kBins * v * v;
  };
  const auto outputOf = [&](int d) { return Total(out[clickFrame + d + frames]); };
  // Frames up to two hops away move their power to the click, 1/16 hop after
  // the centre of its frame.
  double gathered = 0;
  for (int d = -2; d <= 2; ++d)
    gathered += plainPower(d);
  EXPECT_NEAR(outputOf(0), 0.9375 * gathered, 1e-4 * gathered);
  EXPECT_NEAR(outputOf(1), 0.0625 * gathered, 1e-4 * gathered);
  for (const int d : {-2, -1, 2})
    EXPECT_LT(outputOf(d), 1e-6 * gathered) << d;
  for (const int d : {-4, -3, 3, 4})
    EXPECT_NEAR(outputOf(d), plainPower(d), 1e-4 * plainPower(d)) << d;
}

TEST_P(ReassignmentAnalyzerTest, ChannelsAreAnalysedApart) {
  const WindowKind& kind = WindowKinds()[0];
  const std::vector<float> left = Noise(400, 1.0, 3);
  const std::vector<float> right = Tone(400, 0.1, 0.7);
  ReassignmentAnalyzer stereo;
  SetUpAnalyzer(stereo, kind, 2, false);
  ReassignmentAnalyzer monoLeft, monoRight;
  SetUpAnalyzer(monoLeft, kind, 1, false);
  SetUpAnalyzer(monoRight, kind, 1, false);
  const Spectra expectedLeft = RunHops(monoLeft, left, false);
  const Spectra expectedRight = RunHops(monoRight, right, false);
  for (int h = 0; h < 400 / kHop; ++h) {
    std::vector<float> outLeft(kBins + 3, -1.0f), outRight(kBins + 3, -1.0f);
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    stereo.Analyze({in, out, h * kHop, 3});
    ASSERT_TRUE(std::equal(expectedLeft[h].begin(), expectedLeft[h].end(), outLeft.begin() + 3));
    ASSERT_TRUE(std::equal(expectedRight[h].begin(), expectedRight[h].end(), outRight.begin() + 3));
    ASSERT_EQ(outLeft[2], -1.0f);
  }
}

// Single precision drops powers below its floors, so the output stays free
// of denormals; double precision keeps them.
TEST_P(ReassignmentAnalyzerTest, TinyPowersLeaveAsZerosInSinglePrecision) {
  const std::vector<float> x = Noise(600, 1e-17);
  for (const bool useDouble : {false, true}) {
    ReassignmentAnalyzer analyzer;
    SetUpAnalyzer(analyzer, WindowKinds()[0], 1, useDouble);
    double total = 0;
    for (const auto& row : RunHops(analyzer, x, useDouble))
      total += Total(row);
    if (useDouble) {
      EXPECT_GT(total, 0.0);
    } else {
      EXPECT_EQ(total, 0.0);
    }
  }
}

TEST_P(ReassignmentAnalyzerTest, DoubleInputNeedsTheDoublePath) {
  ReassignmentAnalyzer analyzer;
  SetUpAnalyzer(analyzer, WindowKinds()[0], 1, false);
  const std::vector<double> x(kHop, 1.0);
  std::vector<float> out(kBins, -1.0f);
  const double* in = x.data();
  float* row = out.data();
  analyzer.AnalyzeDouble({&in, &row, 0, 0});
  EXPECT_EQ(out, std::vector<float>(kBins, -1.0f));
}

TEST_P(ReassignmentAnalyzerTest, ResetStartsAfresh) {
  const WindowKind& kind = WindowKinds()[0];
  const std::vector<float> first = Noise(800, 1.0, 5);
  const std::vector<float> second = Tone(800, 0.05, 1.0);
  ReassignmentAnalyzer fresh;
  SetUpAnalyzer(fresh, kind, 1, false);
  ReassignmentAnalyzer reused;
  SetUpAnalyzer(reused, kind, 1, false);
  RunHops(reused, first, false);
  reused.Reset();
  EXPECT_EQ(RunHops(reused, second, false), RunHops(fresh, second, false));
}

TEST_P(ReassignmentAnalyzerTest, WrapRowFoldsIntoTheGrid) {
  ReassignmentAnalyzer analyzer;
  SetUpAnalyzer(analyzer, WindowKinds()[0], 1, false);
  ASSERT_EQ(analyzer.GetGridRows(), 21);
  ASSERT_EQ(analyzer.GetBinCount(), 65);
  const int cases[][2] = {{0, 0}, {20, 20}, {21, 0}, {45, 3}, {-1, 20}, {-21, 0}, {-22, 20}};
  for (const auto& [row, wrapped] : cases)
    EXPECT_EQ(analyzer.WrapRow(row), wrapped) << row;
}

}  // namespace
}  // namespace DSP
