// The time-domain mode through the public interface: length, pitch, level,
// timing and reproducibility of what a host gets back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "../api/stream_runner.h"

namespace oskel_test {
namespace {

Audio Mono(std::vector<float> samples) {
  return Audio{std::move(samples)};
}

// A tone with noise bursts: something for both the pitch and the onset
// analysis to find.
std::vector<float> Music(size_t frames) {
  std::vector<float> samples = Tone(frames, 220.0, kRate, 0.3f);
  const std::vector<float> noise = Noise(frames, 7, 0.5f);
  for (size_t start = 4410; start + 441 < frames; start += 13230) {
    for (size_t i = 0; i < 441; ++i)
      samples[start + i] += noise[start + i];
  }
  return samples;
}

Audio Stretch(const Audio& input, double ratio, double semitones, bool fine,
              unsigned block = 1024) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, static_cast<unsigned>(input.size()),
                StreamOptions{44100, false, 0, fine, 37.0f});
  engine->SetTimeRatio(stream.get(), ratio);
  engine->SetPitchShift(stream.get(), semitones);
  return RunProcess(*engine, stream.get(), input, block);
}

TEST(TimeDomain, OutputLengthFollowsTheRatio) {
  const Audio input = Mono(Music(40000));
  for (const bool fine : {false, true}) {
    for (const double ratio : {0.125, 0.5, 1.0, 1.5, 2.0, 4.0, 8.0}) {
      const Audio output = Stretch(input, ratio, 0.0, fine);
      EXPECT_EQ(output[0].size(), static_cast<size_t>(std::lround(40000 * ratio)))
          << "ratio " << ratio << (fine ? " with fine splicing" : "");
    }
  }
}

TEST(TimeDomain, ScheduledRatioChangeBendsTheLength) {
  const Audio input = Mono(Music(60000));
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  engine->ScheduleTimeRatio(stream.get(), 20000, 2.5);
  const Audio output = RunProcess(*engine, stream.get(), input, 1024);
  EXPECT_EQ(output[0].size(), 20000u + 100000u);
}

TEST(TimeDomain, UnitRatioGivesTheInputBack) {
  const std::vector<float> noise = Noise(30000, 3);
  for (const bool fine : {false, true}) {
    const Audio output = Stretch(Mono(noise), 1.0, 0.0, fine);
    ASSERT_EQ(output[0].size(), noise.size());
    EXPECT_LT(ResidueDb(output[0], noise, 0, noise.size()), -55.0);
  }
}

TEST(TimeDomain, ToneKeepsItsPitchAndLevel) {
  const size_t frames = 66150;
  const std::vector<float> tone = Tone(frames, 440.0, kRate, 0.5f);
  const double inputDb = RmsDb(tone, 0, frames);
  struct Case {
    double ratio;
    double semitones;
  };
  for (const bool fine : {false, true}) {
    for (const Case c : {Case{0.5, 0}, Case{1, 0}, Case{2, 0}, Case{4, 0}, Case{1, -12}, Case{1, 7},
                         Case{2, 7}, Case{4, -12}}) {
      const Audio output = Stretch(Mono(tone), c.ratio, c.semitones, fine);
      const std::vector<float>& out = output[0];
      // The steady middle of the output, away from its start and end.
      const size_t from = out.size() / 4;
      const size_t to = out.size() * 3 / 4;
      const double target = 440.0 * std::exp2(c.semitones / 12);
      const double cents = 1200.0 * std::log2(MeasureFrequency(out, from, to) / target);
      const double levelDb = RmsDb(out, from, to) - inputDb;
      EXPECT_LT(std::fabs(cents), 5.0) << c.ratio << " " << c.semitones << " " << fine;
      EXPECT_GT(levelDb, -0.2) << c.ratio << " " << c.semitones << " " << fine;
      EXPECT_LT(levelDb, 1.6) << c.ratio << " " << c.semitones << " " << fine;
    }
  }
}

TEST(TimeDomain, NoiseBurstsLandWhereTheMapPutsThem) {
  const size_t frames = 88200;
  std::vector<float> input(frames, 0.0f);
  const std::vector<float> noise = Noise(frames, 11, 0.5f);
  std::vector<size_t> starts;
  for (size_t start = 6000; start + 220 < frames - 6000; start += 12000) {
    starts.push_back(start);
    for (size_t i = 0; i < 220; ++i)
      input[start + i] = noise[start + i];
  }
  for (const double ratio : {0.5, 1.0, 1.5, 2.0, 4.0}) {
    const Audio output = Stretch(Mono(input), ratio, 0.0, false);
    for (const size_t start : starts) {
      const double expected = start * ratio;
      // The first sample at half the burst's level, from 50 ms before the
      // mapped place on. (Crossfades may leave a faint trace of a burst
      // before it; the burst itself is what must be on time.)
      const size_t from = static_cast<size_t>(std::max(0.0, expected - 0.05 * kRate));
      size_t found = from;
      while (found < output[0].size() && std::fabs(output[0][found]) < 0.25f)
        ++found;
      EXPECT_LT(std::fabs(found - expected) / kRate, 0.015) << "ratio " << ratio << " at " << start;
    }
  }
}

// Where a tone first outweighs another, in 4 ms windows slid by 1 ms from
// `from`; 0 when it never does before `to`.
size_t FirstHeard(const std::vector<float>& out, size_t from, size_t to, double hz,
                  double otherHz) {
  const size_t window = 176;
  for (size_t start = from; start + window < to; start += 44) {
    if (EnergyAt(out, start, window, hz) > EnergyAt(out, start, window, otherHz)) return start;
  }
  return 0;
}

TEST(TimeDomain, ScheduledPitchChangesAreHeardOnTime) {
  const size_t frames = 4 * 44100;
  const Audio input = Mono(Tone(frames, 440.0, kRate, 0.5f));
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  // Both are scheduled before either is due.
  engine->SchedulePitchShift(stream.get(), 2 * 44100, 12.0);
  engine->SchedulePitchShift(stream.get(), 3 * 44100, 0.0);
  const Audio output = RunProcess(*engine, stream.get(), input, 1024);
  const size_t window = 176;
  struct Change {
    double at;
    double hz;
    double before;
  };
  for (const Change change : {Change{2.0, 880.0, 440.0}, Change{3.0, 440.0, 880.0}}) {
    const size_t centre = static_cast<size_t>(change.at * kRate);
    const size_t heard =
        FirstHeard(output[0], centre - 10000, centre + 10000, change.hz, change.before);
    ASSERT_GT(heard, 0u) << change.at;
    EXPECT_GE(static_cast<double>(heard + window), centre - 0.005 * kRate) << change.at;
    EXPECT_LE(static_cast<double>(heard), centre + 0.030 * kRate) << change.at;
  }
}

TEST(TimeDomain, RunsAreReproducibleAndBlockSizeDoesNotMatter) {
  const Audio input = Mono(Music(50000));
  for (const bool fine : {false, true}) {
    const Audio reference = Stretch(input, 1.37, 2.0, fine);
    EXPECT_EQ(Stretch(input, 1.37, 2.0, fine), reference);
    for (const unsigned block : {100u, 1u, 777u}) {
      const Audio other = Stretch(input, 1.37, 2.0, fine, block);
      ASSERT_EQ(other[0].size(), reference[0].size()) << block;
      EXPECT_LT(ResidueDb(other[0], reference[0], 0, reference[0].size()), -100.0) << block;
    }
  }
}

TEST(TimeDomain, FixedOutputGivesTheSameAudio) {
  const Audio input = Mono(Music(50000));
  const Audio reference = Stretch(input, 0.8, -3.0, false);
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  engine->SetTimeRatio(stream.get(), 0.8);
  engine->SetPitchShift(stream.get(), -3.0);
  const std::vector<float> result = RunFixedOutput(*engine, stream.get(), input, 500, 700);
  ASSERT_EQ(result.size(), reference[0].size());
  EXPECT_LT(ResidueDb(result, reference[0], 0, result.size()), -100.0);
}

// A vowel-like sound: harmonics of 150 Hz with random phases under one broad
// resonance, a Gaussian in log frequency centred on 800 Hz.
double VowelEnvelopeDb(double hz) {
  const double octaves = std::log2(hz / 800.0);
  return -20.0 * octaves * octaves / (2 * 0.3 * 0.3) / std::log(10.0);
}

std::vector<float> Vowel(size_t frames) {
  std::vector<float> samples(frames, 0.0f);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
  for (int k = 1; 150.0 * k < 8000.0; ++k) {
    const double amplitude = 0.2 * std::pow(10.0, VowelEnvelopeDb(150.0 * k) / 20);
    const double start = phase(random);
    for (size_t i = 0; i < frames; ++i) {
      samples[i] += static_cast<float>(
          amplitude * std::sin(start + 2 * std::numbers::pi * 150.0 * k * i / kRate));
    }
  }
  return samples;
}

// How far the vowel's envelope has moved, in semitones: the shift of the
// original envelope that best fits the output's harmonic levels, up to a
// common gain.
double EnvelopeShift(const std::vector<float>& samples, size_t from, size_t length, double f0) {
  std::vector<double> hz;
  std::vector<double> db;
  // The harmonics within about an octave of the resonance, where its shape
  // stands well above the leakage of the others.
  for (double h = f0; h < 1800.0; h += f0) {
    if (h < 400.0) continue;
    hz.push_back(h);
    db.push_back(10.0 * std::log10(EnergyAt(samples, from, length, h)));
  }
  double bestShift = 0.0;
  double bestError = std::numeric_limits<double>::infinity();
  for (double shift = -8.0; shift <= 8.0; shift += 0.02) {
    const double ratio = std::exp2(shift / 12);
    double mean = 0.0;
    for (size_t k = 0; k < hz.size(); ++k)
      mean += db[k] - VowelEnvelopeDb(hz[k] / ratio);
    mean /= static_cast<double>(hz.size());
    double error = 0.0;
    for (size_t k = 0; k < hz.size(); ++k) {
      const double difference = db[k] - VowelEnvelopeDb(hz[k] / ratio) - mean;
      error += difference * difference;
    }
    if (error < bestError) {
      bestError = error;
      bestShift = shift;
    }
  }
  return bestShift;
}

TEST(TimeDomain, FormantCorrectionKeepsTheEnvelopeUnderPitchShifts) {
  const Audio input = Mono(Vowel(3 * 44100));
  struct Case {
    double pitch;
    float formantShift;
  };
  for (const Case c : {Case{4, 0}, Case{-4, 0}}) {
    EnginePtr engine = MakeEngine();
    Stream stream(*engine, 1, StreamOptions{});
    engine->SetPitchShift(stream.get(), c.pitch);
    engine->SetFormantCorrection(stream.get(), true);
    engine->SetFormantShift(stream.get(), c.formantShift);
    const Audio output = RunProcess(*engine, stream.get(), input, 1024);
    const double f0 = 150.0 * std::exp2(c.pitch / 12);
    const double shift = EnvelopeShift(output[0], 44100, 65536, f0);
    EXPECT_LT(std::fabs(shift - c.formantShift), 1.0)
        << "pitch " << c.pitch << " formant shift " << c.formantShift << ": moved " << shift;
  }
}

// Samples that no audio can hold count as silence: the stream goes on as if
// they were zeros, and the host's buffer is left as it was.
TEST(TimeDomain, UnusableSamplesCountAsSilence) {
  std::vector<float> clean = Music(30000);
  std::vector<float> dirty = clean;
  for (size_t i = 5000; i < 5300; ++i) {
    clean[i] = 0.0f;
    dirty[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                          : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 1e20f);
  }
  const Audio dirtyInput = Mono(dirty);
  const Audio fromClean = Stretch(Mono(clean), 1.3, 2.0, false);
  const Audio fromDirty = Stretch(dirtyInput, 1.3, 2.0, false);
  EXPECT_EQ(fromDirty, fromClean);
}

// Changes far in the past, before the stream or between the extremes in quick
// succession bend the map only a little: the stream keeps a sane length.
TEST(TimeDomain, HostileSchedulesKeepTheStreamGoing) {
  const Audio input = Mono(Music(44100));
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  const Audio output = RunProcess(*engine, stream.get(), input, 1024, [&](std::int64_t position) {
    if (position >= 44100) return;  // The input has ended; the stream drains.
    engine->ScheduleTimeRatio(stream.get(), -1000000, 8.0);
    engine->ScheduleTimeRatio(stream.get(), position / 2, 0.125);
    engine->SchedulePitchShift(stream.get(), position, position % 2048 == 0 ? 36.0 : -36.0);
    engine->SetTimeRatio(stream.get(), position % 3072 == 0 ? 8.0 : 0.125);
  });
  ASSERT_FALSE(output[0].empty());
  EXPECT_TRUE(engine->IsFinished(stream.get()));
  EXPECT_LT(output[0].size(), 44100u * 8 * 2);
  for (const float sample : output[0])
    ASSERT_TRUE(std::isfinite(sample));
}

// Formant correction switched on and off while the stream runs leaves no gap
// in a steady tone and does not change the length.
TEST(TimeDomain, FormantCorrectionSwitchesWithoutAGap) {
  const Audio input = Mono(Tone(3 * 44100, 300.0, kRate, 0.5f));
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  engine->SetPitchShift(stream.get(), 3.0);
  const Audio output = RunProcess(*engine, stream.get(), input, 1024, [&](std::int64_t position) {
    engine->SetFormantCorrection(stream.get(), (position / 20000) % 2 == 1);
  });
  ASSERT_EQ(output[0].size(), input[0].size());
  // The longest run of near silence after the start.
  size_t longest = 0;
  size_t run = 0;
  for (size_t i = 2000; i + 2000 < output[0].size(); ++i) {
    run = std::fabs(output[0][i]) < 1e-3f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 20u);
}

// Drum hits at the longest segments and the largest ratio: with the promised
// room no call fails, and with too little room nothing is lost.
TEST(TimeDomain, PromisedRoomIsEnoughAndLessLosesNothing) {
  const size_t frames = 60000;
  std::vector<float> drums(frames, 0.0f);
  const std::vector<float> noise = Noise(frames, 5, 0.8f);
  for (size_t start = 1000; start + 2000 < frames; start += 5000) {
    for (size_t i = 0; i < 2000; ++i)
      drums[start + i] = noise[start + i] * std::exp(-i / 300.0f);
  }
  const auto run = [&](unsigned room, int* failures) {
    EnginePtr engine = MakeEngine();
    Stream stream(*engine, 1, StreamOptions{44100, false, 0, false, 100.0f});
    engine->SetTimeRatio(stream.get(), 8.0);
    if (room == 0) room = engine->GetMaxOutputFrames(stream.get(), 1024, 8.0f);
    Audio input = Mono(drums);
    Audio silence(1, std::vector<float>(1024, 0.0f));
    std::vector<float> out(room);
    float* outPointers[] = {out.data()};
    std::vector<float> result;
    size_t position = 0;
    for (int calls = 0; calls < 20000 && !engine->IsFinished(stream.get()); ++calls) {
      const bool real = position < frames;
      const unsigned count =
          real ? static_cast<unsigned>(std::min<size_t>(1024, frames - position)) : 1024u;
      std::vector<float*> in = real ? Pointers(input, position) : Pointers(silence);
      const std::int32_t end = real && position + count == frames ? static_cast<int>(count) : -1;
      unsigned produced = 0;
      if (!engine->Process(stream.get(), in.data(), count, 0, outPointers, room, 0, end, &produced,
                           0, nullptr)) {
        ++*failures;
      }
      result.insert(result.end(), out.begin(), out.begin() + produced);
      if (real) position += count;
    }
    return result;
  };
  int failures = 0;
  const std::vector<float> promised = run(0, &failures);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(promised.size(), frames * 8);
  int tightFailures = 0;
  const std::vector<float> tight = run(6000, &tightFailures);
  EXPECT_GT(tightFailures, 0);
  EXPECT_EQ(tight, promised);
}

}  // namespace
}  // namespace oskel_test
