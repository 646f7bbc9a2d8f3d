#include "engine/analysis/pitch/pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/analysis/pitch/frame_autocorrelation.h"
#include "tests/engine/analysis/pitch/analysis_helpers.h"
#include "tests/engine/analysis/pitch/detector_settings.h"
#include "tests/engine/analysis/pitch/score_model.h"
#include "tests/engine/analysis/pitch/test_signals.h"

namespace vmOskel_v1_2::test {
namespace {

double Cents(double frequency, double reference) {
  return 1200.0 * std::log2(frequency / reference);
}

// A tone of harmonics first .. last of f0, long enough for any frame.
std::vector<float> Tone(double f0, int first, int last, const Pitch& pitch) {
  return Harmonics(f0, first, last, pitch.GetSampleRate(), 2 * pitch.GetSpan() + 64);
}

TEST(PitchSetup, FrameAndTransformSizesFollowTheLongestLag) {
  struct Case {
    DetectorSetting setting;
    unsigned frameLength;  // 2.5 times the longest lag, truncated
    unsigned refineSize;   // at most 0.14 s
    unsigned span;
  };
  const Case cases[] = {
      {TrackerSetting(44100.0f), 2450, 4096, 4096},
      {TrackerSetting(8000.0f), 445, 1024, 1024},
      {TrackerSetting(384000.0f), 21332, 32768, 32768},
      {SplicerSetting(44100.0f, 37.0, false), 2040, 4096, 4096},
      {SplicerSetting(8000.0f, 10.0, true), 100, 256, 256},
      {SplicerSetting(384000.0f, 100.0, false), 48000, 32768, 48000},
  };
  for (const Case& c : cases) {
    Pitch pitch;
    SetUpDetector(pitch, c.setting);
    SCOPED_TRACE(std::to_string(c.setting.sampleRate) + " Hz, lags up to " +
                 std::to_string(c.setting.maxLag));
    EXPECT_EQ(pitch.GetFrameLength(), c.frameLength);
    EXPECT_EQ(pitch.GetRefineSize(), c.refineSize);
    EXPECT_EQ(pitch.GetSpan(), c.span);
    EXPECT_EQ(pitch.GetSampleRate(), c.setting.sampleRate);
  }
}

struct ToneCase {
  const char* name;
  DetectorSetting setting;
  double f0;
  int firstHarmonic;
  int lastHarmonic;
};

// With refinement every candidate's frequency comes from reassignment on a
// harmonic, which resolves a small fraction of a bin.
TEST(PitchDetector, RefinedPitchOfTonesIsWithinTwoCents) {
  const ToneCase cases[] = {
      {"sine", TrackerSetting(44100.0f), 440.0, 1, 1},
      {"low sine", TrackerSetting(44100.0f), 100.0, 1, 1},
      {"harmonics", TrackerSetting(44100.0f), 220.0, 1, 8},
      {"missing fundamental", TrackerSetting(44100.0f), 150.0, 2, 6},
      {"harmonics at 8 kHz", TrackerSetting(8000.0f), 220.0, 1, 8},
      {"missing fundamental at 8 kHz", TrackerSetting(8000.0f), 150.0, 2, 6},
      {"harmonics at 96 kHz", TrackerSetting(96000.0f), 220.0, 1, 8},
      {"harmonics at 384 kHz", TrackerSetting(384000.0f), 330.0, 1, 8},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pitch pitch;
    SetUpDetector(pitch, c.setting);
    const Analysis a = AnalyzeMiddle(pitch, Tone(c.f0, c.firstHarmonic, c.lastHarmonic, pitch));
    EXPECT_NEAR(Cents(c.setting.sampleRate / a.lag, c.f0), 0.0, 2.0);
    EXPECT_EQ(a.period, static_cast<unsigned>(std::lround(a.lag)));
    EXPECT_NEAR(Cents(a.candidates[0].frequencyHz, c.f0), 0.0, 2.0);
    EXPECT_FLOAT_EQ(a.candidates[0].mel, HzToMel(a.candidates[0].frequencyHz));
  }
}

// Without refinement the lag is a parabola fitted to the score peak, which the
// frame's window pulls slightly towards shorter lags. A splice period within
// 1 % moves the waveform by a hundredth of a cycle per period.
TEST(PitchDetector, UnrefinedLagOfHarmonicTonesIsWithinOnePercent) {
  const ToneCase cases[] = {
      {"37 ms segments", SplicerSetting(44100.0f, 37.0, false), 80.0, 1, 8},
      {"37 ms, longest lags", SplicerSetting(44100.0f, 37.0, false), 60.0, 1, 8},
      {"37 ms, missing fundamental", SplicerSetting(44100.0f, 37.0, false), 70.0, 2, 6},
      {"fine splicing at 8 kHz", SplicerSetting(8000.0f, 10.0, true), 250.0, 1, 8},
      {"fine splicing, 8 samples", SplicerSetting(8000.0f, 10.0, true), 1000.0, 1, 3},
      {"fine splicing at 44.1 kHz", SplicerSetting(44100.0f, 20.0, true), 300.0, 1, 8},
      {"100 ms at 384 kHz", SplicerSetting(384000.0f, 100.0, false), 30.0, 1, 8},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pitch pitch;
    SetUpDetector(pitch, c.setting);
    const Analysis a = AnalyzeMiddle(pitch, Tone(c.f0, c.firstHarmonic, c.lastHarmonic, pitch), 0);
    const double period = c.setting.sampleRate / c.f0;
    EXPECT_NEAR(a.lag, period, 0.01 * period);
    EXPECT_EQ(a.period, static_cast<unsigned>(std::lround(a.lag)));
  }
}

TEST(PitchDetector, UnrefinedLagMatchesADirectModelOfTheWhitenedScore) {
  struct Case {
    const char* name;
    DetectorSetting setting;
    std::vector<float> signal;
  };
  const DetectorSetting splicer = SplicerSetting(44100.0f, 37.0, false);
  DetectorSetting tracker = TrackerSetting(44100.0f);
  tracker.refine = false;
  const DetectorSetting fine = SplicerSetting(8000.0f, 10.0, true);
  const Case cases[] = {
      {"sine, long lags", splicer, Sine(100.0, 44100.0, 8192)},
      {"harmonics", splicer, Harmonics(80.0, 1, 8, 44100.0, 8192)},
      {"missing fundamental", tracker, Harmonics(150.0, 2, 6, 44100.0, 8192)},
      {"sine, short lags", tracker, Sine(440.0, 44100.0, 8192)},
      {"fine splicing", fine, Harmonics(250.0, 1, 8, 8000.0, 1024)},
      {"noise", tracker, Noise(8192, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pitch pitch;
    SetUpDetector(pitch, c.setting);
    const ScoreModel model(c.setting.sampleRate, c.setting.minLag, c.setting.maxLag);
    const Analysis a = AnalyzeMiddle(pitch, c.signal, 0);
    EXPECT_NEAR(a.lag, model.FirstLag(c.signal, c.signal.size() / 2), 1e-3);
  }
}

TEST(PitchDetector, StrengthAndShapeGrowWithPeriodicity) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const Analysis tone = AnalyzeMiddle(pitch, Tone(220.0, 1, 8, pitch));
  EXPECT_GT(tone.candidates[0].strength, 0.9f);
  EXPECT_EQ(tone.shape, 3u);
  EXPECT_EQ(AnalyzeMiddle(pitch, Tone(220.0, 1, 8, pitch), 6, 1).shape, 0u);

  // Noise scores some peak in every frame, but rarely a clear one.
  float strengthSum = 0.0f;
  constexpr int kFrames = 20;
  for (int seed = 0; seed < kFrames; ++seed) {
    const Analysis noise = AnalyzeMiddle(pitch, Noise(2 * pitch.GetSpan(), 100 + seed));
    strengthSum += noise.candidates[0].strength;
    EXPECT_LT(noise.shape, 3u);
    for (const PitchCandidate& c : noise.candidates) {
      EXPECT_GE(c.strength, 0.0f);
      EXPECT_LE(c.strength, 1.0f);
    }
  }
  EXPECT_LT(strengthSum / kFrames, 0.5f);
}

TEST(PitchDetector, SilenceGivesTheShortestLagAndNoStrength) {
  const std::vector<float> silence(8192, 0.0f);
  Pitch splicer;
  SetUpDetector(splicer, SplicerSetting(44100.0f, 37.0, false));
  const Analysis plain = AnalyzeMiddle(splicer, silence, 0);
  EXPECT_EQ(plain.lag, 408.0f);
  EXPECT_EQ(plain.period, 408u);
  EXPECT_EQ(plain.shape, 1u);  // a periodicity of 0.25 stands for "unknown"
  EXPECT_EQ(plain.rms, 0.0f);

  Pitch tracker;
  SetUpDetector(tracker, TrackerSetting(44100.0f));
  for (int i = 0; i < 2; ++i) {
    for (const PitchCandidate& c : AnalyzeMiddle(tracker, silence).candidates) {
      EXPECT_EQ(c.strength, 0.0f);
      EXPECT_TRUE(std::isfinite(c.frequencyHz));
    }
  }
}

// A 200 Hz tone with a weaker component at 100 Hz: the score peaks at the
// 100 Hz period, and the octave correction moves to 200 Hz, except in the
// first analysis after Setup or Reset.
std::vector<float> ToneOverSubharmonic(double subharmonicLevel, const Pitch& pitch) {
  std::vector<float> x = Sine(200.0, pitch.GetSampleRate(), 2 * pitch.GetSpan());
  const std::vector<float> below =
      Sine(100.0, pitch.GetSampleRate(), x.size(), 0.5 * subharmonicLevel);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] += below[i];
  return x;
}

TEST(PitchDetector, CorrectsOctavesFromTheSecondAnalysisOn) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const std::vector<float> x = ToneOverSubharmonic(0.3, pitch);
  const double rate = pitch.GetSampleRate();
  EXPECT_NEAR(rate / AnalyzeMiddle(pitch, x).lag, 100.0, 1.0);
  EXPECT_NEAR(rate / AnalyzeMiddle(pitch, x).lag, 200.0, 1.0);
  pitch.Reset();
  EXPECT_NEAR(rate / AnalyzeMiddle(pitch, x).lag, 100.0, 1.0);
}

TEST(PitchDetector, OffersTheOctaveAboveWhenHalfTheLagNearlyWins) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const std::vector<float> x = ToneOverSubharmonic(0.5, pitch);
  const Analysis first = AnalyzeMiddle(pitch, x);
  EXPECT_NE(first.candidates[4].frequencyHz, 2.0f * first.candidates[0].frequencyHz);
  const Analysis second = AnalyzeMiddle(pitch, x);
  EXPECT_NEAR(second.candidates[0].frequencyHz, 100.0f, 1.0f);
  EXPECT_EQ(second.candidates[4].frequencyHz, 2.0f * second.candidates[0].frequencyHz);

  // With a single ranked candidate the alternative takes its place.
  Pitch single;
  SetUpDetector(single, TrackerSetting(44100.0f));
  AnalyzeMiddle(single, x, 2);
  const Analysis pair = AnalyzeMiddle(single, x, 2);
  EXPECT_EQ(pair.candidates[0].frequencyHz,
            2.0f * static_cast<float>(static_cast<double>(single.GetSampleRate()) / pair.lag));
}

TEST(PitchDetector, MedianRecordFollowsOnceHalfItsHistoryAgrees) {
  // 0.08 s of analyses 245 samples apart: a median over 14 estimates, which
  // starts full of the middle lag's frequency, 2 x 44100 / (44 + 980) Hz.
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const std::vector<float> x = Tone(500.0, 1, 4, pitch);
  for (int analysis = 1; analysis <= 8; ++analysis) {
    const Analysis a = AnalyzeMiddle(pitch, x);
    if (analysis < 7) {
      EXPECT_EQ(a.candidates[5].frequencyHz, 86.1328125f) << analysis;
    } else {
      EXPECT_NEAR(a.candidates[5].frequencyHz, 500.0f, 1.0f) << analysis;
    }
  }
}

TEST(PitchDetector, ReadsRingsAcrossTheirEndsAndHoldsTheEndsOfAHistory) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const unsigned n = 3 * pitch.GetSpan();
  std::vector<float> signal = Tone(180.0, 1, 5, pitch);
  signal.resize(n);
  const std::vector<float> noise = Noise(n, 3, 0.2);
  for (unsigned i = 0; i < n; ++i)
    signal[i] += noise[i];
  const auto analyze = [&](const std::vector<float>& x, int centre, bool wrap) {
    pitch.Reset();
    return AnalyzeChannels(pitch, {x.data()}, static_cast<unsigned>(x.size()), centre, 6, wrap);
  };
  const auto expectSame = [](const Analysis& a, const Analysis& b) {
    EXPECT_EQ(a.lag, b.lag);
    EXPECT_EQ(a.rms, b.rms);
    for (std::size_t i = 0; i < a.candidates.size(); ++i) {
      EXPECT_EQ(a.candidates[i].frequencyHz, b.candidates[i].frequencyHz);
      EXPECT_EQ(a.candidates[i].strength, b.candidates[i].strength);
    }
  };

  // A ring read near index 0 equals a plain read of the ring rotated by half.
  std::vector<float> rotated(n);
  for (unsigned i = 0; i < n; ++i)
    rotated[i] = signal[(i + n / 2) % n];
  const Analysis ring = analyze(signal, 100, true);
  expectSame(ring, analyze(rotated, 100 + n / 2, false));

  // A history read near either end repeats the end sample.
  const unsigned pad = pitch.GetSpan();
  std::vector<float> padded(pad, signal.front());
  padded.insert(padded.end(), signal.begin(), signal.end());
  padded.insert(padded.end(), pad, signal.back());
  const Analysis start = analyze(signal, 100, false);
  expectSame(start, analyze(padded, 100 + pad, false));
  expectSame(analyze(signal, n - 100, false), analyze(padded, pad + n - 100, false));
  EXPECT_NE(start.rms, ring.rms);
}

TEST(PitchDetector, AnalysesTheSumOfTheFirstTwoChannelsOnly) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  const std::vector<float> left = Tone(150.0, 1, 4, pitch);
  const std::vector<float> right = Noise(left.size(), 1, 0.3);
  const std::vector<float> other = Tone(300.0, 1, 1, pitch);
  std::vector<float> sum(left.size());
  for (std::size_t i = 0; i < sum.size(); ++i)
    sum[i] = left[i] + right[i];
  const auto analyze = [&](const std::vector<const float*>& channels) {
    pitch.Reset();
    return AnalyzeChannels(pitch, channels, static_cast<unsigned>(left.size()),
                           static_cast<int>(left.size() / 2));
  };
  const Analysis four = analyze({left.data(), right.data(), other.data(), other.data()});
  const Analysis mono = analyze({sum.data()});
  EXPECT_EQ(four.lag, mono.lag);
  EXPECT_EQ(four.rms, mono.rms);
  for (std::size_t i = 0; i < four.candidates.size(); ++i) {
    EXPECT_EQ(four.candidates[i].strength, mono.candidates[i].strength);
  }
  EXPECT_NE(analyze({left.data()}).rms, mono.rms);
}

TEST(PitchDetector, ReportsTheLevelOfTheFrame) {
  Pitch pitch;
  SetUpDetector(pitch, TrackerSetting(44100.0f));
  struct Case {
    float value;
    bool alternate;
    float rms;
  };
  const Case cases[] = {
      {0.5f, false, 0.5f}, {2.0f, true, 2.0f}, {1e30f, false, 1e30f}, {-3e38f, true, 3e38f}};
  for (const Case& c : cases) {
    std::vector<float> x(2 * pitch.GetSpan(), c.value);
    if (c.alternate) {
      for (std::size_t i = 1; i < x.size(); i += 2)
        x[i] = -c.value;
    }
    // A sum of frameLength squares in single precision.
    const double tolerance = c.rms * pitch.GetFrameLength() * FLT_EPSILON;
    EXPECT_NEAR(AnalyzeMiddle(pitch, x).rms, c.rms, tolerance) << c.value;
  }
}

// Every rate the engine accepts, every lag range its two owners use, and any
// finite input: results stay finite and within their ranges.
TEST(PitchDetector, StaysFiniteAtEveryRateAndLevel) {
  for (const float rate : {8000.0f, 11025.0f, 44100.0f, 192000.0f, 384000.0f}) {
    for (const DetectorSetting& setting : {TrackerSetting(rate), SplicerSetting(rate, 10.0, true),
                                           SplicerSetting(rate, 100.0, false)}) {
      Pitch pitch;
      SetUpDetector(pitch, setting);
      const std::size_t n = 2 * pitch.GetSpan();
      std::vector<float> impulse(n, 0.0f);
      impulse[n / 2] = 1.0f;
      const std::vector<float> loudNoise = Noise(n, 5, 1e30);
      const std::vector<float> quietNoise = Noise(n, 6, 1e-30);
      std::vector<float> extreme(n, FLT_MAX);
      for (std::size_t i = 0; i < n; i += 3)
        extreme[i] = -FLT_MAX;
      const std::vector<float> tone = Harmonics(rate / setting.maxLag * 1.5, 1, 3, rate, n);
      const std::vector<float>* signals[] = {&impulse, &loudNoise, &quietNoise, &extreme, &tone};
      for (const std::vector<float>* signal : signals) {
        for (int repeat = 0; repeat < 2; ++repeat) {
          SCOPED_TRACE(std::to_string(rate) + " Hz, lags " + std::to_string(setting.minLag) +
                       " to " + std::to_string(setting.maxLag));
          // Two channels, so that the extreme signal overflows when summed.
          const Analysis a = AnalyzeChannels(pitch, {signal->data(), signal->data()},
                                             static_cast<unsigned>(n), static_cast<int>(n / 2));
          EXPECT_TRUE(std::isfinite(a.lag));
          EXPECT_GE(a.lag, 1.0f);
          EXPECT_GE(a.period, 1u);
          EXPECT_LT(a.shape, 4u);
          EXPECT_TRUE(std::isfinite(a.rms));
          for (const PitchCandidate& c : a.candidates) {
            EXPECT_TRUE(std::isfinite(c.frequencyHz) && std::isfinite(c.mel));
            EXPECT_GT(c.frequencyHz, 0.0f);
            EXPECT_GE(c.strength, 0.0f);
            EXPECT_LE(c.strength, 1.0f);
          }
        }
      }
    }
  }
}

// The plain autocorrelation, at every lag it returns, against the direct sum
// over the zero-padded frame.
TEST(FrameAutocorrelationTest, PlainIsTheDirectSum) {
  for (const unsigned frameLength : {100u, 900u, 2450u}) {
    SCOPED_TRACE(std::to_string(frameLength) + " samples");
    FrameAutocorrelation autocorrelation;
    autocorrelation.Setup(44100.0f, frameLength);
    const std::vector<float> x = Noise(frameLength, frameLength);
    std::copy(x.begin(), x.end(), autocorrelation.Frame().begin());
    const std::span<const float> lags = autocorrelation.Plain();
    ASSERT_EQ(lags.size(), autocorrelation.BinCount());
    double energy = 0.0;
    for (const float sample : x)
      energy += static_cast<double>(sample) * sample;
    for (unsigned lag = 0; lag < lags.size(); ++lag) {
      double direct = 0.0;
      for (unsigned i = 0; i + lag < frameLength; ++i)
        direct += static_cast<double>(x[i]) * x[i + lag];
      ASSERT_NEAR(lags[lag], direct, 2e-6 * energy) << "lag " << lag;
    }
  }
}

TEST(PitchDetector, SmoothedEstimatorFindsThePeriodToHalfASample) {
  Pitch pitch;
  SetUpDetector(pitch, SplicerSetting(44100.0f, 37.0, false));
  const std::vector<float> x = Tone(80.0, 1, 8, pitch);
  const float* channel = x.data();
  float lag = 0.0f;
  unsigned period = 0;
  unsigned shape = 0;
  for (int call = 0; call < 10; ++call) {
    lag = pitch.AnalyzeSmoothed(&channel, 1, static_cast<unsigned>(x.size()), &period, &shape, 4,
                                nullptr, static_cast<int>(x.size() / 2), 400, false, {}, {});
  }
  EXPECT_NEAR(lag, 44100.0 / 80.0, 0.5);
  EXPECT_NEAR(period, 44100.0 / 80.0, 1.0);
  EXPECT_GE(shape, 2u);
}

}  // namespace
}  // namespace vmOskel_v1_2::test
