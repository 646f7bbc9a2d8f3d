// The micro-transience measure: about 1 for a steady band, more for clicks.
#include "vocoder/micro_transience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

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

}  // namespace
}  // namespace vmOskel_v1_2
