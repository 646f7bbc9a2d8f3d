// Processing runs on the host's audio thread: once a stream is created, its
// processing calls neither allocate nor free, through immediate ratio, pitch
// and formant changes and scheduled ones alike.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/vocoder/vocoder_signals.h"

namespace oskel_test {
namespace {

TEST(VocoderAllocation, ProcessingTouchesTheHeapNot) {
  // Without a working counter the total would prove nothing, so the test is skipped.
  if (!AllocationCounter::Available()) GTEST_SKIP() << "the heap is the sanitizer's here";
  for (const unsigned quality : {1u, 10u}) {
    EnginePtr engine = MakeEngine();
    Stream stream(*engine, 2, StreamOptions{44100, true, quality, false, 37.0f});
    ProcessingInfo* s = stream.get();
    engine->SetFormantCorrection(s, true);
    // Scheduled before any counting: only the calls that carry these changes out are measured, not
    // the scheduling itself.
    engine->ScheduleTimeRatio(s, 60000, 2.0);
    engine->SchedulePitchShift(s, 70000, 5.0);
    engine->SchedulePitchShift(s, 90000, -7.0);
    std::vector<float> music = Tone(44100 * 4, 330.0, kRate, 0.4f);
    const std::vector<float> noise = Noise(music.size(), 2, 0.6f);
    // Bursts of 400 noisy samples, one every 9000, break up the steady tone.
    for (size_t start = 2000; start + 400 < music.size(); start += 9000) {
      for (size_t i = 0; i < 400; ++i)
        music[start + i] += noise[start + i];
    }
    Audio input{music, music};
    const unsigned room = engine->GetMaxOutputFrames(s, 1024, 8.0f);
    Audio out(2, std::vector<float>(room));
    std::vector<float*> outPointers = Pointers(out);
    std::vector<vmOskel_v1_2::TransientMarker> markers(8);
    int heapCalls = 0;
    // Only full blocks are fed: 176400 samples make 172 blocks, and the last 272 samples stay
    // unused.
    for (size_t position = 0; position + 1024 <= music.size(); position += 1024) {
      // The pointer list allocates, so it must be built before the counter starts. The output, its
      // pointers and the markers are set up before the loop for the same reason.
      std::vector<float*> in = Pointers(input, position);
      const AllocationCounter counter;
      // Ratio and pitch changes at once, now and then.
      if (position % (8 * 1024) == 0) engine->SetTimeRatio(s, position % (16 * 1024) ? 0.7 : 1.6);
      if (position % (12 * 1024) == 0) {
        engine->SetPitchShift(s, position % (24 * 1024) ? 3.0 : -2.0);
      }
      if (position % (5 * 1024) == 0) {
        engine->SetFormantShift(s, position % (10 * 1024) ? 3.0f : -2.0f);
        engine->SetFormantCorrection(s, position % (15 * 1024) != 0);
      }
      unsigned produced = 0;
      engine->Process(s, in.data(), 1024, 0, outPointers.data(), room, 0, -1, &produced,
                      static_cast<unsigned>(markers.size()), markers.data());
      heapCalls += counter.Count();
    }
    EXPECT_EQ(heapCalls, 0) << "quality " << quality;
  }
}

}  // namespace
}  // namespace oskel_test
