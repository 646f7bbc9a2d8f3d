// Transient markers of phase-vocoder streams: detected bursts are reported
// once each, and markers the host supplies take the detector's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/vocoder/vocoder_signals.h"

namespace oskel_test {
namespace {

using vmOskel_v1_2::TransientMarker;

// Runs the input in blocks and collects every marker the calls report.
std::vector<TransientMarker> Reported(const Audio& input, unsigned block,
                                      const std::vector<TransientMarker>* supplied = nullptr) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{44100, true, 1, false, 37.0f});
  // A null list leaves the stream's own detection in charge. A supplied list is set before the
  // first Process call.
  if (supplied != nullptr) {
    engine->SetTransientMarkers(stream.get(), static_cast<unsigned>(supplied->size()),
                                supplied->data());
  }
  const size_t frames = input[0].size();
  const unsigned room = engine->GetMaxOutputFrames(stream.get(), block, 1.0f);
  Audio out(1, std::vector<float>(room));
  Audio silence(1, std::vector<float>(block, 0.0f));
  std::vector<float*> outPointers = Pointers(out);
  // Process takes pointers to non-const samples, so they point into a copy of the input.
  Audio source = input;
  std::vector<TransientMarker> markers(8);
  std::vector<TransientMarker> reported;
  size_t position = 0;
  // The cap ends the loop if the stream never finishes. Blocks of 17 frames need 7783 calls for
  // three seconds of input, well below it.
  for (int calls = 0; calls < 100000 && !engine->IsFinished(stream.get()); ++calls) {
    // Once the input is used up, blocks of silence keep the stream running until it reports its
    // end.
    const bool real = position < frames;
    const unsigned count =
        real ? static_cast<unsigned>(std::min<size_t>(block, frames - position)) : block;
    std::vector<float*> in = real ? Pointers(source, position) : Pointers(silence);
    // The end is given as an offset into the block that holds the last input frame, and -1 in all
    // other calls. For 132300 frames in blocks of 1024, the last real block has 204 frames and
    // passes 204.
    const std::int32_t end = real && position + count == frames ? static_cast<int>(count) : -1;
    unsigned produced = 0;
    engine->Process(stream.get(), in.data(), count, 0, outPointers.data(), room, 0, end, &produced,
                    static_cast<unsigned>(markers.size()), markers.data());
    for (const TransientMarker& marker : markers) {
      // Position -1 closes the list; later slots may hold nothing from this call.
      if (marker.position == -1) break;
      reported.push_back(marker);
    }
    if (real) position += count;
  }
  return reported;
}

TEST(VocoderMarkers, EachBurstIsReportedOnceWhateverTheBlockSize) {
  std::vector<size_t> starts;
  // Ten bursts, starting at 6000, 19230 and so on up to 125070.
  const Audio input{Bursts(3 * 44100, 6000, 13230, 441, &starts)};
  // A burst of 441 frames spans about 26 blocks of 17 but fits within one of 3000, so repeated
  // reports across calls would show in the count.
  for (const unsigned block : {1024u, 100u, 3000u, 17u}) {
    const std::vector<TransientMarker> reported = Reported(input, block);
    // Fatal on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(reported.size(), starts.size()) << "blocks of " << block;
    for (size_t i = 0; i < starts.size(); ++i) {
      // Converted before subtracting, so that a marker ahead of its burst gives a negative offset
      // rather than an unsigned wrap.
      const double offset =
          static_cast<double>(reported[i].position) - static_cast<double>(starts[i]);
      EXPECT_LT(std::fabs(offset) / kRate, 0.005) << "burst " << i << ", blocks of " << block;
      EXPECT_GT(reported[i].strength, 0.0f);
      EXPECT_LE(reported[i].strength, 1.0f);
    }
  }
}

TEST(VocoderMarkers, SuppliedMarkersAreReportedInPlaceOfDetection) {
  std::vector<size_t> starts;
  const Audio input{Bursts(3 * 44100, 6000, 13230, 441, &starts)};
  // The two usable markers lie away from the bursts, the nearest of which start at 19230 and
  // 72150. Detected bursts therefore can't pass for them within the 64 frames allowed below.
  const std::vector<TransientMarker> supplied = {
      {20000, 0.25f, 0},
      {-500, 0.5f, 0},                                          // before the stream
      {30000, std::numeric_limits<float>::quiet_NaN(), 0},      // no strength
      {std::numeric_limits<std::int64_t>::max() / 2, 0.5f, 0},  // days ahead
      {70000, 0.75f, 0},
  };
  const std::vector<TransientMarker> reported = Reported(input, 1024, &supplied);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_LT(std::llabs(reported[0].position - 20000), 64);
  EXPECT_NEAR(reported[0].strength, 0.25f, 1e-6f);
  EXPECT_LT(std::llabs(reported[1].position - 70000), 64);
  EXPECT_NEAR(reported[1].strength, 0.75f, 1e-6f);
}

// Where each burst lands at ratio 1.5, in ms from its mapped place.
std::vector<double> BurstOffsets(const std::vector<float>& input, const std::vector<size_t>& starts,
                                 const std::vector<TransientMarker>* supplied) {
  VocoderSettings settings;
  settings.ratio = 1.5;
  const std::vector<float> out =
      RunVocoder(Audio{input}, settings, [&](OskelEngine& engine, ProcessingInfo* stream) {
        if (supplied == nullptr) return;
        engine.SetTransientMarkers(stream, static_cast<unsigned>(supplied->size()),
                                   supplied->data());
      })[0];
  std::vector<double> offsets;
  for (const size_t start : starts) {
    // The onset is measured in the input with the same function as in the output, so the lag of
    // its window largely cancels. An onset at 6000 maps to 9000 and is searched for from 5000 to
    // 13000; the neighbouring burst is 19845 frames away, outside that span.
    const double expected = BurstOnset(input, start - 2000, 4000) * 1.5;
    // Positive when the burst lands late.
    offsets.push_back((BurstOnset(out, static_cast<size_t>(expected) - 4000, 8000) - expected) /
                      kRate * 1000.0);
  }
  return offsets;
}

TEST(VocoderMarkers, SuppliedMarkersSteerTheStretch) {
  std::vector<size_t> starts;
  const std::vector<float> input = Bursts(3 * 44100, 6000, 13230, 441, &starts);
  std::vector<TransientMarker> atBursts;
  for (const size_t start : starts)
    atBursts.push_back({static_cast<std::int64_t>(start), 0.5f, 0});
  // Passed by address, so it isn't null: SetTransientMarkers is still called, with a count of
  // zero.
  const std::vector<TransientMarker> none;
  // Markers at the bursts place them; an empty list leaves them to smear.
  for (const double offset : BurstOffsets(input, starts, &atBursts))
    EXPECT_LT(std::fabs(offset), 8.0);
  // This lower bound shows that the markers do the placing: without them every burst misses by
  // more than the 8 ms allowed above.
  for (const double offset : BurstOffsets(input, starts, &none))
    EXPECT_GT(std::fabs(offset), 15.0);
}

}  // namespace
}  // namespace oskel_test
