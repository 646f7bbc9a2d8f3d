// Phase-vocoder streams through the public interface: lengths, channels,
// reproducibility, output room, schedules and the range of formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/vocoder/vocoder_signals.h"

namespace oskel_test {
namespace {

// A tone with noise bursts: something for the pitch and the onset analysis.
std::vector<float> Music(size_t frames, unsigned seed = 7) {
  std::vector<float> samples = Tone(frames, 220.0, kRate, 0.3f);
  const std::vector<float> noise = Noise(frames, seed, 0.5f);
  for (size_t start = 4410; start + 441 < frames; start += 13230) {
    for (size_t i = 0; i < 441; ++i)
      samples[start + i] += noise[start + i];
  }
  return samples;
}

TEST(VocoderStream, OutputLengthFollowsTheRatio) {
  const Audio input{Music(30000)};
  for (const unsigned quality : {0u, 2u, 10u, 12u}) {
    for (const double ratio : {0.125, 0.25, 0.5, 0.8, 1.0, 1.5, 3.0, 8.0}) {
      for (const double semitones : {0.0, -12.0, 7.0}) {
        // A stream passes its first transient region, up to four hops, at one
        // to one. Where a hop of quality 12 nearly fills a frame, that is more
        // output than an input this short maps to.
        const double vocoderRatio = ratio * std::exp2(semitones / 12.0);
        if (quality == 12 && vocoderRatio < 0.25 && vocoderRatio > 0.1) continue;
        VocoderSettings settings;
        settings.quality = quality;
        settings.ratio = ratio;
        settings.semitones = semitones;
        EXPECT_EQ(RunVocoder(input, settings)[0].size(),
                  static_cast<size_t>(std::lround(30000 * ratio)))
            << "quality " << quality << ", ratio " << ratio << ", " << semitones << " semitones";
      }
    }
  }
  // The vocoder stretches by time ratio x pitch ratio. At the largest, one
  // block's transient can call for more output than the ring holds at once;
  // at the smallest, a hop of the single-band qualities is longer than a frame.
  struct Extreme {
    unsigned quality;
    double ratio;
    double semitones;
  };
  for (const Extreme c : {Extreme{0, 8.0, 36.0}, Extreme{10, 8.0, 36.0}, Extreme{10, 0.125, -36.0},
                          Extreme{12, 0.25, -24.0}, Extreme{2, 0.125, -36.0}}) {
    VocoderSettings settings;
    settings.quality = c.quality;
    settings.ratio = c.ratio;
    settings.semitones = c.semitones;
    EXPECT_EQ(RunVocoder(input, settings)[0].size(),
              static_cast<size_t>(std::lround(30000 * c.ratio)))
        << "quality " << c.quality << ", ratio " << c.ratio << ", " << c.semitones << " semitones";
  }
}

TEST(VocoderStream, ScheduledRatioChangeBendsTheLength) {
  const Audio input{Music(60000)};
  for (const unsigned quality : {1u, 11u}) {
    VocoderSettings settings;
    settings.quality = quality;
    const Audio output = RunVocoder(input, settings, [](OskelEngine& engine, ProcessingInfo* s) {
      engine.ScheduleTimeRatio(s, 20000, 2.5);
      engine.SchedulePitchShift(s, 30000, 5.0);
    });
    EXPECT_EQ(output[0].size(), 20000u + 100000u) << "quality " << quality;
  }
}

// Ratio changes scheduled after the end leave the length where the map put
// the end, also when the stream reaches them while it runs out.
TEST(VocoderStream, ChangesScheduledAfterTheEndKeepTheLength) {
  const size_t frames = 40000;
  const Audio input{Music(frames)};
  for (const double ratio : {3.0, 0.25}) {
    const Audio output =
        RunVocoder(input, VocoderSettings{}, [&](OskelEngine& engine, ProcessingInfo* stream) {
          engine.ScheduleTimeRatio(stream, 20000, 1.5);
          engine.ScheduleTimeRatio(stream, static_cast<std::int64_t>(frames) + 1000, ratio);
        });
    EXPECT_EQ(output[0].size(), 20000u + 30000u) << ratio;
  }
}

TEST(VocoderStream, CentredSourceStaysCentredAndSilenceStaysSilent) {
  const std::vector<float> music = Music(50000);
  for (const unsigned quality : {0u, 2u, 10u}) {
    VocoderSettings settings;
    settings.quality = quality;
    settings.ratio = 1.3;
    settings.semitones = 3.0;
    const Audio centred = RunVocoder(Audio{music, music}, settings);
    std::vector<float> mid(centred[0].size());
    std::vector<float> side(centred[0].size());
    for (size_t i = 0; i < mid.size(); ++i) {
      mid[i] = 0.5f * (centred[0][i] + centred[1][i]);
      side[i] = 0.5f * (centred[0][i] - centred[1][i]);
    }
    EXPECT_LT(RmsDb(side, 0, side.size()) - RmsDb(mid, 0, mid.size()), -40.0) << quality;

    const Audio oneSided =
        RunVocoder(Audio{music, std::vector<float>(music.size(), 0.0f)}, settings);
    float loudest = 0.0f;
    for (const float sample : oneSided[1])
      loudest = std::max(loudest, std::fabs(sample));
    EXPECT_LT(loudest, 1e-5f) << quality;
  }
}

TEST(VocoderStream, RunsAreBitIdentical) {
  const Audio input{Music(40000, 3), Music(40000, 4)};
  VocoderSettings settings;
  settings.quality = 1;
  settings.ratio = 1.37;
  settings.semitones = 2.0;
  settings.formantCorrection = true;
  const Audio first = RunVocoder(input, settings);
  EXPECT_EQ(RunVocoder(input, settings), first);
}

TEST(VocoderStream, FixedOutputGivesTheSameAudio) {
  const Audio input{Music(40000)};
  VocoderSettings settings;
  settings.ratio = 0.8;
  settings.semitones = -3.0;
  const Audio reference = RunVocoder(input, settings);

  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  engine->SetTimeRatio(stream.get(), 0.8);
  engine->SetPitchShift(stream.get(), -3.0);
  const std::vector<float> result = RunFixedOutput(*engine, stream.get(), input, 1024, 700);
  EXPECT_EQ(result, reference[0]);
}

// At ratio 1 the change is heard where the time map puts it. (A stream
// stretched from its start passes its first frames unstretched, so its output
// runs a little ahead of the map until the first transient is placed.)
TEST(VocoderStream, ScheduledPitchChangeIsHeardOnTime) {
  const size_t frames = 4 * 44100;
  const Audio input{Tone(frames, 440.0, kRate, 0.5f)};
  for (const unsigned quality : {1u, 10u}) {
    VocoderSettings settings;
    settings.quality = quality;
    const std::vector<float> out =
        RunVocoder(input, settings, [](OskelEngine& engine, ProcessingInfo* stream) {
          engine.SchedulePitchShift(stream, 2 * 44100, 12.0);
        })[0];
    // Slide a 4 ms window in 1 ms steps; the change is heard where the octave
    // first outweighs the old tone.
    const size_t window = 176;
    const double mapped = 2 * kRate;
    size_t heard = 0;
    for (size_t from = static_cast<size_t>(mapped - 0.2 * kRate); from + window < out.size();
         from += 44) {
      if (EnergyAt(out, from, window, 880.0) > EnergyAt(out, from, window, 440.0)) {
        heard = from;
        break;
      }
    }
    ASSERT_GT(heard, 0u) << quality;
    EXPECT_GE(static_cast<double>(heard + window), mapped - 0.005 * kRate) << quality;
    EXPECT_LE(static_cast<double>(heard), mapped + 0.030 * kRate) << quality;
  }
}

TEST(VocoderStream, QualitiesAboveTheHighestActAsIt) {
  const Audio input{Music(20000)};
  VocoderSettings settings;
  settings.quality = 12;
  settings.ratio = 1.2;
  const Audio highest = RunVocoder(input, settings);
  for (const unsigned quality : {13u, 0x80000000u, 0xFFFFFFFFu}) {
    settings.quality = quality;
    EXPECT_EQ(RunVocoder(input, settings), highest) << quality;
  }
}

// Runs with the given output room per call; counts the calls that failed.
std::vector<float> RunWithRoom(const std::vector<float>& samples, unsigned quality, double ratio,
                               double semitones, unsigned room, int* failures) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, quality, false, 37.0f});
  engine->SetTimeRatio(stream.get(), ratio);
  engine->SetPitchShift(stream.get(), semitones);
  if (room == 0) room = engine->GetMaxOutputFrames(stream.get(), 1024, static_cast<float>(ratio));
  Audio input{samples};
  Audio silence(1, std::vector<float>(1024, 0.0f));
  std::vector<float> out(room);
  float* outPointers[] = {out.data()};
  std::vector<float> result;
  size_t position = 0;
  for (int calls = 0; calls < 50000 && !engine->IsFinished(stream.get()); ++calls) {
    const bool real = position < samples.size();
    const unsigned count =
        real ? static_cast<unsigned>(std::min<size_t>(1024, samples.size() - position)) : 1024u;
    std::vector<float*> in = real ? Pointers(input, position) : Pointers(silence);
    const std::int32_t end =
        real && position + count == samples.size() ? static_cast<std::int32_t>(count) : -1;
    unsigned produced = 0;
    if (!engine->Process(stream.get(), in.data(), count, 0, outPointers, room, 0, end, &produced, 0,
                         nullptr)) {
      ++*failures;
    }
    EXPECT_LE(produced, room);
    result.insert(result.end(), out.begin(), out.begin() + produced);
    if (real) position += count;
  }
  return result;
}

// With the promised room no call fails. With less room than a call needs at
// times but enough on average, what does not fit waits for the next calls.
TEST(VocoderStream, PromisedRoomIsEnoughAndLessLosesNothing) {
  const std::vector<float> drums = Music(40000);
  struct Case {
    unsigned quality;
    double ratio;
    double semitones;
    unsigned room;
  };
  for (const Case c : {Case{10, 1.0, -24.0, 900}, Case{2, 8.0, 0.0, 9000}, Case{0, 0.5, 12.0, 358},
                       Case{12, 0.25, 0.0, 300}}) {
    int failures = 0;
    const std::vector<float> promised =
        RunWithRoom(drums, c.quality, c.ratio, c.semitones, 0, &failures);
    EXPECT_EQ(failures, 0) << c.quality;
    EXPECT_EQ(promised.size(), static_cast<size_t>(std::lround(40000 * c.ratio))) << c.quality;
    int tightFailures = 0;
    EXPECT_EQ(RunWithRoom(drums, c.quality, c.ratio, c.semitones, c.room, &tightFailures), promised)
        << c.quality;
    EXPECT_GT(tightFailures, 0) << c.quality;
  }
}

// A host that never gives enough room: the input waits in the vocoder's
// rings, and nothing is lost while they hold it. Once they are full, the
// oldest output is lost, and the stream still ends.
TEST(VocoderStream, TooLittleRoomForEverLosesTheOldestOutputOnceTheInputRingsAreFull) {
  int failures = 0;
  const std::vector<float> shortInput = Music(40000);
  const std::vector<float> promised = RunWithRoom(shortInput, 2, 8.0, 0.0, 0, &failures);
  EXPECT_EQ(RunWithRoom(shortInput, 2, 8.0, 0.0, 5000, &failures), promised);
  EXPECT_GT(failures, 0);

  failures = 0;
  const std::vector<float> out = RunWithRoom(Music(80000), 2, 8.0, 0.0, 1500, &failures);
  EXPECT_GT(failures, 0);
  EXPECT_LT(out.size(), 640000u);
  EXPECT_GT(out.size(), 640000u / 4);
  for (const float sample : out)
    ASSERT_TRUE(std::isfinite(sample));
}

TEST(VocoderStream, ChangesScheduledInThePastTakeEffectShortlyBehind) {
  const size_t frames = 5 * 44100;
  const Audio input{Music(frames)};
  // Scheduled at -1000 before any input: from the start.
  VocoderSettings settings;
  const Audio early = RunVocoder(input, settings, [](OskelEngine& engine, ProcessingInfo* s) {
    engine.ScheduleTimeRatio(s, -1000, 2.0);
  });
  EXPECT_EQ(early[0].size(), 2 * frames);

  // Scheduled at 0 after four seconds: at most a quarter second behind what
  // was processed, so the map bends late in the stream rather than at 0.
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  const Audio output = RunProcess(*engine, stream.get(), input, 1024, [&](std::int64_t position) {
    if (position == 4 * 44032) engine->ScheduleTimeRatio(stream.get(), 0, 2.0);
  });
  const double bend = 2.0 * frames - static_cast<double>(output[0].size());
  EXPECT_GT(bend, 2.5 * kRate);
  EXPECT_LT(bend, 4.0 * kRate);
}

TEST(VocoderStream, WorksFrom8kHzTo384kHz) {
  for (const unsigned rate : {8000u, 22050u, 96000u, 384000u}) {
    const size_t frames = rate / 2;
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i)
      tone[i] = 0.3f * static_cast<float>(std::sin(i * 0.05));
    EnginePtr engine = MakeEngine();
    for (const unsigned quality : {1u, 10u}) {
      Stream stream(*engine, 2, StreamOptions{rate, true, quality, false, 37.0f});
      ASSERT_NE(stream.get(), nullptr) << rate;
      engine->SetTimeRatio(stream.get(), 1.5);
      engine->SetPitchShift(stream.get(), -5.0);
      const Audio output = RunProcess(*engine, stream.get(), Audio{tone, tone}, 1024);
      ASSERT_EQ(output[0].size(), static_cast<size_t>(std::lround(frames * 1.5))) << rate;
      for (const float sample : output[1])
        ASSERT_TRUE(std::isfinite(sample)) << rate;
    }
  }
  EnginePtr engine = MakeEngine();
  for (const unsigned rate : {0u, 7999u, 384001u}) {
    Stream stream(*engine, 1, StreamOptions{rate, true, 1, false, 37.0f});
    EXPECT_EQ(stream.get(), nullptr) << rate;
  }
  Stream none(*engine, 0, StreamOptions{44100, true, 1, false, 37.0f});
  EXPECT_EQ(none.get(), nullptr);
}

// The highest rates have the longest frames: the output keeps the level and
// the phase of the tone at every rate.
TEST(VocoderStream, TheLongestFramesKeepLevelAndPhase) {
  const auto run = [](unsigned rate, double* levelDb) {
    const size_t frames = rate / 2;
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i)
      tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    EnginePtr engine = MakeEngine();
    Stream stream(*engine, 2, StreamOptions{rate, true, 0, false, 37.0f});
    const Audio output = RunProcess(*engine, stream.get(), Audio{tone, tone}, 1024);
    EXPECT_EQ(output[1].size(), frames) << rate;
    double power = 0.0, inputPower = 0.0, product = 0.0;
    for (size_t i = frames / 4; i < 3 * frames / 4 && i < output[1].size(); ++i) {
      power += static_cast<double>(output[1][i]) * output[1][i];
      inputPower += static_cast<double>(tone[i]) * tone[i];
      product += static_cast<double>(output[1][i]) * tone[i];
    }
    *levelDb = 10.0 * std::log10(power / inputPower);
    return product / std::sqrt(power * inputPower);
  };
  double reference = 0.0;
  EXPECT_GT(run(44100, &reference), 0.99);
  for (const unsigned rate : {192000u, 352800u, 384000u}) {
    double level = 0.0;
    EXPECT_GT(run(rate, &level), 0.99) << rate;
    EXPECT_NEAR(level, reference, 0.5) << rate;
  }
}

// The size estimates count every frame, also where single precision holds
// only whole numbers.
TEST(VocoderStream, EstimatesGrowFrameByFrame) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  const unsigned from = (1u << 23) - 100000;
  const unsigned maxOutput = engine->GetMaxOutputFrames(stream.get(), from, 1.0f);
  const unsigned required = engine->GetRequiredInputFrames(stream.get(), from, 1.0f);
  ASSERT_LT(maxOutput, 1u << 23);
  ASSERT_LT(required, 1u << 23);
  for (unsigned n = 1; n < 200000; ++n) {
    ASSERT_EQ(engine->GetMaxOutputFrames(stream.get(), from + n, 1.0f), maxOutput + n) << n;
    ASSERT_EQ(engine->GetRequiredInputFrames(stream.get(), from + n, 1.0f), required + n) << n;
  }
}

TEST(VocoderStream, SettingsAreKeptAndClamped) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  ProcessingInfo* s = stream.get();
  EXPECT_FLOAT_EQ(engine->GetHarmonicAlignment(s), 1.0f);
  EXPECT_FLOAT_EQ(engine->GetNoiseRandomization(s), 0.2f);
  EXPECT_FLOAT_EQ(engine->GetChannelCoherence(s), 1.0f);
  engine->SetHarmonicAlignment(s, 9.0f);
  engine->SetNoiseRandomization(s, -1.0f);
  engine->SetChannelCoherence(s, 2.5f);
  engine->SetHarmonicAlignment(s, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(engine->GetHarmonicAlignment(s), 4.0f);
  EXPECT_FLOAT_EQ(engine->GetNoiseRandomization(s), 0.0f);
  EXPECT_FLOAT_EQ(engine->GetChannelCoherence(s), 2.5f);
  engine->SetFormantShift(s, 3.0f);
  EXPECT_FLOAT_EQ(engine->GetFormantShift(s), 3.0f);
  EXPECT_FLOAT_EQ(engine->GetFormantSmoothing(s), 1.0f);
}

TEST(VocoderStream, AnalysisWithoutOutputFinishes) {
  const size_t frames = 4 * 44100;
  Audio input{Music(frames)};
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  Audio silence(1, std::vector<float>(1024, 0.0f));
  size_t position = 0;
  int calls = 0;
  for (; calls < 1000 && !engine->IsFinished(stream.get()); ++calls) {
    const bool real = position < frames;
    const unsigned count =
        real ? static_cast<unsigned>(std::min<size_t>(1024, frames - position)) : 1024u;
    std::vector<float*> in = real ? Pointers(input, position) : Pointers(silence);
    const std::int32_t end =
        real && position + count == frames ? static_cast<std::int32_t>(count) : -1;
    unsigned produced = 1;
    engine->Process(stream.get(), in.data(), count, 0, nullptr, 0, 0, end, &produced, 0, nullptr);
    EXPECT_EQ(produced, 0u);
    if (real) position += count;
  }
  EXPECT_TRUE(engine->IsFinished(stream.get()));
  EXPECT_LT(calls, 250);
}

}  // namespace
}  // namespace oskel_test
