#include "engine/stream/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "foundation/math/window_functions.h"

namespace vmOskel_v1_2 {
namespace {

// The two configurations the modes build, made once for all tests.
const Resampler& TimeDomainResampler() {
  static const Resampler resampler = [] {
    Resampler r(1024);
    r.Init(12.0f);
    return r;
  }();
  return resampler;
}

std::vector<float> Sine(size_t frames, double cyclesPerFrame) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerFrame * i));
  }
  return samples;
}

TEST(Resampler, PrototypeHasUnitGainPerPhase) {
  const Resampler& r = TimeDomainResampler();
  EXPECT_EQ(r.PrototypeLength(), 24577);
  const double sum = std::accumulate(r.Prototype().begin(), r.Prototype().end(), 0.0);
  EXPECT_NEAR(sum, 1024.0, 1024.0 * 1e-5);
  EXPECT_EQ(r.MaxLookahead(), 34);
}

// The prototype is the sinc with its zero crossings one phase count apart,
// times a Kaiser window of beta 12, scaled so that its taps sum to the phases.
TEST(Resampler, PrototypeIsTheWindowedSinc) {
  const Resampler& r = TimeDomainResampler();
  const int length = r.PrototypeLength();
  std::vector<float> wanted(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    const double x = (i - length / 2) * std::numbers::pi / 1024;
    wanted[static_cast<size_t>(i)] = x == 0.0 ? 1.0f : static_cast<float>(std::sin(x) / x);
  }
  DSP::ApplyKaiserWindow(wanted.data(), length, 12.0, DSP::kWindowNormMean);
  float sum = 0.0f;
  for (const float tap : wanted)
    sum += tap;
  const float gain = 1024.0f / sum;
  for (float& tap : wanted)
    tap *= gain;
  EXPECT_EQ(r.Prototype(), wanted);
}

TEST(Resampler, SpeedSelectsFilterSet) {
  const Resampler& r = TimeDomainResampler();
  const std::pair<float, int> cases[] = {{2.0f, 3}, {1.1f, 0}, {1.2f, 1}, {0.5f, 0}, {3.0f, 5}};
  for (const auto& [speed, set] : cases)
    EXPECT_EQ(r.SetIndexForSpeed(speed), set) << speed;
}

TEST(Resampler, CopyPathTakesNearestFrameAndWraps) {
  const Resampler& r = TimeDomainResampler();
  std::vector<float> ring(16);
  std::iota(ring.begin(), ring.end(), 0.0f);
  float* ringChannels[] = {ring.data()};
  std::vector<float> out(8, -1.0f);
  float* outChannels[] = {out.data()};
  r.Process(ringChannels, 1, 16, 10.4, outChannels, 0, 3, 1.0, 1.0f, true);
  EXPECT_EQ(out[0], 10.0f);
  r.Process(ringChannels, 1, 16, 10.5, outChannels, 0, 8, 1.0, 1.0f, true);
  const std::vector<float> expected = {11, 12, 13, 14, 15, 0, 1, 2};
  EXPECT_EQ(out, expected);
}

TEST(Resampler, UnitStepFilterReproducesInput) {
  const Resampler& r = TimeDomainResampler();
  std::vector<float> ring = Sine(4096, 0.01);
  float* ringChannels[] = {ring.data()};
  std::vector<float> out(256);
  float* outChannels[] = {out.data()};
  // Start near the ring's end so that the filter reads across it.
  r.Process(ringChannels, 1, 4096, 4080.0, outChannels, 0, 256, 1.0, 1.0f, false);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i], ring[(4080 + i) % 4096], 2e-3) << i;
  }
}

// A tone read at step 1.5 comes out at 1.5 times its frequency; one above
// the lowered cut-off of the faster sets is removed.
TEST(Resampler, FractionalStepsTransposeAndFilter) {
  const Resampler& r = TimeDomainResampler();
  const size_t frames = 8192;
  std::vector<float> low = Sine(frames, 0.02);
  float* lowChannels[] = {low.data()};
  std::vector<float> out(2000);
  float* outChannels[] = {out.data()};
  r.Process(lowChannels, 1, frames, 100.25, outChannels, 0, 2000, 1.5, 1.5f, false);
  for (size_t i = 0; i < out.size(); ++i) {
    const double expected = std::sin(2.0 * std::numbers::pi * 0.02 * (100.25 + 1.5 * i));
    EXPECT_NEAR(out[i], expected, 3e-3) << i;
  }

  // 0.45 cycles per frame lies above half the band of the set for speed 2.
  std::vector<float> high = Sine(frames, 0.45);
  float* highChannels[] = {high.data()};
  r.Process(highChannels, 1, frames, 100.0, outChannels, 0, 2000, 2.0, 2.0f, false);
  double power = 0.0;
  for (const float sample : out)
    power += sample * sample;
  EXPECT_LT(10.0 * std::log10(power / out.size() / 0.5), -60.0);
}

TEST(Resampler, ZeroCountWritesNothing) {
  const Resampler& r = TimeDomainResampler();
  std::vector<float> ring(64, 1.0f);
  float* ringChannels[] = {ring.data()};
  float sample = -7.0f;
  float* outChannels[] = {&sample};
  r.Process(ringChannels, 1, 64, 3.3, outChannels, 0, 0, 1.3, 1.3f, false);
  EXPECT_EQ(sample, -7.0f);
}

}  // namespace
}  // namespace vmOskel_v1_2
