/*
 * Tests the planning of partition sizes and the partitioned convolver built on it, with
 * convolution by direct summation as the reference. Filter feeds a signal to a convolver in calls
 * of chosen lengths, and ExpectConvolution compares the result frame by frame with no offset, so
 * any added latency fails. Because a convolver keeps its input history between calls, a run can be
 * repeated only on a new, reset or copied one. Cases that compare two runs of the convolver use
 * the same cuts and ask for exact equality; those against the direct sum allow a rounding
 * tolerance.
 */
#include "dsp/convolution/partitioned_convolver.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/dsp/convolution/reference_signals.h"
#include "tests/dsp/design/fake_provider.h"
#include "tests/support/allocation_counter.h"

namespace {

using DSP::PartConvNoLock;
using testing_signals::Cuts;
using testing_signals::DirectConvolution;
using testing_signals::Noise;
using testing_signals::Peak;

using Channels = std::vector<std::vector<float>>;

// Each channel gets its own seed, so an output written to the wrong channel cannot match.
Channels NoiseChannels(int channels, int length, unsigned seed) {
  Channels signal;
  for (int ch = 0; ch < channels; ++ch) {
    signal.push_back(Noise(static_cast<std::size_t>(length), seed + static_cast<unsigned>(ch)));
  }
  return signal;
}

// The pointers lead into the signal's own buffers, so they hold only as long as its channels are
// not resized. The caller keeps offset plus the call's length within a channel.
std::vector<float*> Pointers(Channels& signal, int offset) {
  std::vector<float*> pointers;
  for (auto& channel : signal) {
    pointers.push_back(channel.data() + offset);
  }
  return pointers;
}

// Filter 0 over the whole input, cut into calls of the given lengths.
Channels Filter(PartConvNoLock& convolver, Channels input, const std::vector<int>& cuts) {
  // The input comes in by value because Process is handed pointers to non-const samples. There
  // must be at least one channel, and the cuts may not add up to more than its length; frames
  // beyond them would stay zero.
  Channels output(input.size(), std::vector<float>(input[0].size(), 0.0f));
  int done = 0;
  for (const int n : cuts) {
    std::vector<float*> in = Pointers(input, done);
    std::vector<float*> out = Pointers(output, done);
    convolver.Process(n, in.data(), out.data());
    done += n;
  }
  return output;
}

// The tolerance scales with the peak of the expected signal, since rounding error grows with the
// level and a long noise filter gives sums far above 1. A failed ASSERT leaves this helper only;
// the calling test goes on.
void ExpectConvolution(const Channels& output, const Channels& input,
                       const std::vector<float>& filter, const char* what) {
  for (std::size_t ch = 0; ch < input.size(); ++ch) {
    const std::vector<double> expected = DirectConvolution(input[ch], filter);
    const double tolerance = 1e-5 * Peak(expected);
    for (std::size_t t = 0; t < expected.size(); ++t) {
      ASSERT_NEAR(output[ch][t], expected[t], tolerance)
          << what << ", channel " << ch << " frame " << t;
    }
  }
}

// Orders are base-2 logarithms of partition sizes: minOrder 2 and maxOrder 4 allow partitions of
// 4, 8 and 16 taps.
struct PlanCase {
  const char* name;
  int taps;
  int minOrder;
  int maxOrder;
};

// In the last plan the sizes are 8, 8, 16 and 32, which cover 64 taps, and then fifteen of 64 for
// the other 936. Fourteen of those take 896, so the last one holds only 40 taps.
const PlanCase kPlans[] = {
    {"two partitions of 1024", 2048, 10, 10},
    {"doubling levels and one delay slot", 32, 2, 4},
    {"four delay slots", 40, 2, 3},
    {"a single partition", 3, 4, 4},
    {"a partial last partition and fifteen delay slots", 1000, 3, 6},
};

// Tests pick patterns by index, 4 being the mixed one, so reordering this list changes what they
// run.
const std::vector<int> kCutPatterns[] = {{1}, {7}, {100}, {1024}, {1, 300, 7, 1024, 64, 513}};

// Sizes start with two partitions of the smallest order, double up to the largest and then repeat
// that one until the taps are covered. For 40 taps with orders 2 to 3 that is 4 + 4 + 8 + 8 + 8 +
// 8. levelCount is the number of different sizes, here 2. delaySlotCount is the number of
// partitions of the largest allowed size, not counting one that opens the plan: 4 here, 1 for
// {1024, 1024}, and 0 for {4, 4, 8}, where 16 was allowed but not reached.
TEST(PartitionPlan, CutsTheResponseIntoDoublingPartitions) {
  struct Case {
    int taps;
    int minOrder;
    int maxOrder;
    std::vector<int> sizes;
    int levels;
    int delaySlots;
  };
  const Case cases[] = {
      {2048, 10, 10, {1024, 1024}, 1, 1},   {32, 2, 4, {4, 4, 8, 16}, 3, 1},
      {40, 2, 3, {4, 4, 8, 8, 8, 8}, 2, 4}, {3, 4, 4, {16}, 1, 0},
      {12, 2, 4, {4, 4, 8}, 2, 0},
  };
  for (const Case& c : cases) {
    DSP::PartitionPlan plan;
    DSP::PlanPartitions(c.taps, c.minOrder, c.maxOrder, plan);
    EXPECT_EQ(plan.sizes, c.sizes) << c.taps << " taps";
    EXPECT_EQ(plan.levelCount, c.levels) << c.taps << " taps";
    EXPECT_EQ(plan.delaySlotCount, c.delaySlots) << c.taps << " taps";
  }
}

TEST(PartConvNoLock, EqualsDirectConvolutionHoweverTheInputIsCut) {
  for (const PlanCase& plan : kPlans) {
    const std::vector<float> filter = Noise(static_cast<std::size_t>(plan.taps), 7);
    // Three filter lengths and 3000 frames more, so that even the shortest filter runs through
    // many blocks of its partition size.
    const Channels input = NoiseChannels(2, 3 * plan.taps + 3000, 11);
    for (const std::vector<int>& pattern : kCutPatterns) {
      // A new convolver for each pattern, as history left from the last run would add to the first
      // frames of this one.
      PartConvNoLock convolver(plan.taps, 2, 1, plan.minOrder, plan.maxOrder, nullptr, false);
      // SetFilter takes a table with one tap pointer per filter, so a single filter is passed as
      // the address of its pointer.
      const float* taps = filter.data();
      convolver.SetFilter(plan.taps, &taps, false, false);
      const Channels output =
          Filter(convolver, input, Cuts(pattern, static_cast<int>(input[0].size())));
      ExpectConvolution(output, input, filter, plan.name);
    }
  }
}

TEST(PartConvNoLock, EveryFilterReadsTheSameInput) {
  constexpr int kTaps = 300;
  constexpr int kFilters = 3;
  std::vector<std::vector<float>> filters(kFilters);
  std::vector<const float*> filterPointers(kFilters);
  for (int f = 0; f < kFilters; ++f) {
    filters[f] = Noise(kTaps, 20 + f);
    filterPointers[f] = filters[f].data();
  }
  PartConvNoLock convolver(kTaps, 2, kFilters, 3, 5, nullptr, false);
  convolver.SetFilter(kTaps, filterPointers.data(), false, false);

  Channels input = NoiseChannels(2, 2500, 31);
  std::vector<Channels> output(kFilters, Channels(2, std::vector<float>(input[0].size())));
  int done = 0;
  // 2500 frames with the mixed pattern give one full round of 1909 frames, then 1, 300, 7 and a
  // last call cut down to 283.
  for (const int n : Cuts(kCutPatterns[4], static_cast<int>(input[0].size()))) {
    std::vector<float*> in = Pointers(input, done);
    std::vector<std::vector<float*>> out(kFilters);
    // The outer tables only point into out, so out has to live until Convolve has returned.
    std::vector<float* const*> outTables(kFilters);
    for (int f = 0; f < kFilters; ++f) {
      out[f] = Pointers(output[f], done);
      outTables[f] = out[f].data();
    }
    // Convolve takes an input table per filter; here all three entries are the same table.
    std::vector<float* const*> inTables(kFilters, in.data());
    convolver.Convolve(n, inTables.data(), outTables.data());
    done += n;
  }
  for (int f = 0; f < kFilters; ++f) {
    ExpectConvolution(output[f], input, filters[f], "filter");
  }
}

// No SetFilter call is made. The input must come through undelayed and unscaled from the
// constructor's state alone.
TEST(PartConvNoLock, StartsAsTheIdentity) {
  PartConvNoLock convolver(64, 2, 1, 3, 5, nullptr, false);
  const Channels input = NoiseChannels(2, 500, 41);
  const Channels output = Filter(convolver, input, Cuts(kCutPatterns[1], 500));
  for (std::size_t ch = 0; ch < input.size(); ++ch) {
    for (std::size_t t = 0; t < input[ch].size(); ++t) {
      ASSERT_NEAR(output[ch][t], input[ch][t], 1e-6f) << "frame " << t;
    }
  }
}

// keepState false restarts from silence: afterwards the convolver is a fresh
// one. keepState true with the same plan keeps the history, so the new filter
// acts on input from before the change as well.
TEST(PartConvNoLock, SetFilterRestartsOrKeepsTheHistory) {
  constexpr int kTaps = 256;
  // 1500 is 93 * 16 + 12, so the change falls inside a block of the largest partition, not on its
  // boundary.
  constexpr int kSwitch = 1500;
  constexpr int kLength = 3000;
  const std::vector<float> before = Noise(kTaps, 51);
  const std::vector<float> after = Noise(kTaps, 52);
  const float* beforeTaps = before.data();
  const float* afterTaps = after.data();
  Channels input = NoiseChannels(1, kLength, 53);
  Channels tail = {std::vector<float>(input[0].begin() + kSwitch, input[0].end())};
  const std::vector<int> cuts = Cuts(kCutPatterns[2], kLength - kSwitch);

  // Reference for the restart: the new filter over the tail alone, with the same cuts, so that
  // equality can be exact.
  PartConvNoLock fresh(kTaps, 1, 1, 2, 4, nullptr, false);
  fresh.SetFilter(kTaps, &afterTaps, false, false);
  const Channels freshOutput = Filter(fresh, tail, cuts);

  for (const bool keepState : {false, true}) {
    PartConvNoLock convolver(kTaps, 1, 1, 2, 4, nullptr, false);
    convolver.SetFilter(kTaps, &beforeTaps, false, false);
    Channels head = {std::vector<float>(input[0].begin(), input[0].begin() + kSwitch)};
    // Run only to fill the history; the output is not needed.
    Filter(convolver, head, Cuts(kCutPatterns[2], kSwitch));
    convolver.SetFilter(kTaps, &afterTaps, keepState, false);
    const Channels output = Filter(convolver, tail, cuts);
    if (!keepState) {
      EXPECT_EQ(output, freshOutput);
      continue;
    }
    // Once the old filter's last contributions have left (a block of the
    // largest partition, 16 frames, in progress at the change, then its
    // overlap-add span of two more), the output is the new filter over the
    // whole input, the frames from before the change included.
    const std::vector<double> expected = DirectConvolution(input[0], after);
    // The first frame checked, t = 48, is frame 1548 of the whole input. With 256 taps its sum
    // reaches back to frame 1293, before the change at 1500, so a convolver that had dropped its
    // history would fail here.
    for (int t = 48; t < kLength - kSwitch; ++t) {
      ASSERT_NEAR(output[0][t], expected[kSwitch + t], 1e-5 * Peak(expected)) << "frame " << t;
    }
  }
}

TEST(PartConvNoLock, ResetAndCopiesReproduceTheirRun) {
  constexpr int kTaps = 1000;
  const std::vector<float> filter = Noise(kTaps, 61);
  const float* taps = filter.data();
  Channels input = NoiseChannels(2, 4000, 62);
  const std::vector<int> cuts = Cuts(kCutPatterns[4], 4000);

  PartConvNoLock convolver(kTaps, 2, 1, 3, 6, nullptr, false);
  convolver.SetFilter(kTaps, &taps, false, false);
  const Channels first = Filter(convolver, input, cuts);
  // Reset clears the history but keeps the filter: no SetFilter follows, and the next run must
  // repeat the first exactly.
  convolver.Reset();
  EXPECT_EQ(Filter(convolver, input, cuts), first);

  // Copies made mid-stream continue as their source does.
  convolver.Reset();
  // 1234 is not a multiple of even the smallest partition, 8, so the copies are made with blocks
  // partly filled.
  Channels head = {std::vector<float>(input[0].begin(), input[0].begin() + 1234),
                   std::vector<float>(input[1].begin(), input[1].begin() + 1234)};
  Filter(convolver, head, Cuts(kCutPatterns[1], 1234));
  PartConvNoLock copied(convolver);
  // Built with other taps, channels, filter count and orders, so assignment has to replace the
  // whole layout and not just the contents.
  PartConvNoLock assigned(64, 1, 2, 2, 3, nullptr, false);
  assigned = convolver;
  // The source runs on before either copy does. If they shared buffers with it, their history
  // would have moved along and the comparisons below would fail.
  const Channels continued = Filter(convolver, input, cuts);
  EXPECT_EQ(Filter(copied, input, cuts), continued);
  EXPECT_EQ(Filter(assigned, input, cuts), continued);
}

TEST(PartConvNoLock, InPlaceFormsMatchTheSeparateOutput) {
  constexpr int kTaps = 40;
  const std::vector<float> filter = Noise(kTaps, 71);
  const float* taps = filter.data();
  const Channels input = NoiseChannels(2, 700, 72);
  const std::vector<int> cuts = Cuts(kCutPatterns[4], 700);
  PartConvNoLock separate(kTaps, 2, 1, 2, 3, nullptr, false);
  separate.SetFilter(kTaps, &taps, false, false);
  const Channels expected = Filter(separate, input, cuts);

  PartConvNoLock channelTable(kTaps, 2, 1, 2, 3, nullptr, false);
  channelTable.SetFilter(kTaps, &taps, false, false);
  Channels io = input;
  // One channel with the same filter must give what channel 0 gives in the two-channel convolver,
  // so expected[0] serves as its reference too.
  PartConvNoLock mono(kTaps, 1, 1, 2, 3, nullptr, false);
  mono.SetFilter(kTaps, &taps, false, false);
  std::vector<float> monoIo = input[0];
  int done = 0;
  for (const int n : cuts) {
    std::vector<float*> table = Pointers(io, done);
    channelTable.Process(n, table.data());
    mono.Process(n, monoIo.data() + done);
    done += n;
  }
  EXPECT_EQ(io, expected);
  EXPECT_EQ(monoIo, expected[0]);
}

TEST(PartConvNoLock, ProvidersGiveTheSameOutput) {
  constexpr int kTaps = 1000;
  const std::vector<float> filter = Noise(kTaps, 81);
  const float* taps = filter.data();
  const Channels input = NoiseChannels(2, 3000, 82);
  const std::vector<int> cuts = Cuts(kCutPatterns[4], 3000);
  PartConvNoLock own(kTaps, 2, 1, 3, 6, nullptr, false);
  own.SetFilter(kTaps, &taps, false, false);
  const Channels expected = Filter(own, input, cuts);

  // Declared outside the block below, so the convolver is gone and has given its blocks back
  // before the provider's destructor looks for any left over.
  FakeProvider provider;
  {
    PartConvNoLock provided(kTaps, 2, 1, 3, 6, &provider, true);
    // Partitions of orders 3 to 6 need transforms of twice their size, hence orders 4 to 7. They
    // are prepared by the constructor, before any filter is set.
    EXPECT_EQ(provider.prepared, (std::set<int>{4, 5, 6, 7}));
    EXPECT_FALSE(provider.notified.empty());
    provided.SetFilter(kTaps, &taps, false, true);
    // Taken after SetFilter, so that the rise checked below comes from processing.
    const int getsBefore = provider.gets;
    EXPECT_EQ(Filter(provided, input, cuts), expected);
    EXPECT_GT(provider.gets, getsBefore);
    EXPECT_GT(provider.allocations, 0);
  }
}

TEST(PartConvNoLock, ProcessingAllocatesNothing) {
  if (!AllocationCounter::Available()) GTEST_SKIP() << "allocations are not counted here";
  constexpr int kTaps = 1000;
  const std::vector<float> filter = Noise(kTaps, 91);
  const float* taps = filter.data();
  PartConvNoLock convolver(kTaps, 2, 2, 3, 6, nullptr, false);
  const float* both[2] = {taps, taps};
  convolver.SetFilter(kTaps, both, false, false);
  Channels input = NoiseChannels(2, 4096, 92);
  Channels output = input;
  // Pointers allocates, so the tables are made before the counter and only their entries are
  // rewritten in the loop.
  std::vector<float*> in = Pointers(input, 0);
  std::vector<float*> out = Pointers(output, 0);
  AllocationCounter counter;
  // Thirteen calls of 300 frames; the last 196 frames are left over, since another call would run
  // past the end.
  for (int done = 0; done + 300 <= 4096; done += 300) {
    for (int ch = 0; ch < 2; ++ch) {
      in[static_cast<std::size_t>(ch)] = input[static_cast<std::size_t>(ch)].data() + done;
      out[static_cast<std::size_t>(ch)] = output[static_cast<std::size_t>(ch)].data() + done;
    }
    convolver.Process(300, in.data(), out.data());
  }
  EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
