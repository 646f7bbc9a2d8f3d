// Analyses and tracking run on the audio thread: once set up, they must not
// touch the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/analysis/pitch/pitch_streaming.h"
#include "tests/engine/analysis/pitch/detector_settings.h"
#include "tests/engine/analysis/pitch/test_signals.h"
#include "tests/support/allocation_counter.h"

namespace vmOskel_v1_2::test {
namespace {

// Counts heap allocations while pitch analysis and tracking run, and expects none. Each test first
// does everything that may allocate, such as setting up the detector and building signals and
// pointer arrays, and only then creates the counter, so the order of these steps matters. This
// test covers the tracker's and the splicer's settings, each with a fresh detector and counter.
TEST(PitchAllocation, AnalysesAllocateNothingAfterSetup) {
  for (const DetectorSetting& setting :
       {TrackerSetting(44100.0f), SplicerSetting(44100.0f, 37.0, false)}) {
    Pitch pitch;
    SetUpDetector(pitch, setting);
    const std::vector<float> x = Harmonics(220.0, 1, 6, 44100.0, 3 * pitch.GetSpan());
    // Sized before counting starts, so that the test's own storage is not counted.
    std::vector<PitchCandidate> candidates(6);
    const float* channel = x.data();
    const auto length = static_cast<unsigned>(x.size());
    unsigned period = 0;
    unsigned shape = 0;
    float rms = 0.0f;

    // The skip leaves the whole test, not just this setting.
    if (!AllocationCounter::Available()) GTEST_SKIP() << "the heap is the sanitizer's here";
    const AllocationCounter counter;
    for (int i = 0; i < 20; ++i) {  // enough to cycle the median history
      const int centre = static_cast<int>(pitch.GetSpan()) + 97 * i;
      // The three calls take different routes: candidates recorded, wrapping without candidates,
      // and the smoothed analysis. The 97 passed to each equals the step between centres.
      pitch.Analyze(&channel, 1, length, &period, &shape, 4, &rms, centre, 97, false, {}, {},
                    &candidates);
      pitch.Analyze(&channel, 1, length, &period, &shape, 4, &rms, centre, 97, true, {}, {},
                    nullptr);
      pitch.AnalyzeSmoothed(&channel, 1, length, &period, &shape, 4, &rms, centre, 97, false, {},
                            {});
    }
    EXPECT_EQ(counter.Count(), 0);
  }
}

TEST(PitchAllocation, TrackingAllocatesNothingAfterSetup) {
  PitchStreaming tracker;
  const DetectorSetting setting = TrackerSetting(44100.0f);
  SetUpDetector(tracker.GetDetector(), setting);
  tracker.Setup(2, 11025, 11025 + 1024 + 44100, setting.hop);
  const std::vector<float> x = Harmonics(180.0, 1, 6, 44100.0, 44100);
  // Both channels share one signal, and the pointer array must exist before the counter does.
  const std::vector<const float*> channels = {x.data(), x.data()};

  if (!AllocationCounter::Available()) GTEST_SKIP() << "the heap is the sanitizer's here";
  float sum = 0.0f;
  const AllocationCounter counter;
  // Feeds 44 whole blocks of 1000 samples and leaves out the last 100, asking for a pitch after
  // each block so that queries are counted along with processing.
  for (unsigned first = 0; first + 1000 <= x.size(); first += 1000) {
    tracker.Process(channels.data(), 1000, first);
    float strength = 0.0f;
    sum += tracker.PitchAt(first, &strength) + strength;
  }
  EXPECT_EQ(counter.Count(), 0);
  // Guards against an empty pass: a tracker that reported nothing would also allocate nothing.
  EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace vmOskel_v1_2::test
