/*
 * Tests a crossover that splits a multichannel signal into bands, checking them against the
 * delayed input, pure tones, the designed taps and separately computed reference bands. Split
 * drives a whole signal through a crossover in blocks and returns samples indexed by band, channel
 * and frame, which the checks then walk. Filter history carries over from one block to the next,
 * so a run that is to be compared with another starts on a newly made crossover. The in-place case
 * calls Process itself, because there the bands land in the caller's own input buffer.
 */
#include "dsp/convolution/crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "tests/dsp/convolution/crossover_harness.h"

namespace {

using namespace crossover_harness;

// Amplitude of the tone of `hz` in samples from `first` on, by a least-squares
// fit of a sine and a cosine.
double ToneAmplitude(std::span<const float> signal, double hz, std::size_t first) {
  // Sums for the normal equations of fitting a * sin + b * cos. The cross term sc is kept because
  // the window need not hold a whole number of periods, and then sine and cosine are not
  // orthogonal over it.
  double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
  for (std::size_t t = first; t < signal.size(); ++t) {
    const double angle = 2.0 * std::numbers::pi * hz * static_cast<double>(t) / kSampleRate;
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += signal[t] * s;
    xc += signal[t] * c;
  }
  // The fit has one answer only while this is not zero. At 0 Hz the sine vanishes and the result
  // is NaN, as it is when first leaves no samples, so callers need a positive frequency and a
  // first below the signal's length.
  const double determinant = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / determinant;
  const double b = (xc * ss - xs * sc) / determinant;
  return std::hypot(a, b);
}

TEST(Crossover, VocoderBandsAddUpToTheInputOfALatencyEarlier) {
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  ASSERT_EQ(crossover.GetLatency(), kVocoderLatency);
  const Channels input = NoiseChannels(2, 8 * 1024, 1);
  const Bands bands = Split(crossover, input, 1024);
  for (std::size_t ch = 0; ch < input.size(); ++ch) {
    for (std::size_t t = 0; t < input[ch].size(); ++t) {
      float sum = 0.0f;
      for (const Channels& band : bands) {
        sum += band[ch][t];
      }
      // The bands share one latency, so their plain sum rebuilds the input. Frames before the
      // latency has passed must be silent.
      const float delayed = t >= kVocoderLatency ? input[ch][t - kVocoderLatency] : 0.0f;
      ASSERT_NEAR(sum, delayed, 1e-5f) << "channel " << ch << " frame " << t;
    }
  }
}

TEST(Crossover, VocoderTonesPassTheirOwnBandOnly) {
  constexpr double kTonesHz[] = {40.0, 330.0, 1900.0, 12000.0};
  constexpr int kLength = 16384;
  constexpr std::size_t kSettled = 4096;  // well past the filters' 2048 taps
  for (int own = 0; own < 4; ++own) {
    const double hz = kTonesHz[own];
    Channels input(2, std::vector<float>(kLength));
    for (int t = 0; t < kLength; ++t) {
      const double angle = 2.0 * std::numbers::pi * hz * t / kSampleRate;
      // Both channels have amplitude 1, so the tone's own band is expected at 0 dB whatever its
      // phase.
      input[0][static_cast<std::size_t>(t)] = static_cast<float>(std::sin(angle));
      input[1][static_cast<std::size_t>(t)] = static_cast<float>(std::cos(angle));
    }
    Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
    const Bands bands = Split(crossover, input, 1024);
    for (int b = 0; b < 4; ++b) {
      for (std::size_t ch = 0; ch < 2; ++ch) {
        const double db =
            20.0 * std::log10(ToneAmplitude(bands[static_cast<std::size_t>(b)][ch], hz, kSettled));
        if (b == own) {
          EXPECT_NEAR(db, 0.0, 0.1) << hz << " Hz in its own band " << b;
        } else {
          // -60 dB is a thousandth of the input's amplitude.
          EXPECT_LT(db, -60.0) << hz << " Hz in band " << b;
        }
      }
    }
  }
}

TEST(Crossover, DesignsLinearPhaseFiltersCentredOnTheLatency) {
  const Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  for (unsigned b = 0; b < 4; ++b) {
    std::vector<float> taps;
    crossover.GetBandCoefficients(taps, b);
    ASSERT_EQ(taps.size(), 2048u);
    // A filter symmetric about one middle tap has an odd length, so the last of the 2048 taps
    // stays zero and the mirror check below leaves it out.
    EXPECT_EQ(taps[2047], 0.0f);
    for (int k = 1; k <= kVocoderLatency; ++k) {
      ASSERT_NEAR(taps[kVocoderLatency - k], taps[kVocoderLatency + k], 1e-7f) << "band " << b;
    }
  }
  // The bands are 0 to 3. Asking for band 4 must leave the caller's vector as it was, in size and
  // contents.
  std::vector<float> untouched = {3.0f};
  crossover.GetBandCoefficients(untouched, 4);
  EXPECT_EQ(untouched, std::vector<float>{3.0f});
}

TEST(Crossover, BandsAreTheFiltersHoweverTheInputIsCut) {
  const Channels input = NoiseChannels(2, 6000, 2);
  const std::vector<int> patterns[] = {{1}, {7}, {100}, {512}, {1024}, {1, 300, 7, 1024, 64, 513}};
  for (const std::vector<int>& pattern : patterns) {
    Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
    const Bands expected = ReferenceBands(crossover, input);
    const Bands bands = Split(crossover, input, Cuts(pattern, 6000));
    ExpectBandsNear(bands, expected, 1e-5f, "cut");
  }
}

TEST(Crossover, OneBandPassesTheInputThrough) {
  CrossoverSpec spec = VocoderSpec();
  spec.bandCount = 1;
  Crossover crossover = MakeCrossover(2, 1024, spec);
  EXPECT_EQ(crossover.GetLatency(), 0);
  const Channels input = NoiseChannels(2, 3000, 3);
  const Bands bands = Split(crossover, input, 1024);
  // With nothing to split there is no filter and no delay, so the match is exact rather than
  // within a tolerance.
  EXPECT_EQ(bands[0], input);
}

TEST(Crossover, AnEdgeAtZeroEmptiesTheFirstBand) {
  const float edges[] = {0.0f, 800.0f, 4500.0f};
  CrossoverSpec spec = VocoderSpec();
  spec.bandEdgesHz = edges;
  Crossover crossover = MakeCrossover(1, 1024, spec);
  const Channels input = {std::vector<float>(8192, 1.0f)};
  const Bands bands = Split(crossover, input, 1024);
  // Band 0 would run from 0 Hz to 0 Hz. It must be exactly zero from the first frame on, also
  // while the other filters are still filling.
  for (const float sample : bands[0][0]) {
    ASSERT_EQ(sample, 0.0f);
  }
  // A constant is 0 Hz, so once the filters have filled it is all in band 1.
  for (std::size_t t = 4096; t < 8192; ++t) {
    ASSERT_NEAR(bands[1][0][t], 1.0f, 1e-4f) << "frame " << t;
    ASSERT_NEAR(bands[2][0][t], 0.0f, 1e-4f) << "frame " << t;
  }
}

TEST(Crossover, MarginsFromOneOnAreSteps) {
  CrossoverSpec spec = VocoderSpec();
  // The same spec is changed between the calls, so each crossover is designed with the margin set
  // just before it. A margin of 4 must act as 1 does, while 0 must give different taps.
  spec.transitionMargin = 1.0f;
  const Crossover step = MakeCrossover(1, 1024, spec);
  spec.transitionMargin = 4.0f;
  const Crossover beyond = MakeCrossover(1, 1024, spec);
  spec.transitionMargin = 0.0f;
  const Crossover widest = MakeCrossover(1, 1024, spec);
  std::vector<float> a, b, c;
  step.GetBandCoefficients(a, 1);
  beyond.GetBandCoefficients(b, 1);
  widest.GetBandCoefficients(c, 1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(Crossover, InPlaceWritesTheSameBandsOverTheInput) {
  const Channels input = NoiseChannels(2, 4 * 1024, 4);
  Crossover separate = MakeCrossover(2, 1024, VocoderSpec());
  const Bands expected = Split(separate, input, 1024);
  for (const bool nullOutput : {true, false}) {
    Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
    for (int block = 0; block < 4; ++block) {
      // One block of input at the front and room for four bands of 1024 frames. The buffer is made
      // anew for each block, so results of the block before cannot pass for this one's, while the
      // crossover outside the loop keeps its history.
      Channels io(2, std::vector<float>(4 * 1024));
      std::vector<float*> pointers;
      for (std::size_t ch = 0; ch < 2; ++ch) {
        std::copy_n(input[ch].begin() + block * 1024, 1024, io[ch].begin());
        pointers.push_back(io[ch].data());
      }
      // A null output and an output equal to the input both ask for the in-place form.
      crossover.Process(pointers.data(), 1024, nullOutput ? nullptr : pointers.data());
      for (std::size_t b = 0; b < 4; ++b) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
          // The reference runs on over all blocks, but io holds the current one only. For block 1,
          // band 2, reference frames 1024 to 2047 are compared with io frames 2048 to 3071.
          const auto start = expected[b][ch].begin() + block * 1024;
          ASSERT_TRUE(std::equal(start, start + 1024, io[ch].begin() + static_cast<long>(b) * 1024))
              << "band " << b << " block " << block;
        }
      }
    }
  }
}

}  // namespace
