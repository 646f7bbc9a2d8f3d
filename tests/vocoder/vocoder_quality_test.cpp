// What each quality does to a tone and to noise bursts, through the public
// interface: level, purity and pitch of a 440 Hz tone, and where bursts land.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vocoder/vocoder_signals.h"

namespace oskel_test {
namespace {

struct QualityCase {
  unsigned quality;
  double levelDb;   // the tone's level after processing, relative to before
  double purityDb;  // at least
  double burstMs;   // bursts land at most this far from their mapped place
};

const QualityCase kQualities[] = {
    {0, -2.1, 45.0, 10.0}, {1, 0.3, 60.0, 5.0},  {2, 0.15, 60.0, 3.0}, {3, 0.4, 60.0, 2.0},
    {10, 1.9, 38.0, 7.0},  {11, 0.7, 45.0, 5.0}, {12, 1.9, 55.0, 4.0},
};

TEST(VocoderQuality, ToneKeepsLevelPurityAndPitch) {
  const size_t frames = 3 * 44100;
  const std::vector<float> tone = Tone(frames, 440.0, kRate, 0.5f);
  const double inputDb = RmsDb(tone, 0, frames);
  struct Setting {
    double ratio;
    double semitones;
  };
  for (const QualityCase& q : kQualities) {
    for (const Setting setting : {Setting{1.0, 0.0}, Setting{1.5, 0.0}, Setting{1.0, 7.0}}) {
      VocoderSettings settings;
      settings.quality = q.quality;
      settings.ratio = setting.ratio;
      settings.semitones = setting.semitones;
      const std::vector<float> out = RunVocoder(Audio{tone}, settings)[0];
      const auto label = ::testing::Message()
                         << "quality " << q.quality << ", ratio " << setting.ratio << ", "
                         << setting.semitones << " semitones";
      ASSERT_EQ(out.size(), static_cast<size_t>(std::lround(frames * setting.ratio))) << label;
      // The steady middle, away from the start and the end.
      const size_t from = out.size() / 4;
      const size_t to = out.size() * 3 / 4;
      const double target = 440.0 * std::exp2(setting.semitones / 12.0);
      EXPECT_NEAR(RmsDb(out, from, to) - inputDb, q.levelDb, 0.3) << label;
      EXPECT_GE(PurityDb(out, from, 44100, target, 15.0), q.purityDb) << label;
      const double cents = 1200.0 * std::log2(MeasureFrequency(out, from, to) / target);
      EXPECT_LT(std::fabs(cents), 0.5) << label;
    }
  }
}

// Channels that each carry a tone of their own keep them pure: the pull that
// keeps the channels' phase relations must not drag one channel's partial
// towards the others' phases.
TEST(VocoderQuality, ChannelsWithTonesOfTheirOwnStayPure) {
  const size_t frames = 3 * 44100;
  for (const unsigned channels : {3u, 5u}) {
    Audio input;
    for (unsigned c = 0; c < channels; ++c)
      input.push_back(Tone(frames, 220.0 * (1.0 + 0.37 * c), kRate, 0.3f));
    VocoderSettings settings;
    settings.quality = 2;
    settings.ratio = 1.5;
    const Audio out = RunVocoder(input, settings);
    for (unsigned c = 0; c < channels; ++c) {
      const size_t from = out[c].size() / 4;
      EXPECT_GE(PurityDb(out[c], from, 44100, 220.0 * (1.0 + 0.37 * c), 15.0), 55.0)
          << channels << " channels, channel " << c;
    }
  }
}

TEST(VocoderQuality, NoiseBurstsLandWhereTheMapPutsThem) {
  std::vector<size_t> starts;
  const std::vector<float> input = Bursts(4 * 44100, 6000, 13230, 441, &starts);
  for (const QualityCase& q : kQualities) {
    VocoderSettings settings;
    settings.quality = q.quality;
    settings.ratio = 1.5;
    const std::vector<float> out = RunVocoder(Audio{input}, settings)[0];
    for (const size_t start : starts) {
      const double expected = BurstOnset(input, start - 2000, 4000) * 1.5;
      const double found = BurstOnset(out, static_cast<size_t>(expected) - 4000, 8000);
      EXPECT_LE(std::fabs(found - expected) / kRate * 1000.0, q.burstMs)
          << "quality " << q.quality << ", burst at " << start;
    }
  }
}

// Compressed eight times, quality 9 moves its output by a quarter of a frame
// a hop: the tone keeps the level it has at ratio 1, +0.5 dB.
TEST(VocoderQuality, StrongCompressionKeepsTheLevel) {
  const size_t frames = 66150;
  const std::vector<float> tone = Tone(frames, 440.0, kRate, 0.5f);
  VocoderSettings settings;
  settings.quality = 9;
  settings.ratio = 0.125;
  const std::vector<float> out = RunVocoder(Audio{tone}, settings)[0];
  ASSERT_EQ(out.size(), static_cast<size_t>(std::lround(frames * settings.ratio)));
  EXPECT_NEAR(RmsDb(out, out.size() / 4, out.size() * 3 / 4) - RmsDb(tone, 0, frames), 0.5, 1.5);
}

}  // namespace
}  // namespace oskel_test
