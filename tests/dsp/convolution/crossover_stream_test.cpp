// The crossover as a stream: output layouts, offline splitting, its state
// across redesigns, resets, format changes and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/convolution/crossover.h"
#include "tests/dsp/convolution/crossover_harness.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace crossover_harness;

// Noise runs through crossovers built with the vocoder's spec, and the bands are compared either
// exactly with those of another crossover or within 1e-5 of values worked out from the input and
// the designed filters. A crossover carries its history from call to call, so the order and
// lengths of the calls belong to what is compared. The pointer tables built here refer into the
// signal's own buffers, which must stay alive and keep their size while a table is in use.
std::vector<float*> Pointers(Channels& signal, int offset) {
  std::vector<float*> pointers;
  for (auto& channel : signal) {
    pointers.push_back(channel.data() + offset);
  }
  return pointers;
}

TEST(CrossoverLayouts, EveryLayoutHoldsTheSameBands) {
  constexpr int kBands = 4;
  constexpr int kChannels = 2;
  constexpr int kOffset = 3;
  const Channels input = NoiseChannels(kChannels, 3000, 10);
  Crossover reference = MakeCrossover(kChannels, 1024, VocoderSpec());
  // The reference and every layout get the same uneven calls, so the comparison below can be exact
  // instead of within a tolerance.
  const std::vector<int> cuts = Cuts(std::vector<int>{1024, 300, 77}, 3000);
  const Bands expected = Split(reference, input, cuts);

  enum Layout { kChannelBands, kBandChannels, kFlatBands, kBandTails };
  for (const Layout layout : {kChannelBands, kBandChannels, kFlatBands, kBandTails}) {
    // A fresh crossover per layout starts from silence, as the reference did; one carried over
    // would still hold the end of the previous run.
    Crossover crossover = MakeCrossover(kChannels, 1024, VocoderSpec());
    // The same places in every table layout; the offset moves along them.
    Bands bands(kBands, Channels(kChannels, std::vector<float>(3000 + kOffset)));
    std::vector<std::vector<float*>> byChannel(kChannels, std::vector<float*>(kBands));
    std::vector<std::vector<float*>> byBand(kBands, std::vector<float*>(kChannels));
    std::vector<float*> flat(kBands * kChannels);
    for (int b = 0; b < kBands; ++b) {
      for (int ch = 0; ch < kChannels; ++ch) {
        // One buffer is reachable through three tables: band 2 of channel 1 is byChannel[1][2],
        // byBand[2][1] and flat[5].
        byChannel[ch][b] = byBand[b][ch] = flat[b * kChannels + ch] = bands[b][ch].data();
      }
    }
    std::vector<float**> channelTables, bandTables;
    for (auto& table : byChannel) {
      channelTables.push_back(table.data());
    }
    for (auto& table : byBand) {
      bandTables.push_back(table.data());
    }
    // The tails hold their own samples, so this layout leaves bands untouched and is read back
    // from the tails.
    std::vector<DSP::DataTail> tails(kBands);
    for (auto& tail : tails) {
      tail.Resize(kChannels, 0, 3000 + kOffset, 0, true);
    }

    Channels source = input;
    int done = 0;
    for (const int n : cuts) {
      std::vector<float*> in = Pointers(source, done);
      // Tables stay fixed while the offset advances: after a first call of 1024 frames the next
      // one writes from 1027.
      const int offset = done + kOffset;
      switch (layout) {
        case kChannelBands:
          crossover.ProcessToChannelBands(in.data(), n, channelTables.data(), offset);
          break;
        case kBandChannels:
          crossover.ProcessToBandChannels(in.data(), n, bandTables.data(), offset);
          break;
        case kFlatBands:
          crossover.ProcessToFlatBands(in.data(), n, flat.data(), offset);
          break;
        case kBandTails:
          crossover.ProcessToBandTails(in.data(), n, tails.data(), offset);
          break;
      }
      done += n;
    }
    for (int b = 0; b < kBands; ++b) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const float* got =
            (layout == kBandTails ? tails[b].Channel(ch) : bands[b][ch].data()) + kOffset;
        ASSERT_TRUE(std::equal(expected[b][ch].begin(), expected[b][ch].end(), got))
            << "layout " << layout << " band " << b << " channel " << ch;
      }
    }
  }
}

TEST(CrossoverOffline, AlignsTheBandsWithTheInputAndKeepsTheState) {
  constexpr int kCount = 5000;
  Channels input = NoiseChannels(2, kCount, 20);
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  std::vector<DSP::DataTail> bandOut(4);
  for (auto& band : bandOut) {
    band.Resize(2, 0, kCount, 0, true);
    // A sample that the offline call fails to write stays NaN, and NaN fails every ASSERT_NEAR.
    band.Fill(std::numeric_limits<float>::quiet_NaN());
  }
  std::vector<float*> in = Pointers(input, 0);
  crossover.ProcessOffline(in.data(), kCount, bandOut.data());

  // The reference of the input followed by silence, read a latency later.
  Channels padded = input;
  for (auto& channel : padded) {
    // The last sample read is 4999 + 1023 = 6022, so the reference needs 6023 frames.
    channel.resize(kCount + kVocoderLatency, 0.0f);
  }
  const Bands expected = ReferenceBands(crossover, padded);
  for (int b = 0; b < 4; ++b) {
    for (int ch = 0; ch < 2; ++ch) {
      for (int j = 0; j < kCount; ++j) {
        ASSERT_NEAR(bandOut[b].Channel(ch)[j], expected[b][ch][j + kVocoderLatency], 1e-5f)
            << "band " << b << " channel " << ch << " sample " << j;
      }
    }
  }

  // The stream continues from the end of the zero-padded offline blocks.
  Crossover streamed = MakeCrossover(2, 1024, VocoderSpec());
  Channels blocks = input;
  for (auto& channel : blocks) {
    // Flushing the latency takes 5000 + 1023 = 6023 frames, which fill six blocks of 1024, or 6144
    // frames.
    channel.resize(6 * 1024, 0.0f);
  }
  // The bands are dropped; this call only brings the second crossover to the same state.
  Split(streamed, blocks, 1024);
  const Channels next = NoiseChannels(2, 2048, 21);
  EXPECT_EQ(Split(crossover, next, 1024), Split(streamed, next, 1024));
}

TEST(CrossoverState, RedesignKeepsTheHistoryAndResetClearsIt) {
  const Channels first = NoiseChannels(2, 2048, 30);
  const Channels second = NoiseChannels(2, 1024, 32);
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  Split(crossover, first, 1024);
  // The same spec again, so that a difference in the output can only come from lost history.
  crossover.Design(VocoderSpec());
  const Bands redesigned = Split(crossover, second, 1024);
  crossover.Reset();
  const Bands reset = Split(crossover, second, 1024);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    for (int t = 0; t < kVocoderLatency; ++t) {
      float kept = 0.0f;
      float cleared = 0.0f;
      for (int b = 0; b < 4; ++b) {
        kept += redesigned[b][ch][t];
        cleared += reset[b][ch][t];
      }
      // The bands add up to the input delayed by 1023 frames. The first 1023 frames after the
      // redesign therefore come wholly from the earlier signal, frames 1025 to 2047, and after a
      // reset they are silent.
      ASSERT_NEAR(kept, first[ch][2048 - kVocoderLatency + t], 1e-5f) << "frame " << t;
      ASSERT_NEAR(cleared, 0.0f, 1e-5f) << "frame " << t;
    }
  }
}

TEST(CrossoverState, LongerBlocksAndNewChannelCountsKeepSplitting) {
  // Designed for blocks of 256, then given blocks of 1000: the delay line
  // grows and keeps its history.
  const Channels input = NoiseChannels(2, 6000, 40);
  Crossover crossover = MakeCrossover(2, 256, VocoderSpec());
  ExpectBandsNear(Split(crossover, input, Cuts(std::vector<int>{256, 256, 1000}, 6000)),
                  ReferenceBands(crossover, input), 1e-5f, "longer blocks");

  // Three channels on the designed crossover start again from silence.
  crossover.SetFormat(3, static_cast<int>(kSampleRate), 1024);
  const Channels three = NoiseChannels(3, 4000, 41);
  // The reference assumes silence before frame 0, so history left from the two-channel run would
  // show in the first frames. No Design call follows SetFormat: the filters must outlast the
  // change of format.
  ExpectBandsNear(Split(crossover, three, 1024), ReferenceBands(crossover, three), 1e-5f,
                  "three channels");
}

TEST(CrossoverState, IgnoresFilterLengthsItCannotDesign) {
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  std::vector<float> before;
  crossover.GetBandCoefficients(before, 1);
  // 2000 is not a power of two; 1 << 21 is one, but 1024 times the vocoder's length. After either,
  // the previous design must still be in force.
  for (const int length : {2000, 1 << 21}) {
    CrossoverSpec spec = VocoderSpec();
    spec.filterLength = length;
    crossover.Design(spec);
    std::vector<float> after;
    crossover.GetBandCoefficients(after, 1);
    EXPECT_EQ(crossover.GetLatency(), kVocoderLatency) << length;
    EXPECT_EQ(after, before) << length;
  }
}

TEST(CrossoverState, CopiesContinueAsTheirSource) {
  const Channels head = NoiseChannels(2, 1500, 50);
  const Channels tail = NoiseChannels(2, 3000, 52);
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  Split(crossover, head, 500);
  Crossover copied(crossover);
  // Starts with another channel count and block size, so the assignment has to replace the format
  // and buffers as well as the history.
  Crossover assigned = MakeCrossover(1, 64, VocoderSpec());
  assigned = crossover;
  // The source runs on first: if a copy shared its buffers, that copy would start from the end of
  // tail and differ.
  const Bands expected = Split(crossover, tail, 700);
  EXPECT_EQ(Split(copied, tail, 700), expected);
  EXPECT_EQ(Split(assigned, tail, 700), expected);
}

TEST(CrossoverState, ProcessingAllocatesNothing) {
  if (!AllocationCounter::Available()) GTEST_SKIP() << "allocations are not counted here";
  Crossover crossover = MakeCrossover(2, 1024, VocoderSpec());
  Channels input = NoiseChannels(2, 1024, 60);
  // Process puts a channel's bands one after another, n frames each, so a full block needs 4 *
  // 1024 samples.
  Channels output(2, std::vector<float>(4 * 1024));
  std::vector<float*> in = Pointers(input, 0);
  std::vector<float*> out = Pointers(output, 0);
  // Created after all buffers and pointer tables, because it counts every allocation of this
  // thread from here on.
  AllocationCounter counter;
  for (int block = 0; block < 8; ++block) {
    crossover.Process(in.data(), 1024, out.data());
  }
  // A shorter call after full blocks must not allocate either.
  crossover.Process(in.data(), 300, out.data());
  EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
