// The crossover and convolver at the phase vocoder's settings: four bands at
// 150, 800 and 4500 Hz by filters of 2048 taps, stereo, blocks of 1024 frames.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/convolution/crossover.h"
#include "dsp/convolution/partitioned_convolver.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBlock = 1024;
constexpr int kTaps = 2048;

// Each call seeds its own generator with 1, so runs are repeatable and two calls yield the same
// sequence from the start. One generator runs on through the channels, so they differ from each
// other.
std::vector<std::vector<float>> Noise(int channels, int length) {
  std::mt19937 generator(1);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<std::vector<float>> signal(static_cast<std::size_t>(channels),
                                         std::vector<float>(static_cast<std::size_t>(length)));
  for (auto& channel : signal) {
    for (float& sample : channel) {
      sample = uniform(generator);
    }
  }
  return signal;
}

// The pointers borrow the vectors' storage and own nothing. They hold only while signal lives and
// none of its channels is resized.
std::vector<float*> Pointers(std::vector<std::vector<float>>& signal) {
  std::vector<float*> pointers;
  pointers.reserve(signal.size());
  for (auto& channel : signal) {
    pointers.push_back(channel.data());
  }
  return pointers;
}

void BM_VocoderCrossoverStereo(benchmark::State& state) {
  static constexpr float kEdges[] = {150.0f, 800.0f, 4500.0f};
  DSP::Crossover crossover;
  crossover.SetFormat(kChannels, 44100, kBlock);
  crossover.Design(DSP::CrossoverSpec{4, kTaps, kEdges, 44100.0f, 0.1f, 9.0f, true});
  auto input = Noise(kChannels, kBlock);
  // Each of the two channels gets room for four bands of 1024 frames, 4096 samples in one run, and
  // the loop below touches the last of them, index 4095.
  auto output = Noise(kChannels, 4 * kBlock);
  std::vector<float*> in = Pointers(input);
  std::vector<float*> out = Pointers(output);
  for (auto _ : state) {
    crossover.Process(in.data(), kBlock, out.data());
    benchmark::DoNotOptimize(output[1][4 * kBlock - 1]);
  }
  // An item is a frame, not a sample: a stereo block counts as 1024 items, not 2048.
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_VocoderCrossoverStereo)->Unit(benchmark::kMicrosecond);

// One band's convolver alone: two partitions of 1024 taps.
void BM_ConvolverStereo2048Taps(benchmark::State& state) {
  DSP::PartConvNoLock convolver(kTaps, kChannels, 1, 10, 10, nullptr, false);
  const auto filter = Noise(1, kTaps);
  // taps points into filter, which outlives the loop, so the pointer stays valid for as long as
  // the convolver is in use.
  const float* taps = filter[0].data();
  convolver.SetFilter(kTaps, &taps, false, false);
  auto input = Noise(kChannels, kBlock);
  auto output = Noise(kChannels, kBlock);
  std::vector<float*> in = Pointers(input);
  std::vector<float*> out = Pointers(output);
  for (auto _ : state) {
    convolver.Process(kBlock, in.data(), out.data());
    benchmark::DoNotOptimize(output[1][kBlock - 1]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ConvolverStereo2048Taps)->Unit(benchmark::kMicrosecond);

}  // namespace
