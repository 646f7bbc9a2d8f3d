#include "engine/analysis/pitch/pitch_streaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/analysis/pitch/analysis_helpers.h"
#include "tests/engine/analysis/pitch/detector_settings.h"
#include "tests/engine/analysis/pitch/test_signals.h"

namespace vmOskel_v1_2::test {
namespace {

// A tracker as a phase-vocoder stream sets it up: the 45 Hz to 1000 Hz
// detector with refinement, a quarter second of look-ahead, and a lattice of
// that plus a block plus a second.
unsigned LookAhead(float sampleRate) {
  return static_cast<unsigned>(0.25f * sampleRate);
}
unsigned Capacity(float sampleRate) {
  return LookAhead(sampleRate) + 1024 + static_cast<unsigned>(sampleRate);
}

PitchStreaming MakeTracker(float sampleRate, unsigned channels = 1) {
  PitchStreaming tracker;
  const DetectorSetting setting = TrackerSetting(sampleRate);
  SetUpDetector(tracker.GetDetector(), setting);
  tracker.Setup(channels, LookAhead(sampleRate), Capacity(sampleRate), setting.hop);
  return tracker;
}

void Feed(PitchStreaming& tracker, const std::vector<float>& signal, std::size_t first,
          std::size_t count) {
  const float* channel = signal.data();
  tracker.Process(&channel, static_cast<unsigned>(count), static_cast<unsigned>(first));
}

// One past the last input position whose frame has been decided.
std::int64_t DecidedEnd(const PitchStreaming& tracker) {
  return (static_cast<std::int64_t>(tracker.GetHopCount()) - tracker.GetDecisionDelay()) *
         tracker.GetHop();
}

struct TrackPoint {
  float frequency;
  float strength;
};

TrackPoint At(const PitchStreaming& tracker, std::int64_t position) {
  TrackPoint point{};
  point.frequency = tracker.PitchAt(position, &point.strength);
  return point;
}

// Feeds the signal block by block and reads the track where a vocoder would:
// at every step-th position as soon as its frame has been decided.
std::vector<TrackPoint> TrackWhileFeeding(PitchStreaming& tracker, const std::vector<float>& signal,
                                          std::size_t block, std::int64_t step) {
  std::vector<TrackPoint> track;
  for (std::size_t first = 0; first < signal.size(); first += block) {
    Feed(tracker, signal, first, std::min(block, signal.size() - first));
    while (static_cast<std::int64_t>(track.size()) * step < DecidedEnd(tracker)) {
      track.push_back(At(tracker, static_cast<std::int64_t>(track.size()) * step));
    }
  }
  return track;
}

TEST(PitchTracker, AnalysesOnceHalfASpanHasArrived) {
  PitchStreaming tracker = MakeTracker(44100.0f);
  const unsigned half = tracker.GetDetector().GetSpan() / 2;  // 2048
  const std::vector<float> x = Harmonics(220.0, 1, 4, 44100.0, half + tracker.GetHop());
  Feed(tracker, x, 0, half - 1);
  EXPECT_EQ(tracker.GetHopCount(), 0u);
  const TrackPoint nothing = At(tracker, 0);
  EXPECT_EQ(nothing.frequency, 0.0f);
  EXPECT_EQ(nothing.strength, 0.0f);
  Feed(tracker, x, half - 1, 1);
  EXPECT_EQ(tracker.GetHopCount(), 1u);
  Feed(tracker, x, half, tracker.GetHop() - 1);
  EXPECT_EQ(tracker.GetHopCount(), 1u);
  Feed(tracker, x, half + tracker.GetHop() - 1, 1);
  EXPECT_EQ(tracker.GetHopCount(), 2u);
}

TEST(PitchTracker, FirstHopTakesTheFirstCandidateOfTheFirstFrame) {
  PitchStreaming tracker = MakeTracker(44100.0f);
  const unsigned span = tracker.GetDetector().GetSpan();
  const std::vector<float> x = Harmonics(220.0, 1, 4, 44100.0, span / 2);
  Feed(tracker, x, 0, x.size());
  ASSERT_EQ(tracker.GetHopCount(), 1u);

  // The same frame for a detector of its own: silence before the first sample.
  Pitch detector;
  SetUpDetector(detector, TrackerSetting(44100.0f));
  std::vector<float> frame(span / 2, 0.0f);
  frame.insert(frame.end(), x.begin(), x.end());
  const Analysis expected =
      AnalyzeChannels(detector, {frame.data()}, span, static_cast<int>(span / 2));

  // Its strength is averaged over 2W + 1 = 5 rows (W = 0.1 x 4096 / 245,
  // rounded), the four others still empty.
  const TrackPoint first = At(tracker, 0);
  EXPECT_EQ(first.frequency, expected.candidates[0].frequencyHz);
  EXPECT_EQ(first.strength, static_cast<float>(expected.candidates[0].strength / 5.0));
}

TEST(PitchTracker, FollowsAGlideWithinTenCents) {
  struct Case {
    float sampleRate;
    double from;
    double to;
  };
  const Case cases[] = {{44100.0f, 150.0, 600.0},
                        {44100.0f, 600.0, 150.0},
                        {8000.0f, 150.0, 600.0},
                        {96000.0f, 150.0, 600.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz from " + std::to_string(c.from));
    PitchStreaming tracker = MakeTracker(c.sampleRate);
    const Glide glide{c.from, c.to, c.sampleRate, static_cast<std::size_t>(3 * c.sampleRate)};
    constexpr std::int64_t kStep = 37;
    const std::vector<TrackPoint> track = TrackWhileFeeding(tracker, glide.Render(), 1024, kStep);
    ASSERT_GT(track.size() * kStep, 2.5 * c.sampleRate);
    // From the first frame that lies wholly inside the tone.
    const auto first = static_cast<std::size_t>(tracker.GetDetector().GetSpan() / 2 / kStep + 1);
    double worstCents = 0.0;
    float weakest = 1.0f;
    for (std::size_t i = first; i < track.size(); ++i) {
      const double cents = 1200.0 * std::log2(track[i].frequency / glide.FrequencyAt(i * kStep));
      worstCents = std::max(worstCents, std::abs(cents));
      weakest = std::min(weakest, track[i].strength);
    }
    EXPECT_LT(worstCents, 10.0);
    EXPECT_GT(weakest, 0.5f);
  }
}

// A 30 ms noise burst in a steady tone throws the frames around it far off,
// but the path, held by the median candidate and by the cost of leaping,
// stays within a quarter of an octave of the tone.
TEST(PitchTracker, ShortNoiseInASteadyToneDoesNotMoveTheTrackFar) {
  std::vector<float> x = Harmonics(220.0, 1, 6, 44100.0, 88200);
  const std::vector<float> noise = Noise(x.size(), 9, 0.6);
  const std::size_t burst = 44100;
  const std::size_t burstLength = 1323;
  std::copy(noise.begin() + burst, noise.begin() + burst + burstLength, x.begin() + burst);
  const auto cents = [](double frequency) {
    return std::abs(1200.0 * std::log2(frequency / 220.0));
  };

  Pitch detector;
  SetUpDetector(detector, TrackerSetting(44100.0f));
  double worstFrame = 0.0;
  for (std::size_t centre = burst - 2000; centre < burst + burstLength + 2000; centre += 245) {
    const Analysis a = AnalyzeChannels(detector, {x.data()}, static_cast<unsigned>(x.size()),
                                       static_cast<int>(centre));
    worstFrame = std::max(worstFrame, cents(a.candidates[0].frequencyHz));
  }
  EXPECT_GT(worstFrame, 1200.0);

  PitchStreaming tracker = MakeTracker(44100.0f);
  constexpr std::int64_t kStep = 49;
  const std::vector<TrackPoint> track = TrackWhileFeeding(tracker, x, 1024, kStep);
  for (std::size_t i = (burst - 4000) / kStep; i < (burst + burstLength + 4000) / kStep; ++i) {
    EXPECT_LT(cents(track[i].frequency), 300.0) << "at " << i * kStep;
  }
}

// Frame k is centred on input sample k x hop: on a clean glide the track
// there is exactly what a detector finds in a frame centred on that sample.
TEST(PitchTracker, DecidedFramesSitAtTheirPositions) {
  PitchStreaming tracker = MakeTracker(44100.0f);
  const std::vector<float> x = Glide{150.0, 600.0, 44100.0, 88200}.Render();
  Feed(tracker, x, 0, x.size());
  Pitch detector;
  SetUpDetector(detector, TrackerSetting(44100.0f));
  const std::int64_t hop = tracker.GetHop();
  const std::int64_t newestDecided =
      static_cast<std::int64_t>(tracker.GetHopCount()) - tracker.GetDecisionDelay() - 1;
  for (std::int64_t frame = newestDecided - 40; frame <= newestDecided; frame += 8) {
    const auto analyze = [&] {
      return AnalyzeChannels(detector, {x.data()}, static_cast<unsigned>(x.size()),
                             static_cast<int>(frame * hop));
    };
    analyze();  // the first analysis after Setup makes no octave correction
    EXPECT_EQ(At(tracker, frame * hop).frequency, analyze().candidates[0].frequencyHz) << frame;
  }
}

// Neither the cut of the input into blocks nor channels after the first two
// change the track.
TEST(PitchTracker, DoesNotDependOnHowTheInputIsCutOrOnFurtherChannels) {
  const std::vector<float> left = Glide{200.0, 300.0, 44100.0, 30000}.Render();
  const std::vector<float> right = Noise(left.size(), 4, 0.1);
  const std::vector<float> loud = Noise(left.size(), 5, 10.0);
  const auto track = [&](std::size_t block, const std::vector<const float*>& channels) {
    PitchStreaming tracker = MakeTracker(44100.0f, static_cast<unsigned>(channels.size()));
    for (std::size_t first = 0; first < left.size(); first += block) {
      const auto count = static_cast<unsigned>(std::min(block, left.size() - first));
      tracker.Process(channels.data(), count, static_cast<unsigned>(first));
    }
    std::vector<float> values;
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(left.size()); p += 61) {
      const TrackPoint point = At(tracker, p);
      values.push_back(point.frequency);
      values.push_back(point.strength);
    }
    values.push_back(static_cast<float>(tracker.GetHopCount()));
    return values;
  };
  const std::vector<const float*> stereo = {left.data(), right.data()};
  const std::vector<float> whole = track(left.size(), stereo);
  for (const std::size_t block : {1u, 100u, 1024u, 4097u}) {
    EXPECT_EQ(track(block, stereo), whole) << "blocks of " << block;
  }
  EXPECT_EQ(track(1024, {left.data(), right.data(), loud.data(), loud.data()}), whole);
}

TEST(PitchTracker, InterpolatesDecidedFramesAndHoldsTheOthers) {
  PitchStreaming tracker = MakeTracker(44100.0f);
  const std::vector<float> x = Glide{150.0, 600.0, 44100.0, 88200}.Render();
  Feed(tracker, x, 0, 2048);
  const TrackPoint firstDecision = At(tracker, 0);
  Feed(tracker, x, 2048, x.size() - 2048);
  const std::int64_t hop = tracker.GetHop();
  const auto hops = static_cast<std::int64_t>(tracker.GetHopCount());
  const std::int64_t newestDecided = hops - tracker.GetDecisionDelay() - 1;  // frame index

  // Between two decided frames the track is a straight line.
  for (std::int64_t frame = newestDecided - 20; frame < newestDecided; ++frame) {
    const TrackPoint a = At(tracker, frame * hop);
    const TrackPoint b = At(tracker, (frame + 1) * hop);
    ASSERT_NE(a.frequency, b.frequency);
    for (const std::int64_t offset : {hop / 3, hop / 2, hop - 1}) {
      const double fraction = static_cast<double>(offset) / hop;
      const TrackPoint between = At(tracker, frame * hop + offset);
      EXPECT_NEAR(between.frequency, a.frequency + (b.frequency - a.frequency) * fraction, 1e-3);
      EXPECT_NEAR(between.strength, a.strength + (b.strength - a.strength) * fraction, 1e-5);
    }
  }
  // From the newest decided frame on, each frame's value holds for its hop.
  // The frames after it are not decided yet; they still hold the first
  // decision, which every frame arriving on top copies down.
  for (std::int64_t frame = newestDecided; frame < hops; ++frame) {
    EXPECT_EQ(At(tracker, frame * hop).frequency, At(tracker, frame * hop + hop - 1).frequency);
    if (frame > newestDecided) {
      EXPECT_EQ(At(tracker, frame * hop).frequency, firstDecision.frequency);
    }
  }
  // Beyond the newest frame, and before the first sample, the newest frame holds.
  const TrackPoint newest = At(tracker, (hops - 1) * hop);
  for (const std::int64_t position : {hops * hop, std::int64_t{1} << 40, std::int64_t{-1}}) {
    EXPECT_EQ(At(tracker, position).frequency, newest.frequency) << position;
    EXPECT_EQ(At(tracker, position).strength, newest.strength) << position;
  }
  // Frames older than the lattice read its oldest row.
  const std::int64_t oldest = hops - Capacity(44100.0f) / hop;
  ASSERT_GT(oldest, 0);
  EXPECT_EQ(At(tracker, 0).frequency, At(tracker, oldest * hop).frequency);
}

TEST(PitchTracker, SilenceAndNoiseGiveWeakTracks) {
  PitchStreaming silent = MakeTracker(44100.0f);
  for (const TrackPoint& point : TrackWhileFeeding(silent, std::vector<float>(44100), 1024, 97)) {
    EXPECT_EQ(point.strength, 0.0f);
  }
  PitchStreaming noisy = MakeTracker(44100.0f);
  const std::vector<TrackPoint> track = TrackWhileFeeding(noisy, Noise(88200, 2), 1024, 97);
  double sum = 0.0;
  for (const TrackPoint& point : track)
    sum += point.strength;
  EXPECT_LT(sum / static_cast<double>(track.size()), 0.5);
}

TEST(PitchTracker, WithoutChannelsTracksNothing) {
  PitchStreaming tracker = MakeTracker(44100.0f, 0);
  tracker.Process(nullptr, 20000, 0);
  EXPECT_GT(tracker.GetHopCount(), 10u);
  float strength = 1.0f;
  EXPECT_TRUE(std::isfinite(tracker.PitchAt(5000, &strength)));
  EXPECT_EQ(strength, 0.0f);
}

}  // namespace
}  // namespace vmOskel_v1_2::test
