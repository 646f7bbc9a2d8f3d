#include "engine/time_domain/formant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace vmOskel_v1_2 {
namespace {

// The largest piece the time-domain stream hands the stage.
constexpr unsigned kCapacity = 4096;

using Signal = std::vector<std::vector<float>>;  // one row per channel

struct FeedResult {
  Signal output;                       // everything produced, concatenated
  std::vector<std::size_t> fedTotals;  // samples fed after each call
  std::vector<std::size_t> outTotals;  // samples produced after each call
};

// Feeds `input` through the stage in pieces of the given lengths (repeated),
// either from separate buffers or in place, and gathers what it produces.
FeedResult Feed(Formant& stage, const Signal& input, std::span<const unsigned> pieces,
                bool inPlace) {
  const std::size_t channels = input.size();
  const std::size_t frames = input[0].size();
  FeedResult run;
  run.output.assign(channels, {});
  Signal work(channels, std::vector<float>(kCapacity + stage.Hop(), -7.0f));
  Signal source(channels, std::vector<float>(kCapacity));
  std::vector<float*> workPointers;
  std::vector<float*> sourcePointers;
  for (std::size_t c = 0; c < channels; ++c) {
    workPointers.push_back(work[c].data());
    sourcePointers.push_back(source[c].data());
  }
  std::size_t fed = 0;
  for (std::size_t call = 0; fed < frames; ++call) {
    const auto n =
        static_cast<unsigned>(std::min<std::size_t>(pieces[call % pieces.size()], frames - fed));
    Signal& staging = inPlace ? work : source;
    for (std::size_t c = 0; c < channels; ++c) {
      std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(fed), n, staging[c].begin());
    }
    unsigned produced = 0;
    stage.Process(inPlace ? workPointers.data() : sourcePointers.data(), n, 0, workPointers.data(),
                  0, &produced);
    fed += n;
    for (std::size_t c = 0; c < channels; ++c) {
      run.output[c].insert(run.output[c].end(), work[c].begin(), work[c].begin() + produced);
    }
    run.fedTotals.push_back(fed);
    run.outTotals.push_back(run.output[0].size());
  }
  return run;
}

// Output samples the stage has completed after `fed` input samples: every
// sample below the start of the next frame, with frames a hop apart and the
// first one ending at sample hop.
std::size_t CompletedAfter(std::size_t fed, unsigned frameLength, unsigned hop) {
  const std::size_t frameEnds = (fed / hop) * hop;
  const std::size_t delay = frameLength - hop;
  return frameEnds > delay ? frameEnds - delay : 0;
}

Signal Noise(std::size_t channels, std::size_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  Signal signal(channels, std::vector<float>(frames));
  for (auto& row : signal) {
    for (float& x : row)
      x = uniform(random);
  }
  return signal;
}

// A vowel-like spectral envelope: three resonances over a low floor.
double VowelEnvelope(double hz) {
  struct Resonance {
    double centre, width, gain;
  };
  constexpr Resonance kResonances[] = {
      {700.0, 100.0, 1.0}, {1500.0, 150.0, 0.6}, {2600.0, 200.0, 0.35}};
  double amplitude = 0.02;
  for (const Resonance& r : kResonances) {
    const double detune = (hz - r.centre) / r.width;
    amplitude += r.gain / std::sqrt(1.0 + detune * detune);
  }
  return amplitude;
}

constexpr double kVowelFundamental = 150.0;

// Harmonics of kVowelFundamental up to 8 kHz shaped by VowelEnvelope, with
// fixed random phases; the same in every channel.
Signal Vowel(std::size_t channels, std::size_t frames, float sampleRate) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  std::vector<double> row(frames, 0.0);
  for (double hz = kVowelFundamental; hz < std::min(8000.0, 0.45 * sampleRate);
       hz += kVowelFundamental) {
    const double amplitude = 0.1 * VowelEnvelope(hz);
    const double start = phase(random);
    const double step = 2.0 * std::numbers::pi * hz / sampleRate;
    for (std::size_t t = 0; t < frames; ++t)
      row[t] += amplitude * std::sin(start + step * t);
  }
  return Signal(channels, std::vector<float>(row.begin(), row.end()));
}

// A tone at kVowelFundamental whose odd harmonics are weaker than its even
// ones, in a different proportion in every channel: somewhere among them the
// choice between the period and half of it depends on the previous frame.
Signal WeakOddHarmonics(std::size_t channels, std::size_t frames, float sampleRate) {
  Signal signal(channels, std::vector<float>(frames, 0.0f));
  for (std::size_t c = 0; c < channels; ++c) {
    const double oddLevel = 0.2 + 0.03 * static_cast<double>(c);
    for (int h = 1; h * kVowelFundamental < 5000.0; ++h) {
      const double amplitude = 0.1 * (h % 2 == 1 ? oddLevel : 1.0);
      const double step = 2.0 * std::numbers::pi * h * kVowelFundamental / sampleRate;
      for (std::size_t t = 0; t < frames; ++t) {
        signal[c][t] += static_cast<float>(amplitude * std::sin(h + step * t));
      }
    }
  }
  return signal;
}

// Equal harmonics of kVowelFundamental up to 5 kHz but for the fifth, which is
// a hundred times as strong; the same in every channel.
Signal OneLoudHarmonic(std::size_t channels, std::size_t frames, float sampleRate) {
  std::vector<double> row(frames, 0.0);
  for (int h = 1; h * kVowelFundamental < std::min(5000.0, 0.45 * sampleRate); ++h) {
    const double amplitude = h == 5 ? 2.0 : 0.02;
    const double step = 2.0 * std::numbers::pi * h * kVowelFundamental / sampleRate;
    for (std::size_t t = 0; t < frames; ++t)
      row[t] += amplitude * std::sin(0.7 * h * h + step * t);
  }
  return Signal(channels, std::vector<float>(row.begin(), row.end()));
}

// Magnitude at `hz` of a Hann-windowed stretch of samples, by a direct DFT.
double MagnitudeAt(std::span<const float> samples, double hz, float sampleRate) {
  const double n = static_cast<double>(samples.size());
  double re = 0.0;
  double im = 0.0;
  for (std::size_t t = 0; t < samples.size(); ++t) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (t + 0.5) / n);
    const double angle = 2.0 * std::numbers::pi * hz * t / sampleRate;
    re += w * samples[t] * std::cos(angle);
    im -= w * samples[t] * std::sin(angle);
  }
  return std::hypot(re, im);
}

TEST(Formant, FrameCoversNinetyMilliseconds) {
  const std::pair<float, unsigned> cases[] = {{8000.0f, 1024},   {22050.0f, 2048},
                                              {44100.0f, 4096},  {48000.0f, 8192},
                                              {96000.0f, 16384}, {384000.0f, 65536}};
  for (const auto& [rate, frameLength] : cases) {
    Formant stage;
    stage.Init(1, rate, kCapacity);
    EXPECT_EQ(stage.FrameLength(), frameLength) << rate;
    EXPECT_EQ(stage.Hop(), frameLength / 4) << rate;
  }
}

// Without a warp the spectra pass untouched and the overlap-add gives back
// the input; the counts show the delay of one frame less a hop.
TEST(Formant, PassesInputThroughWhenNotWarping) {
  struct Case {
    float rate;
    float warp;
    float amount;
    bool inPlace;
  };
  const Case cases[] = {{44100.0f, 1.0f, 1.0f, false},
                        {44100.0f, 1.26f, 0.0f, true},
                        {8000.0f, 1.0f, 2.0f, true},
                        {48000.0f, 0.5f, 0.0f, false}};
  const unsigned pieces[] = {1000, 4096, 1, 2047, 3000, 4096, 513};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.rate << " Hz, warp " << test.warp << ", amount "
                                    << test.amount << (test.inPlace ? ", in place" : ""));
    Formant stage;
    stage.Init(2, test.rate, kCapacity);
    stage.SetWarpRatio(test.warp);
    stage.SetAmount(test.amount);
    const Signal input = Noise(2, 40000, 3);
    const FeedResult run = Feed(stage, input, pieces, test.inPlace);

    for (std::size_t call = 0; call < run.fedTotals.size(); ++call) {
      ASSERT_EQ(run.outTotals[call],
                CompletedAfter(run.fedTotals[call], stage.FrameLength(), stage.Hop()))
          << "after " << run.fedTotals[call] << " samples";
    }
    for (std::size_t c = 0; c < 2; ++c) {
      const std::vector<float>& out = run.output[c];
      ASSERT_GT(out.size(), 20000u);
      for (std::size_t t = 0; t < out.size(); ++t) {
        ASSERT_NEAR(out[t], input[c][t], 1e-5f) << "channel " << c << ", sample " << t;
      }
    }
  }
}

// Every frame's pitch estimate finds the fundamental, though the strongest
// harmonics lie at 700 Hz and above: the whitening evens them out. Without
// it, the loud fifth harmonic's period would win.
TEST(Formant, EstimatesTheFundamentalOfEveryFrame) {
  struct Case {
    const char* name;
    Signal (*make)(std::size_t channels, std::size_t frames, float sampleRate);
  };
  const Case signals[] = {{"vowel", Vowel}, {"one loud harmonic", OneLoudHarmonic}};
  for (const auto& [name, make] : signals) {
    for (const float rate : {44100.0f, 8000.0f, 48000.0f, 96000.0f}) {
      SCOPED_TRACE(testing::Message() << name << " at " << rate << " Hz");
      Formant stage;
      stage.Init(2, rate, kCapacity);
      stage.SetWarpRatio(1.26f);
      EXPECT_EQ(stage.Fundamental(0), 0.0f);
      Signal input = make(2, static_cast<std::size_t>(rate), rate);
      Signal output(2, std::vector<float>(kCapacity + stage.Hop()));
      float* out[] = {output[0].data(), output[1].data()};
      constexpr unsigned kPiece = 512;
      int checked = 0;
      for (std::size_t fed = 0; fed + kPiece <= input[0].size(); fed += kPiece) {
        float* in[] = {input[0].data() + fed, input[1].data() + fed};
        unsigned produced = 0;
        stage.Process(in, kPiece, 0, out, 0, &produced);
        if (fed < stage.FrameLength()) continue;
        for (unsigned c = 0; c < 2; ++c) {
          ASSERT_NEAR(stage.Fundamental(c), kVowelFundamental, 0.005 * kVowelFundamental)
              << "channel " << c << " after " << fed + kPiece << " samples";
        }
        ++checked;
      }
      EXPECT_GT(checked, 10);
    }
  }
}

TEST(Formant, DeliversOneHopPerCompletedFrame) {
  Formant stage;
  stage.Init(1, 44100.0f, kCapacity);
  stage.SetWarpRatio(1.5f);
  ASSERT_EQ(stage.FrameLength() - stage.Hop(), 3072u);
  const unsigned frame = stage.FrameLength();
  const unsigned hop = stage.Hop();
  // Each step: samples fed, samples expected back.
  const std::pair<unsigned, unsigned> steps[] = {
      {0, 0},   {frame - 1, 0},         {1, hop},     {hop - 1, 0},
      {1, hop}, {kCapacity, kCapacity}, {hop / 2, 0}, {kCapacity, kCapacity}};
  std::vector<float> buffer(kCapacity + hop, 0.25f);
  float* channels[] = {buffer.data()};
  for (const auto& [fed, expected] : steps) {
    unsigned produced = 12345;
    stage.Process(channels, fed, 0, channels, 0, &produced);
    EXPECT_EQ(produced, expected) << "feeding " << fed;
  }
}

// A vowel's envelope follows the warp while its harmonics stay where they are.
TEST(Formant, MovesVowelEnvelopeAndKeepsHarmonics) {
  struct Case {
    float rate;
    double semitones;
  };
  const Case cases[] = {{44100.0f, 4.0}, {44100.0f, -4.0}, {8000.0f, 4.0}, {48000.0f, -4.0}};
  for (const auto& [rate, semitones] : cases) {
    SCOPED_TRACE(testing::Message() << rate << " Hz, " << semitones << " semitones");
    Formant stage;
    stage.Init(1, rate, kCapacity);
    stage.SetWarpRatio(static_cast<float>(std::pow(2.0, semitones / 12.0)));
    const unsigned pieces[] = {kCapacity};
    // Three seconds of vowel; the middle one, long settled, is measured.
    const auto second = static_cast<std::size_t>(rate);
    const Signal input = Vowel(1, 3 * second, rate);
    const FeedResult run = Feed(stage, input, pieces, false);
    ASSERT_GE(run.output[0].size(), 2 * second);
    const std::span<const float> steady(run.output[0].data() + second, second);

    // The frames keep their energy.
    double energyIn = 0.0;
    double energyOut = 0.0;
    for (std::size_t t = 0; t < second; ++t) {
      energyIn += static_cast<double>(input[0][second + t]) * input[0][second + t];
      energyOut += static_cast<double>(steady[t]) * steady[t];
    }
    EXPECT_NEAR(10.0 * std::log10(energyOut / energyIn), 0.0, 0.2);

    // Harmonics and the points halfway between them.
    std::vector<double> harmonicHz;
    std::vector<double> harmonicDb;
    double harmonicEnergy = 0.0;
    double betweenEnergy = 0.0;
    for (double hz = 300.0; hz <= std::min(3600.0, 0.3 * rate); hz += kVowelFundamental) {
      const double magnitude = MagnitudeAt(steady, hz, rate);
      const double between = MagnitudeAt(steady, hz + 0.5 * kVowelFundamental, rate);
      harmonicHz.push_back(hz);
      harmonicDb.push_back(20.0 * std::log10(magnitude));
      harmonicEnergy += magnitude * magnitude;
      betweenEnergy += between * between;
    }
    EXPECT_LT(betweenEnergy, 1e-3 * harmonicEnergy);

    // The shift whose moved envelope best fits the harmonic levels, up to a
    // common gain.
    double bestShift = 0.0;
    double bestError = std::numeric_limits<double>::infinity();
    for (double shift = -8.0; shift <= 8.0; shift += 0.02) {
      const double ratio = std::pow(2.0, shift / 12.0);
      std::vector<double> difference;
      double mean = 0.0;
      for (std::size_t h = 0; h < harmonicHz.size(); ++h) {
        difference.push_back(harmonicDb[h] -
                             20.0 * std::log10(VowelEnvelope(harmonicHz[h] / ratio)));
        mean += difference.back() / harmonicHz.size();
      }
      double error = 0.0;
      for (const double d : difference)
        error += (d - mean) * (d - mean);
      if (error < bestError) {
        bestError = error;
        bestShift = shift;
      }
    }
    EXPECT_NEAR(bestShift, semitones, 0.5);
  }
}

// Restart forgets the signal so far: the stage then gives bit for bit what a
// fresh one gives, however the input is cut into pieces.
TEST(Formant, RestartGivesWhatAFreshStageGives) {
  constexpr float kRate = 44100.0f;
  constexpr std::size_t kChannels = 21;
  const auto configure = [](Formant& stage) {
    stage.Init(kChannels, kRate, kCapacity);
    stage.SetWarpRatio(1.19f);
    stage.SetAmount(1.5f);
    stage.SetSmoothing(2.0f);
  };
  const Signal later = WeakOddHarmonics(kChannels, 20000, kRate);

  Formant used;
  configure(used);
  const unsigned bigPieces[] = {kCapacity};
  Feed(used, Vowel(kChannels, 20000, kRate), bigPieces, false);
  used.Restart();
  const unsigned oddPieces[] = {77, 4096, 3001, 1};
  const FeedResult afterRestart = Feed(used, later, oddPieces, true);

  Formant fresh;
  configure(fresh);
  const FeedResult fromFresh = Feed(fresh, later, bigPieces, false);

  ASSERT_GT(fromFresh.output[0].size(), 10000u);
  for (std::size_t c = 0; c < kChannels; ++c) {
    const std::vector<float>& expected = fromFresh.output[c];
    const std::vector<float>& actual = afterRestart.output[c];
    ASSERT_EQ(actual.size(), expected.size());
    const auto firstDifference = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_EQ(firstDifference.first, actual.end())
        << "channel " << c << " differs from sample " << (firstDifference.first - actual.begin());
  }
}

// At either end of the rates and settings, silence stays silent and full
// scale stays finite.
TEST(Formant, StaysFiniteOnSilenceAndFullScale) {
  struct Case {
    float rate;
    float warp;
    float amount;
    float smoothing;
  };
  const Case cases[] = {{8000.0f, 64.0f, 2.0f, 0.5f},
                        {8000.0f, 1.0f / 64.0f, 2.0f, 4.0f},
                        {44100.0f, 2.0f, 1.0f, 1.0f},
                        {384000.0f, 64.0f, 2.0f, 4.0f},
                        {384000.0f, 1.0f / 64.0f, 1.0f, 0.5f}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.rate << " Hz, warp " << test.warp);
    Formant stage;
    stage.Init(1, test.rate, kCapacity);
    stage.SetWarpRatio(test.warp);
    stage.SetAmount(test.amount);
    stage.SetSmoothing(test.smoothing);
    const std::size_t second = static_cast<std::size_t>(test.rate);
    // Silence, then a full-scale square wave at 220 Hz, then silence again.
    Signal input(1, std::vector<float>(3 * second, 0.0f));
    for (std::size_t t = second; t < 2 * second; ++t) {
      input[0][t] = std::fmod(t * 220.0 / test.rate, 1.0) < 0.5 ? 1.0f : -1.0f;
    }
    const unsigned pieces[] = {kCapacity};
    const FeedResult run = Feed(stage, input, pieces, false);
    const std::vector<float>& out = run.output[0];
    ASSERT_GT(out.size(), 2 * second);
    const std::size_t firstTouched = second - stage.FrameLength();
    for (std::size_t t = 0; t < firstTouched; ++t)
      ASSERT_EQ(out[t], 0.0f) << t;
    double energy = 0.0;
    for (const float x : out) {
      ASSERT_TRUE(std::isfinite(x));
      energy += static_cast<double>(x) * x;
    }
    EXPECT_GT(energy, 0.0);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
