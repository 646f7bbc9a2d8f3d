// The micro-transience measure: about 1 for a steady band, more for clicks.
#include "vocoder/micro_transience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <vector>

#include "dsp/analysis/reassignment_analyzer.h"

namespace vmOskel_v1_2 {
namespace {

// Runs `seconds` of a signal through the measure and returns the last output
// of each band of channel 0.
std::vector<float> Measure(float rate, double seconds, int channels,
                           float (*signal)(int channel, long sample, float rate)) {
  MicroTransience measure;
  measure.Init(channels, rate, 1656);
  const unsigned hop = measure.GetHop();
  std::vector<std::vector<float>> in(channels, std::vector<float>(hop));
  std::vector<std::vector<float>> out(channels, std::vector<float>(5));
  std::vector<const float*> inRows;
  std::vector<float*> outRows;
  for (int c = 0; c < channels; ++c) {
    inRows.push_back(in[c].data());
    outRows.push_back(out[c].data());
  }
  const long hops = static_cast<long>(seconds * rate / hop);
  for (long h = 0; h < hops; ++h) {
    for (int c = 0; c < channels; ++c) {
      for (unsigned i = 0; i < hop; ++i)
        in[c][i] = signal(c, h * hop + i, rate);
    }
    EXPECT_EQ(measure.Process(inRows.data(), outRows.data()), 5u);
  }
  return out[0];
}

float Tone2k(int /*channel*/, long sample, float rate) {
  return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 2000.0 * sample / rate));
}

float Clicks(int /*channel*/, long sample, float /*rate*/) {
  return sample % 441 == 0 ? 1.0f : 0.0f;
}

TEST(MicroTransience, SteadyBandsGiveOneAndClicksMore) {
  const std::vector<float> steady = Measure(44100.0f, 0.3, 1, Tone2k);
  EXPECT_NEAR(steady[2], 1.0f, 0.05f);  // the band of 1 to 4 kHz
  const std::vector<float> clicks = Measure(44100.0f, 0.3, 1, Clicks);
  for (int band = 1; band < 5; ++band)
    EXPECT_GT(clicks[band], 2.0f) << band;
}

TEST(MicroTransience, ChannelsArePulledTowardsTheirMean) {
  // Channel 0 clicks, channel 1 is steady: channel 0 reads less than alone.
  const auto mixed = [](int channel, long sample, float rate) {
    return channel == 0 ? Clicks(channel, sample, rate) : Tone2k(channel, sample, rate);
  };
  const std::vector<float> alone = Measure(44100.0f, 0.3, 1, Clicks);
  const std::vector<float> together = Measure(44100.0f, 0.3, 2, mixed);
  EXPECT_LT(together[2], alone[2]);
  EXPECT_GT(together[2], 0.5f * alone[2]);
}

TEST(MicroTransience, WorksAtTheLowestAndHighestRates) {
  for (const float rate : {8000.0f, 384000.0f}) {
    const std::vector<float> clicks = Measure(rate, 0.1, 1, Clicks);
    for (const float value : clicks)
      EXPECT_TRUE(std::isfinite(value)) << rate;
  }
}

// The measure as its definition reads: the same reassigned spectrum, each
// band's last H sums of fourth roots kept oldest first, and the RMS over the
// mean of the whole history taken afresh every hop, in double.
class PlainMicroTransience {
 public:
  PlainMicroTransience(const MicroTransience& measure, int channels)
      : measure_(measure), channels_(channels) {
    const int n = static_cast<int>(measure.GetFFTSize());
    const int hop = static_cast<int>(measure.GetHop());
    analyzer_.Init(DSP::ReassignmentConfig{channels, n, n, hop, 10});
    analyzer_.SetGaussianWindow(0.19f);
    power_.assign(channels, std::vector<float>(n / 2 + 1));
    history_.assign(channels * 5, std::deque<double>(measure.GetHistoryLength(), 0.0));
    smoothed_.assign(channels * 5, 0.0);
  }

  std::vector<std::vector<double>> Process(const float* const* in) {
    std::vector<float*> rows;
    for (auto& row : power_)
      rows.push_back(row.data());
    analyzer_.Analyze(DSP::ReassignmentBlock{in, rows.data(), 0, 0});
    std::vector<std::vector<double>> out(channels_, std::vector<double>(5));
    for (int c = 0; c < channels_; ++c) {
      for (unsigned b = 0; b < 5; ++b) {
        double sum = 0;
        for (unsigned bin = measure_.BandEdge(b); bin < measure_.BandEdge(b + 1); ++bin)
          sum += std::sqrt(std::sqrt(static_cast<double>(power_[c][bin])));
        std::deque<double>& history = history_[c * 5 + b];
        history.pop_front();
        history.push_back(sum);
        double total = 0;
        double squares = 0;
        for (const double v : history) {
          total += v;
          squares += v * v;
        }
        const double ratio =
            std::sqrt(static_cast<double>(history.size())) * std::sqrt(squares) / (total + 1e-9);
        double& smoothed = smoothed_[c * 5 + b];
        smoothed += (ratio - smoothed) * 0.5;
        out[c][b] = smoothed * smoothed;
      }
    }
    for (unsigned b = 0; b < 5; ++b) {
      double mean = 0;
      for (int c = 0; c < channels_; ++c)
        mean += out[c][b] / channels_;
      for (int c = 0; c < channels_; ++c)
        out[c][b] += (mean - out[c][b]) * 0.5;
    }
    return out;
  }

 private:
  const MicroTransience& measure_;
  int channels_;
  DSP::ReassignmentAnalyzer analyzer_;
  std::vector<std::vector<float>> power_;
  std::vector<std::deque<double>> history_;
  std::vector<double> smoothed_;
};

// Loud noise bursts with steady noise, quiet noise and digital silence between
// them, each longer than the history, over many laps of its rings: the
// histories' sums follow the plain ones, and once a burst has left a silent
// history no trace of it remains (the plain ratio is then exactly 0).
TEST(MicroTransience, FollowsThePlainMeasureThroughBurstsAndSilence) {
  constexpr int kChannels = 2;
  MicroTransience measure;
  measure.Init(kChannels, 44100.0f, 300);
  PlainMicroTransience plain(measure, kChannels);
  const unsigned hop = measure.GetHop();
  ASSERT_EQ(measure.GetHistoryLength(), 37u);

  std::uint32_t state = 7;
  const auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state / 2147483648.0 - 1.0);
  };
  // Per section of 60 hops: burst, steady, quiet, silence, in turn.
  constexpr float kLevels[] = {30.0f, 0.5f, 1e-4f, 0.0f};
  std::vector<std::vector<float>> in(kChannels, std::vector<float>(hop));
  std::vector<std::vector<float>> out(kChannels, std::vector<float>(5));
  const float* inRows[kChannels] = {in[0].data(), in[1].data()};
  float* outRows[kChannels] = {out[0].data(), out[1].data()};
  for (int h = 0; h < 60 * 4 * 6; ++h) {
    const float level = kLevels[(h / 60) % 4];
    for (int c = 0; c < kChannels; ++c) {
      for (unsigned i = 0; i < hop; ++i)
        in[c][i] = level * (c == 0 ? noise() : 0.5f * noise());
    }
    measure.Process(inRows, outRows);
    const auto expected = plain.Process(inRows);
    for (int c = 0; c < kChannels; ++c) {
      for (int b = 0; b < 5; ++b) {
        ASSERT_NEAR(out[c][b], expected[c][b], 1e-6 + 1e-4 * expected[c][b])
            << "hop " << h << " channel " << c << " band " << b;
      }
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
