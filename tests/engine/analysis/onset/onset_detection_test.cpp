// The detector heard from outside: what it finds in known signals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/analysis/onset/onset_detector.h"
#include "tests/engine/analysis/onset/onset_test_signals.h"

namespace vmOskel_v1_2::onset_test {
namespace {

// Detect and Feed take a list of block sizes; this one gives a stream of equal blocks of 1024
// samples.
constexpr std::array<unsigned, 1> kEngineBlocks = {1024};

// How close to its place an onset must be reported: the phase-vocoder mode
// reports and preserves transients by it.
constexpr double kPlaceToleranceSeconds = 0.005;

// Sound that begins with the stream follows the silence before it: an onset
// within the first few milliseconds.
std::vector<Onset> AfterTheStart(std::vector<Onset> onsets, double sampleRate) {
  // Only the first onset is examined and at most one is removed, so a second onset within the
  // first milliseconds still reaches the caller and breaks its count. At 44100 Hz the limit is
  // 220.5 samples. The list must be in order of position.
  if (!onsets.empty() && onsets[0].position <= kPlaceToleranceSeconds * sampleRate) {
    onsets.erase(onsets.begin());
  }
  return onsets;
}

// Event times in seconds, with gaps from 0.4 to 0.6 s; the last ones lie
// beyond the two seconds of frames that the detector keeps.
constexpr std::array<double, 5> kEventSeconds = {0.4, 0.9, 1.5, 2.1, 2.6};
// Must exceed the last event time by enough for that event to be found; 2.6 s leaves 0.4 s of
// signal after it.
constexpr double kSignalSeconds = 3.0;

enum class Background { kSilence, kTone };
enum class Event { kClick, kNoiseBurst };

struct Scene {
  const char* name;
  float sampleRate;
  Background background;
  Event event;
};

// Builds one channel from the description: the background first, then the five events added on
// top, so a burst over a tone keeps the tone beneath it. Times are in seconds and become samples
// at the scene's own rate, which lets the same events be tested from 1 kHz to 384 kHz.
Channel MakeScene(const Scene& scene) {
  const double rate = scene.sampleRate;
  Channel channel(static_cast<std::size_t>(SecondsToSamples(kSignalSeconds, rate)), 0.0f);
  if (scene.background == Background::kTone) AddTone(channel, 330.0, 0.3f, rate);
  std::uint32_t seed = 1;
  for (const double seconds : kEventSeconds) {
    const std::int64_t at = SecondsToSamples(seconds, rate);
    if (scene.event == Event::kClick) {
      AddClick(channel, at, 0.8f);
    } else {
      // The seed advances with each burst, so no two events in a scene share their noise, and it
      // restarts at 1 for each scene, which keeps the rates comparable.
      AddNoiseBurst(channel, at, 0.5f, rate, seed++);
    }
  }
  return channel;
}

// Runs the whole detector on known scenes and requires exactly one onset per event. The tolerance
// is fixed in time, so in samples it grows with the rate: 5 samples at 1 kHz and 1920 at 384 kHz.
TEST(OnsetDetection, FindsEachClickAndBurstNearItsPlace) {
  const Scene scenes[] = {
      {"clicks in silence", 44100, Background::kSilence, Event::kClick},
      {"bursts in silence", 44100, Background::kSilence, Event::kNoiseBurst},
      {"clicks over a tone", 44100, Background::kTone, Event::kClick},
      {"bursts over a tone", 44100, Background::kTone, Event::kNoiseBurst},
      {"bursts at 8 kHz", 8000, Background::kTone, Event::kNoiseBurst},
      {"bursts at 22.05 kHz", 22050, Background::kTone, Event::kNoiseBurst},
      {"bursts at 48 kHz", 48000, Background::kTone, Event::kNoiseBurst},
      {"bursts at 96 kHz", 96000, Background::kTone, Event::kNoiseBurst},
      {"clicks at 192 kHz", 192000, Background::kTone, Event::kClick},
      {"bursts at 384 kHz", 384000, Background::kTone, Event::kNoiseBurst},
      {"clicks at 8 kHz", 8000, Background::kSilence, Event::kClick},
      {"clicks at 1 kHz", 1000, Background::kSilence, Event::kClick},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const Recording recording = Detect({MakeScene(scene)}, scene.sampleRate, kEngineBlocks);
    EXPECT_FALSE(recording.lostFrames);
    const std::vector<Onset> all = recording.Onsets();
    const std::vector<Onset> onsets = AfterTheStart(all, scene.sampleRate);
    // A tone that starts with the stream is an event of its own and must be reported once; silence
    // must add nothing. Counting what AfterTheStart removed checks both.
    EXPECT_EQ(all.size() - onsets.size(), scene.background == Background::kTone ? 1u : 0u);
    // Has to stop the test rather than just report, because the loop below indexes kEventSeconds
    // by onset and would run past its five entries if there were more.
    ASSERT_EQ(onsets.size(), kEventSeconds.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
      const double place = kEventSeconds[i] * scene.sampleRate;
      EXPECT_NEAR(static_cast<double>(onsets[i].position), place,
                  kPlaceToleranceSeconds * scene.sampleRate)
          << "event " << i;
    }
  }
}

TEST(OnsetDetection, RatesFarBelowTheRangeStillRun) {
  // A frame (four hops) is then longer than every stage window, and a click
  // may give a few onsets, but each lies within two frames of the click.
  for (const float sampleRate : {1.0f, 10.0f, 100.0f}) {
    Channel channel(2000, 0.0f);
    AddClick(channel, 700, 0.8f);
    const Recording recording = Detect({channel}, sampleRate, kEngineBlocks);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(recording.Onsets().empty()) << sampleRate;
    for (const Onset& onset : recording.Onsets()) {
      // Two frames of four hops each make the 8 hops of tolerance.
      EXPECT_NEAR(static_cast<double>(onset.position), 700.0, 8.0 * recording.grid.hop);
    }
  }
}

// Tests each tone alone and then all three together. The chord is built up inside the loop, so it
// is complete only after the last tone. A count of one, with nothing left once the start is
// removed, means that the single onset is the start itself. The amplitudes add up to 1.0, which
// keeps the chord within full scale.
TEST(OnsetDetection, SteadyTonesHaveNoneAfterTheirStart) {
  constexpr float kRate = 44100;
  const double tones[][2] = {{110.0, 0.5}, {440.0, 0.3}, {3000.0, 0.2}};
  Channel chord(static_cast<std::size_t>(SecondsToSamples(kSignalSeconds, kRate)), 0.0f);
  for (const auto& [hz, amplitude] : tones) {
    Channel single(chord.size(), 0.0f);
    AddTone(single, hz, static_cast<float>(amplitude), kRate);
    AddTone(chord, hz, static_cast<float>(amplitude), kRate);
    const std::vector<Onset> onsets = Detect({single}, kRate, kEngineBlocks).Onsets();
    EXPECT_EQ(onsets.size(), 1u) << hz << " Hz";
    EXPECT_TRUE(AfterTheStart(onsets, kRate).empty()) << hz << " Hz";
  }
  const std::vector<Onset> onsets = Detect({chord}, kRate, kEngineBlocks).Onsets();
  EXPECT_EQ(onsets.size(), 1u);
  EXPECT_TRUE(AfterTheStart(onsets, kRate).empty());
}

// Feeds the same two channels in blocks of different sizes and requires bit-identical values,
// before and after adaptation. Any state tied to block borders instead of hops would show up as a
// difference.
TEST(OnsetDetection, ResultsDoNotDependOnBlockSizes) {
  constexpr float kRate = 44100;
  const Scene scene{"", kRate, Background::kTone, Event::kNoiseBurst};
  Channel left = MakeScene(scene);
  Channel right = MakeScene({"", kRate, Background::kSilence, Event::kClick});
  // Pairs of onsets 10 to 150 ms apart, where the thinning and merging
  // stages decide, one of each pair in either channel.
  const double pairs[][2] = {{0.65, 0.01}, {1.2, 0.03}, {1.8, 0.07}, {2.35, 0.15}};
  for (const auto& [seconds, gap] : pairs) {
    // The burst goes to the right channel and the click, gap seconds later, to the left, so each
    // pair is complete only in the mix. A gap of 0.01 s is 441 samples.
    AddNoiseBurst(right, SecondsToSamples(seconds, kRate), 0.3f, kRate, 7);
    AddClick(left, SecondsToSamples(seconds + gap, kRate), 0.6f);
  }
  const std::vector<Channel> input = {left, right};

  const Recording reference = Detect(input, kRate, kEngineBlocks);
  // Guards the comparisons below: two empty results would agree as well.
  ASSERT_GE(reference.Onsets().size(), kEventSeconds.size());

  // Covers single samples, sizes that are not powers of two, and a mix in which one block may be
  // longer than several frames while the next is only a few samples.
  const std::vector<std::vector<unsigned>> patterns = {
      {100}, {1}, {777}, {3, 1021, 64, 4097, 129, 16384}};
  for (const std::vector<unsigned>& pattern : patterns) {
    SCOPED_TRACE("first block " + std::to_string(pattern[0]));
    const Recording recording = Detect(input, kRate, pattern);
    EXPECT_FALSE(recording.lostFrames);
    EXPECT_EQ(recording.values, reference.values);
    EXPECT_EQ(recording.adaptedValues, reference.adaptedValues);
  }
}

// Replacing a bad sample with zero must give exactly the result that the detector gives for the
// bad sample itself. Both inputs are built side by side so that they differ only in those places.
// The finite entries in the list are all beyond 2^32 in size, about 4.29e9.
TEST(OnsetDetection, NonFiniteAndHugeSamplesCountAsSilence) {
  constexpr float kRate = 44100;
  const Channel bursts = MakeScene({"", kRate, Background::kSilence, Event::kNoiseBurst});
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       1e20f,
                       -5e9f,
                       std::numeric_limits<float>::max()};
  // Each bad sample once in silence and once inside the second burst, in
  // both channels at different places; the reference has zeros there.
  std::vector<Channel> spoiled(2, bursts);
  std::vector<Channel> zeroed(2, bursts);
  const auto burst = static_cast<std::size_t>(SecondsToSamples(0.9, kRate));
  for (std::size_t c = 0; c < 2; ++c) {
    std::size_t at = 1000 + 3000 * c;
    for (const float sample : bad) {
      // For the first channel the offsets into the burst are 10, 89, 168 and so on, for the second
      // 40, 119, 198, so no bad sample in the burst meets another in the mix.
      for (const std::size_t place : {at, burst + at / 100}) {
        spoiled[c][place] = sample;
        zeroed[c][place] = 0.0f;
      }
      at += 7919;
    }
  }

  const Recording expected = Detect(zeroed, kRate, kEngineBlocks);
  OnsetDetector detector;
  detector.Init(2, kRate, 1.0f);
  // Zeros for the length of the latency push the last event through to its final values. The
  // detector is driven by hand here so that the input buffers can be inspected afterwards.
  for (Channel& channel : spoiled) {
    channel.resize(channel.size() + static_cast<std::size_t>(detector.GetLatency()), 0.0f);
  }
  const std::vector<Channel> host = spoiled;
  const Recording recording = Feed(detector, spoiled, kEngineBlocks);

  EXPECT_EQ(recording.values, expected.values);
  EXPECT_EQ(recording.adaptedValues, expected.adaptedValues);
  EXPECT_EQ(recording.Onsets().size(), kEventSeconds.size());
  for (std::size_t c = 0; c < 2; ++c) {
    // Compares bytes, because NaN is unequal to itself and a comparison of floats would fail even
    // on untouched input.
    EXPECT_EQ(std::memcmp(spoiled[c].data(), host[c].data(), host[c].size() * sizeof(float)), 0);
  }
}

// Fixes the limit itself: 2^32 still counts, while the next float beyond it is silenced. Floats
// are 512 apart there, so that neighbour is 4294967808.
TEST(OnsetDetection, SamplesUpToTwoToTheThirtySecondCount) {
  constexpr float kRate = 44100;
  constexpr std::int64_t kAt = 20000;
  const struct {
    float sample;
    bool heard;
  } cases[] = {{4294967296.0f, true},
               {-4294967296.0f, true},
               {std::nextafter(4294967296.0f, 1e10f), false},
               {-std::nextafter(4294967296.0f, 1e10f), false}};
  for (const auto& c : cases) {
    Channel channel(static_cast<std::size_t>(kRate), 0.0f);
    channel[kAt] = c.sample;
    const std::vector<Onset> onsets = Detect({channel}, kRate, kEngineBlocks).Onsets();
    if (c.heard) {
      ASSERT_FALSE(onsets.empty()) << c.sample;
      EXPECT_NEAR(static_cast<double>(onsets[0].position), kAt, kPlaceToleranceSeconds * kRate);
    } else {
      EXPECT_TRUE(onsets.empty()) << c.sample;
    }
  }
}

// The third channel must change nothing, whether it is silent or holds all the events. Equal
// values for one channel and for the same signal beside a silent one show that the mix adds
// without dividing by the number of channels.
TEST(OnsetDetection, HearsTheSumOfTheFirstTwoChannelsOnly) {
  constexpr float kRate = 44100;
  const Channel events = MakeScene({"", kRate, Background::kSilence, Event::kNoiseBurst});
  const Channel silence(events.size(), 0.0f);

  const Recording mono = Detect({events}, kRate, kEngineBlocks);
  EXPECT_EQ(Detect({silence, events, silence}, kRate, kEngineBlocks).values, mono.values);
  EXPECT_TRUE(Detect({silence, silence, events}, kRate, kEngineBlocks).Onsets().empty());

  // The left half of the events in one channel and the rest in the other.
  Channel left = events;
  Channel right = events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Two halves that add up to the original again, so neither channel alone has the full level
    // but the mix does.
    left[i] = 0.5f * events[i];
    right[i] = events[i] - left[i];
  }
  EXPECT_EQ(Detect({left, right}, kRate, kEngineBlocks).Onsets().size(), kEventSeconds.size());
}

// With zero channels the input pointer is null and must not be read, yet time still advances: 200
// blocks of 1024 samples must produce values, all exactly zero. The check that values exist keeps
// the loop from passing on nothing.
TEST(OnsetDetection, WithoutChannelsHearsSilenceAndReadsNothing) {
  OnsetDetector detector;
  detector.Init(0, 44100, 1.0f);
  for (int block = 0; block < 200; ++block) {
    detector.Analyze(nullptr, 1024, 0);
    detector.PickPeaks();
  }
  ASSERT_FALSE(detector.values.empty());
  for (const float value : detector.values)
    EXPECT_EQ(value, 0.0f);
  // The result -1 means that no onset lies in the range.
  EXPECT_EQ(detector.StrongestOnset(0, 200 * 1024), -1);
}

TEST(OnsetDetection, SkippedInputStillCountsTowardsPositions) {
  // At 44100 Hz this is 57330 + 57 = 57387 samples.
  constexpr float kRate = 44100;
  // The skip ends part-way into a hop, and an event during it is not heard.
  const std::int64_t skipped = SecondsToSamples(1.3, kRate) + 57;
  Channel channel(static_cast<std::size_t>(SecondsToSamples(3.5, kRate)), 0.0f);
  AddNoiseBurst(channel, SecondsToSamples(0.5, kRate), 0.5f, kRate, 1);
  const std::int64_t heard[] = {SecondsToSamples(2.0, kRate), SecondsToSamples(2.7, kRate)};
  for (const std::int64_t at : heard)
    AddNoiseBurst(channel, at, 0.5f, kRate, 2);

  OnsetDetector detector;
  // A sensitivity of 0 turns detection off; samples are then only counted and no values are
  // stored.
  detector.Init(1, kRate, 0.0f);
  const float* in[] = {channel.data()};
  std::int64_t done = 0;
  // Keeps its place in done, which it shares with the test, so the second call carries on where
  // the first stopped. The last block is shortened to end exactly at the limit; the third argument
  // of Analyze is the offset into the channel.
  const auto feed = [&](std::int64_t until) {
    while (done < until) {
      const auto n = static_cast<unsigned>(std::min<std::int64_t>(1000, until - done));
      detector.Analyze(in, n, static_cast<unsigned>(done));
      detector.PickPeaks();
      done += n;
    }
  };
  feed(skipped);
  EXPECT_TRUE(detector.values.empty());
  detector.SetSensitivity(1.0f);
  feed(static_cast<std::int64_t>(channel.size()));

  for (const std::int64_t at : heard) {
    // Searches both ways from the true place, since an onset may be reported slightly before or
    // after it.
    const std::int64_t found =
        detector.NextOnset(at, false, 1.0f, OnsetDetector::kBothDirections, 100);
    EXPECT_NEAR(static_cast<double>(found), static_cast<double>(at),
                kPlaceToleranceSeconds * kRate);
  }
  // The burst at 0.5 s lies inside the skipped stretch and must leave no onset there.
  EXPECT_EQ(detector.StrongestOnset(0, skipped), -1);
}

TEST(OnsetDetection, HigherSensitivityLowersTheThreshold) {
  constexpr float kRate = 44100;
  Channel channel(static_cast<std::size_t>(SecondsToSamples(kSignalSeconds, kRate)), 0.0f);
  AddTone(channel, 330.0, 0.3f, kRate);
  // Ever weaker bursts over the tone, each 8 dB below the one before.
  float amplitude = 0.4f;
  // Amplitudes fall from 0.4 to about 0.0001, while the shared seed keeps the noise the same, so
  // the bursts differ only in level and place.
  for (int i = 0; i < 10; ++i, amplitude *= 0.4f) {
    AddNoiseBurst(channel, SecondsToSamples(0.3 + 0.25 * i, kRate), amplitude, kRate, 3);
  }
  std::size_t previous = 0;
  for (const float sensitivity : {0.3f, 1.0f, 2.0f}) {
    const std::vector<Onset> onsets = Detect({channel}, kRate, kEngineBlocks, sensitivity).Onsets();
    for (const Onset& onset : onsets)
      EXPECT_GT(onset.strength, 1.0f / sensitivity);
    // The count must rise strictly at each step, and since it starts from 0 even the least
    // sensitive run has to find something.
    EXPECT_GT(onsets.size(), previous) << sensitivity;
    previous = onsets.size();
  }
}

TEST(OnsetDetection, OnsetsCloserThanTenMillisecondsMergeIntoOne) {
  constexpr float kRate = 44100;
  const struct {
    double gapSeconds;
    std::size_t onsets;
  } cases[] = {{0.002, 1}, {0.006, 1}, {0.3, 2}};
  for (const auto& c : cases) {
    Channel channel(static_cast<std::size_t>(kRate), 0.0f);
    AddClick(channel, 10000, 0.8f);
    AddClick(channel, 10000 + SecondsToSamples(c.gapSeconds, kRate), 0.3f);
    EXPECT_EQ(Detect({channel}, kRate, kEngineBlocks).Onsets().size(), c.onsets) << c.gapSeconds;
  }
}

// Pins the latency for each rate, about 0.54 s at 44100 Hz, and then shows that it suffices. The
// channel ends exactly one latency after the burst begins, with no padding, so a value that is too
// small would leave the onset unreported.
TEST(OnsetDetection, LatencyCoversTheFinalValues) {
  const struct {
    float sampleRate;
    int latency;
  } cases[] = {{8000, 4224},   {22050, 11921}, {44100, 23842},
               {48000, 25792}, {96000, 51584}, {192000, 103168}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sampleRate);
    OnsetDetector detector;
    detector.Init(1, c.sampleRate, 1.0f);
    EXPECT_EQ(detector.GetLatency(), c.latency);

    // A burst becomes final once the latency has passed beyond it.
    const std::int64_t at = SecondsToSamples(0.5, c.sampleRate);
    Channel channel(static_cast<std::size_t>(at + detector.GetLatency()), 0.0f);
    AddNoiseBurst(channel, at, 0.5f, c.sampleRate, 5);
    Feed(detector, {channel}, kEngineBlocks);
    const auto reach = SecondsToSamples(kPlaceToleranceSeconds, c.sampleRate);
    // The second argument is a length, not an end: the window runs from reach before the burst to
    // reach after it.
    EXPECT_NE(detector.StrongestOnset(at - reach, 2 * reach), -1);
  }
}

}  // namespace
}  // namespace vmOskel_v1_2::onset_test
