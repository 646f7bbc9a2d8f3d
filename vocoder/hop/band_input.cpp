/*
 * Fills the band rings block by block and reads frames back out of them, either in time order or
 * rotated so that the centre sample comes first in a transform buffer. Init fixes the ring length,
 * the latency and the number of active bands, which Write and the reads rely on, so it has to run
 * first. Write moves all rings and the input count on by the same number of frames, which lets one
 * index serve every band. The reads turn a stream position into that index and split their span
 * where the rings end. They take positions as given, so the caller must ask for frames the rings
 * still hold.
 */
#include "vocoder/hop/band_input.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"
#include "vocoder/hop/band_input_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// The crossover's band edges and filter design.
constexpr std::array<float, BandInput::kBandCount - 1> kBandEdgesHz = {150.0f, 800.0f, 4500.0f};
constexpr int kFilterLength = 2048;
constexpr float kTransitionMargin = 0.1f;
constexpr float kKaiserBeta = 9.0f;

}  // namespace

void BandInput::Init(int channelCount, unsigned sampleRate, int maxBlock, bool singleBand) {
  channels = channelCount;
  activeBands = singleBand ? 1 : kBandCount;
  // One block beyond a second: after a full block is appended, the sampleRate frames before it are
  // still held. At 48000 Hz with blocks of 1024 the length is 49024.
  ringLength = static_cast<int>(sampleRate) + maxBlock;
  crossover.SetFormat(channels, static_cast<int>(sampleRate), maxBlock);
  if (!singleBand) {
    DSP::CrossoverSpec spec;
    spec.bandCount = kBandCount;
    spec.filterLength = kFilterLength;
    spec.bandEdgesHz = kBandEdgesHz.data();
    spec.sampleRate = static_cast<float>(sampleRate);
    spec.transitionMargin = kTransitionMargin;
    spec.kaiserBeta = kKaiserBeta;
    spec.resetConvolvers = true;
    crossover.Design(spec);
  }
  latency = singleBand ? 0 : crossover.GetLatency();
  rings.resize(static_cast<std::size_t>(activeBands));
  for (DSP::DataTail& ring : rings) {
    ring.Resize(channels, static_cast<int>(sampleRate), ringLength, 0, true);
    // The crossover delays its output by its latency: starting that far
    // before the end puts input frame p at index p mod ringLength.
    ring.SetWritePos(ringLength - latency);
  }
  // Holds the bands of one block side by side, hence activeBands times the longest block.
  bandSplit.Resize(channels, static_cast<int>(sampleRate), activeBands * maxBlock, 0, true);
  // Keeps the count in step with the rings' write position. With a latency of 1000, the count
  // reaches 0 after 1000 frames, just as writing arrives at ring index 0.
  inputCount = -latency;
}

void BandInput::Write(float** in, unsigned n) {
  if (activeBands == 1) {
    rings[0].AppendCircular(in, n, 0);
  } else {
    float** bands = bandSplit.ChannelPointers(0);
    crossover.Process(in, static_cast<int>(n), bands);
    for (int band = 0; band < activeBands; ++band) {
      // The bands are spaced by this block's n, not by maxBlock: with n = 256, band 2 starts at
      // sample 512.
      rings[static_cast<std::size_t>(band)].AppendCircular(bands, n, band * static_cast<int>(n));
    }
  }
  inputCount += n;
}

int BandInput::RingIndex(std::int64_t position) const {
  // A frame centred near the stream's start begins at a negative position, for which plain % would
  // give a negative index. With a length of 49024, position -100 maps to 48924.
  return static_cast<int>(NonNegativeModulo(position, ringLength));
}

void BandInput::SumRings(int channel, int start, int count, const float* window, float* out) const {
  std::array<const float*, kBandCount> bands{};
  // Samples left before the rings' end. With a length of 49024, start 49000 and count 100, 24 are
  // read here and 76 from index 0; window and out move on by the same 24, so each sample keeps its
  // own weight.
  const int direct = std::min(count, ringLength - start);
  for (int band = 0; band < activeBands; ++band) {
    const auto b = static_cast<std::size_t>(band);
    bands[b] = rings[b].Channel(channel) + start;
  }
  band_input::SumBands(static_cast<std::size_t>(direct), bands.data(), activeBands, window, out);
  if (direct == count) return;
  for (int band = 0; band < activeBands; ++band) {
    const auto b = static_cast<std::size_t>(band);
    bands[b] = rings[b].Channel(channel);
  }
  band_input::SumBands(static_cast<std::size_t>(count - direct), bands.data(), activeBands,
                       window != nullptr ? window + direct : nullptr, out + direct);
}

void BandInput::SumRingProducts(int channel, int start, int count, const float* const* windows,
                                int windowOffset, bool fused, float* out) const {
  std::array<const float*, kBandCount> bands{};
  std::array<const float*, kBandCount> weights{};
  int done = 0;
  // At most two pieces, either side of the rings' end.
  while (done < count) {
    // The second pass wraps to index 0, while the window offset keeps growing with done so that
    // the weights run on without a break.
    const int index = (start + done) % ringLength;
    const int piece = std::min(count - done, ringLength - index);
    for (int band = 0; band < activeBands; ++band) {
      const auto b = static_cast<std::size_t>(band);
      bands[b] = rings[b].Channel(channel) + index;
      weights[b] = windows[band] + windowOffset + done;
    }
    band_input::SumBandProducts(static_cast<std::size_t>(piece), bands.data(), weights.data(),
                                activeBands, fused, out + done);
    done += piece;
  }
}

void BandInput::SumBandFrame(int channel, std::int64_t centre, int frameLength, float* out,
                             const float* window) const {
  // The centre lands at out[frameLength / 2]: a frame of 2048 centred on 5000 starts at position
  // 3976.
  SumRings(channel, RingIndex(centre - frameLength / 2), frameLength, window, out);
}

void BandInput::WindowBandGrains(int channel, std::int64_t centre, int frameLength,
                                 const float* const* windows, int fftSize, float* buffer) const {
  // Keeps the two halves from overlapping and the length of the cleared gap from going negative.
  assert(frameLength <= fftSize);
  const int half = frameLength / 2;
  const int start = RingIndex(centre - half);
  // A frame that crosses the rings' end rounds each product on its own, as
  // AddBandGrain does there.
  const bool fused = start + frameLength <= ringLength;
  // The frame's second half goes first, so the centre sample lands in buffer[0]. Its index is
  // taken from centre afresh because start + half may lie past the rings' end. For a frame of 1024
  // in a buffer of 4096, the halves fill 0 to 511 and 3584 to 4095. An odd frame length leaves out
  // its last sample.
  SumRingProducts(channel, RingIndex(centre), half, windows, half, fused, buffer);
  IPP::Zero_Float(fftSize - 2 * half, buffer + half);
  SumRingProducts(channel, start, half, windows, 0, fused, buffer + fftSize - half);
}

void BandInput::AddBandGrain(int channel, int band, std::int64_t centre, int frameLength,
                             const float* window, float gain, int fftSize, float* buffer) const {
  if (band >= activeBands) return;  // a band that carries no signal adds nothing
  const int half = frameLength / 2;
  const float* ring = rings[static_cast<std::size_t>(band)].Channel(channel);
  const int start = RingIndex(centre - half);
  float* tail = buffer + fftSize - half;
  // The direct products need a frame in one piece and a gain of exactly 1. WindowBandGrains uses
  // the same wrap test to choose its rounding, so a change to one must be made in both or their
  // results drift apart.
  if (start + frameLength <= ringLength && gain == 1.0f) {
    IPP::AddProduct_Float(half, ring + start + half, window + half, buffer);
    IPP::AddProduct_Float(half, ring + start, window, tail);
    return;
  }
  // Each half in at most two pieces, either side of the ring's end.
  AddScaledRing(ring, RingIndex(centre), window + half, gain, half, buffer);
  AddScaledRing(ring, start, window, gain, half, tail);
}

void BandInput::AddScaledRing(const float* ring, int start, const float* window, float gain,
                              int count, float* out) const {
  const int direct = std::min(count, ringLength - start);
  band_input::AddScaledProducts(static_cast<std::size_t>(direct), ring + start, window, gain, out);
  if (direct < count) {
    band_input::AddScaledProducts(static_cast<std::size_t>(count - direct), ring, window + direct,
                                  gain, out + direct);
  }
}

void BandInput::WindowSingleBandFrame(int channel, std::int64_t centre, int frameLength,
                                      const float* window, int fftSize, float* buffer) const {
  assert(frameLength <= fftSize);
  const int half = frameLength / 2;
  const int start = RingIndex(centre - half);
  float* tail = buffer + fftSize - half;
  // The shortcut reads ring 0 alone, so it holds just for a single active band. With four bands
  // the code below sums them all under the same window.
  if (activeBands == 1 && start + frameLength <= ringLength) {
    // The two halves are written whole; only the gap between them is cleared.
    const float* ring = rings[0].Channel(channel);
    IPP::Mul_Float(half, ring + start, window, tail);
    IPP::Mul_Float(half, ring + start + half, window + half, buffer);
    IPP::Zero_Float(fftSize - 2 * half, buffer + half);
    return;
  }
  // AddBandGrain adds to what the buffer holds, so the whole of it has to be cleared first.
  IPP::Zero_Float(fftSize, buffer);
  for (int band = 0; band < activeBands; ++band) {
    AddBandGrain(channel, band, centre, frameLength, window, 1.0f, fftSize, buffer);
  }
}

// The measures call this for a few samples at a time, so the sums are plain
// loops rather than calls of the vector kernels.
void BandInput::SumChannels(std::int64_t first, int count, float* const* out) const {
  const int start = RingIndex(first);
  // At most two pieces, either side of the rings' end.
  const int direct = std::min(count, ringLength - start);
  for (int channel = 0; channel < channels; ++channel) {
    float* sum = out[channel];
    // Band 0 is assigned and the later bands are added, so out needs no clearing beforehand.
    const float* ring = rings[0].Channel(channel);
    for (int i = 0; i < direct; ++i)
      sum[i] = ring[start + i];
    for (int i = direct; i < count; ++i)
      sum[i] = ring[i - direct];
    for (int band = 1; band < activeBands; ++band) {
      ring = rings[static_cast<std::size_t>(band)].Channel(channel);
      for (int i = 0; i < direct; ++i)
        sum[i] += ring[start + i];
      for (int i = direct; i < count; ++i)
        sum[i] += ring[i - direct];
    }
  }
}

}  // namespace vmOskel_v1_2
