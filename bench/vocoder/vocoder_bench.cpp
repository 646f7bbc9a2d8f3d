// Speed of phase-vocoder streams through the public interface: stereo music
// at 44100 Hz in blocks of 1024 frames. The "realtime" counter says how many
// seconds of input one second of processing takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "oskel/engine.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;

constexpr unsigned kRate = 44100;
constexpr unsigned kBlock = 1024;
constexpr size_t kFrames = 5 * kRate;
constexpr double kTwoPi = 6.283185307179586;

// Chords with noisy drum hits, different in the two channels.
std::vector<std::vector<float>> Music() {
  std::vector<std::vector<float>> channels(2, std::vector<float>(kFrames));
  std::uint32_t state = 1;
  for (size_t i = 0; i < kFrames; ++i) {
    // The unsigned product wraps modulo 2^32, so the noise is the same sequence on each run.
    state = state * 1664525u + 1013904223u;
    // Maps the 32-bit state to [-1, 1): 0 gives -1 and 2^31 gives 0.
    const double noise = state / 2147483648.0 - 1.0;
    const double t = static_cast<double>(i) / kRate;
    // The envelope restarts at 1 every 11025 frames, a quarter of a second at 44100 Hz, and falls
    // to 1/e after 800 frames, about 18 ms.
    const double hit = std::exp(-static_cast<double>(i % 11025) / 800.0);
    const double chord = 0.2 * std::sin(kTwoPi * 220 * t) + 0.15 * std::sin(kTwoPi * 277.2 * t) +
                         0.1 * std::sin(kTwoPi * 329.6 * t);
    channels[0][i] = static_cast<float>(chord + 0.3 * hit * noise);
    channels[1][i] = static_cast<float>(0.8 * chord + 0.3 * hit * noise * 0.9);
  }
  return channels;
}

// Callers fill this by position, as in {1.25, 0.0, false}, so the order of the fields matters.
struct Setting {
  double ratio;
  double semitones;
  bool formants;
};

// Runs the whole signal through a fresh stream in each iteration, so no state carries over from
// one pass to the next. Creating, configuring and destroying the stream happen with the timer
// paused.
void RunStream(benchmark::State& state, unsigned quality, Setting setting) {
  // Built on the first call only and then shared by all the benchmarks, outside the timed loop.
  static const std::vector<std::vector<float>> music = Music();
  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  // The 1 << 16 frames per channel must match the capacity passed to Process below.
  std::vector<std::vector<float>> out(2, std::vector<float>(1 << 16));
  float* outPointers[] = {out[0].data(), out[1].data()};
  double worstBlock = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    ProcessingInfo* stream = nullptr;
    engine->CreateProcessingInfo(&stream, 2, kRate, quality, true, false, 37.0f, kBlock);
    engine->SetTimeRatio(stream, setting.ratio);
    engine->SetPitchShift(stream, setting.semitones);
    engine->SetFormantCorrection(stream, setting.formants);
    state.ResumeTiming();
    // Only whole blocks are fed: 220500 frames hold 215 blocks of 1024, and the last 340 frames
    // are not used.
    for (size_t position = 0; position + kBlock <= kFrames; position += kBlock) {
      // The cast only satisfies the parameter type. The music is shared by later runs, which rely
      // on it staying unchanged.
      float* in[] = {const_cast<float*>(music[0].data()) + position,
                     const_cast<float*>(music[1].data()) + position};
      unsigned produced = 0;
      const auto start = std::chrono::steady_clock::now();
      engine->Process(stream, in, kBlock, 0, outPointers, 1 << 16, 0, -1, &produced, 0, nullptr);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Keeps the slowest single call over all iterations, which an average would hide.
      worstBlock = std::max(worstBlock, seconds);
      benchmark::DoNotOptimize(out[0].data());
    }
    state.PauseTiming();
    engine->DestroyProcessingInfo(stream);
    state.ResumeTiming();
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(kFrames) / kRate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["worst_block_ms"] = worstBlock * 1000.0;
  OskelEngine::Destroy(engine);
}

void Stretch(benchmark::State& state) {
  RunStream(state, static_cast<unsigned>(state.range(0)), {1.25, 0.0, false});
}
void Transpose(benchmark::State& state) {
  RunStream(state, static_cast<unsigned>(state.range(0)), {1.0, 4.0, false});
}
void TransposeWithFormants(benchmark::State& state) {
  RunStream(state, static_cast<unsigned>(state.range(0)), {1.0, 4.0, true});
}

BENCHMARK(Stretch)->Arg(0)->Arg(1)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Transpose)->Arg(0)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(TransposeWithFormants)->Arg(0)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
