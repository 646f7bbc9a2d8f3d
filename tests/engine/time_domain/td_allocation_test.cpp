// A host calls the processing functions and the immediate setters on its
// audio thread: once a stream exists they must not touch the heap, whatever
// the settings do, scheduled changes falling due included.
#include <gtest/gtest.h>

#include "../api/stream_runner.h"
#include "tests/support/allocation_counter.h"

namespace oskel_test {
namespace {

TEST(TimeDomainAllocation, ProcessingAndSettersStayOffTheHeap) {
  if (!AllocationCounter::Available()) GTEST_SKIP() << "the heap is the sanitizer's here";
  for (const bool fine : {false, true}) {
    EnginePtr engine = MakeEngine();
    Stream stream(*engine, 2, StreamOptions{44100, false, 0, fine, 37.0f});
    ProcessingInfo* handle = stream.get();
    // The loop below feeds 150 * 1024 = 153600 frames, so all three changes fall due while
    // allocations are counted: frame 30000, for instance, lies in block 29.
    engine->SchedulePitchShift(handle, 30000, 5.0);
    engine->ScheduleTimeRatio(handle, 40000, 0.7);
    engine->SchedulePitchShift(handle, 60000, -7.0);

    Audio input(2, Noise(1024, 9));
    // Sized for a ratio of 8, while the ratios set in the loop run from 0.5 to 4.1. Allocating the
    // buffers here keeps them out of the count.
    Audio output(2, std::vector<float>(engine->GetMaxOutputFrames(handle, 1024, 8.0f)));
    std::vector<float*> in = Pointers(input);
    std::vector<float*> out = Pointers(output);
    const unsigned room = static_cast<unsigned>(output[0].size());
    int failed = 0;
    {
      // Counting starts only once the stream, its schedule and the buffers exist.
      const AllocationCounter counter;
      for (int block = 0; block < 150; ++block) {
        engine->SetTimeRatio(handle, 0.5 + (block % 7) * 0.6);
        engine->SetPitchShift(handle, (block % 5) * 3.0 - 6.0);
        // Correction flips every 20 blocks, so switching it on and off mid-stream is counted too.
        engine->SetFormantCorrection(handle, block % 40 < 20);
        engine->SetFormantShift(handle, (block % 3) * 1.0f);
        unsigned produced = 0;
        if (!engine->Process(handle, in.data(), 1024, 0, out.data(), room, 0, -1, &produced, 0,
                             nullptr)) {
          // Failed calls are only tallied here and checked after the counted scope.
          ++failed;
        }
      }
      unsigned consumed = 0;
      unsigned produced = 0;
      // Runs on the same stream with the counter still live, so the single count below covers both
      // processing functions.
      engine->ProcessFixedOutput(handle, in.data(), 1024, &consumed, 0, out.data(), 3000, &produced,
                                 0, 512, 0, nullptr);
      EXPECT_EQ(counter.Count(), 0) << (fine ? "fine splicing" : "onset splicing");
    }
    EXPECT_EQ(failed, 0);
  }
}

}  // namespace
}  // namespace oskel_test
