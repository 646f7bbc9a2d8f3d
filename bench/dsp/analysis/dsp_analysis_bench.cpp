// Speed of the analysers in the vocoder's set-ups at 44100 Hz, one hop per
// iteration, on a mix of tones and noise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/analysis/oversampled_filterbank.h"
#include "dsp/analysis/reassignment_analyzer.h"
#include "dsp/analysis/transience.h"

namespace {

constexpr int kSignalLength = 1 << 14;

// Three partials over quiet noise, so that bins of every kind occur: ones that
// move, ones that stay and ones too weak to move.
std::vector<float> Signal(std::uint32_t seed) {
  std::vector<float> x(kSignalLength);
  std::uint32_t state = seed;
  for (int i = 0; i < kSignalLength; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = (state / 2147483648.0 - 1.0) * 0.05;
    x[i] = static_cast<float>(0.5 * std::sin(0.0713 * i) + 0.2 * std::sin(0.4121 * i) +
                              0.1 * std::sin(1.9 * i) + noise);
  }
  return x;
}

// One channel's hop of the micro-transience analyser: 128 points, hop 8, on
// the mix of partials (argument 1) or on silence (argument 0), where no bin moves.
void ReassignmentHop(benchmark::State& state) {
  DSP::ReassignmentAnalyzer analyzer;
  analyzer.Init({1, 128, 128, 8, 10});
  analyzer.SetGaussianWindow(0.19f);
  std::vector<float> x = Signal(1);
  if (state.range(0) == 0) std::fill(x.begin(), x.end(), 0.0f);
  std::vector<float> out(65);
  const float* in = x.data();
  float* row = out.data();
  int offset = 0;
  for (auto _ : state) {
    analyzer.Analyze({&in, &row, offset, 0});
    benchmark::DoNotOptimize(out.data());
    offset = offset + 8 == kSignalLength ? 0 : offset + 8;
  }
}
BENCHMARK(ReassignmentHop)->Arg(1)->Arg(0);

// One hop of the vocoder's stereo transience detector: 128 points, hop 32.
void TransienceHop(benchmark::State& state) {
  DSP::Transience detector;
  detector.InitByTime(2, 44100, 1024, 0.003f, 0.001f, 4, true);
  detector.SetBandGrouping(2);
  detector.SetOutputFFTSize(8192);
  const std::vector<float> left = Signal(1), right = Signal(2);
  const float* in[] = {left.data(), right.data()};
  std::vector<float> bands(static_cast<std::size_t>(detector.GetBandCount()));
  float* row = bands.data();
  int offset = 0;
  for (auto _ : state) {
    detector.Process(in, 32, offset, nullptr, &row);
    benchmark::DoNotOptimize(bands.data());
    offset = offset + 32 == kSignalLength ? 0 : offset + 32;
  }
}
BENCHMARK(TransienceHop);

}  // namespace
