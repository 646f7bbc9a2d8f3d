// One stream kept running past 2^32 input frames, to show that nothing
// degrades with age: position counters that outgrow 32 bits, rings that wrap
// many times, schedules far along the stream. A mono 440 Hz tone goes in at
// 8000 Hz at a time ratio of 1.25 in blocks of 1024 frames. At the end the
// program prints how many frames came out against how many the ratio asks
// for, the tone's pitch over the last second of output (from a direct DFT
// around 440 Hz), the processing speed of the first and the last hour, and
// the process's resident memory at the start and the end.
//
// Usage: long_run [--time-domain | --quality=Q] [--frames=N]
// It takes minutes to hours; it is not part of the test suite.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "oskel/engine.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;
using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 8000;
constexpr unsigned kBlock = 1024;
constexpr double kRatio = 1.25;
constexpr double kTone = 440.0;
constexpr double kTwoPi = 6.283185307179586;

// Resident set size of this process in megabytes, from /proc.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

// The frequency near 440 Hz with the strongest DFT bin over the samples, on a
// 0.05 Hz grid, refined by a parabola through the best bin and its neighbours.
double TonePitch(const std::vector<float>& samples) {
  const double step = 0.05;
  std::vector<double> power;
  for (double f = 400.0; f <= 480.0; f += step) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double w = 0.5 - 0.5 * std::cos(kTwoPi * i / samples.size());
      re += w * samples[i] * std::cos(kTwoPi * f * i / kRate);
      im -= w * samples[i] * std::sin(kTwoPi * f * i / kRate);
    }
    power.push_back(re * re + im * im);
  }
  const size_t best =
      static_cast<size_t>(std::max_element(power.begin(), power.end()) - power.begin());
  double offset = 0.0;
  if (best > 0 && best + 1 < power.size()) {
    const double a = power[best - 1], b = power[best], c = power[best + 1];
    offset = 0.5 * (a - c) / (a - 2.0 * b + c);
  }
  return 400.0 + (best + offset) * step;
}

}  // namespace

int main(int argc, char** argv) {
  bool phaseVocoder = true;
  unsigned quality = 10;
  std::uint64_t frames = (std::uint64_t{1} << 32) + 10 * kRate;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--time-domain") phaseVocoder = false;
    if (argument.rfind("--quality=", 0) == 0) quality = std::atoi(argument.c_str() + 10);
    if (argument.rfind("--frames=", 0) == 0)
      frames = std::strtoull(argument.c_str() + 9, nullptr, 10);
  }

  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  ProcessingInfo* stream = nullptr;
  engine->CreateProcessingInfo(&stream, 1, kRate, quality, phaseVocoder, false, 37.0f, kBlock);
  engine->SetTimeRatio(stream, kRatio);
  const unsigned room = engine->GetMaxOutputFrames(stream, kBlock, static_cast<float>(kRatio));
  std::vector<float> input(kBlock), output(room);
  float* in = input.data();
  float* out = output.data();

  const std::uint64_t hour = std::uint64_t{3600} * kRate;
  const std::uint64_t expected = static_cast<std::uint64_t>(std::llround(frames * kRatio));
  std::vector<float> lastSecond;
  std::uint64_t fed = 0, produced = 0;
  double firstHourSeconds = 0.0, lastHourSeconds = 0.0;
  const double startMegabytes = ResidentMegabytes();
  Clock::time_point hourStart = Clock::now();
  while (fed < frames || !engine->IsFinished(stream)) {
    const unsigned n = fed < frames
                           ? static_cast<unsigned>(std::min<std::uint64_t>(kBlock, frames - fed))
                           : kBlock;
    for (unsigned i = 0; i < n; ++i) {
      input[i] = fed < frames
                     ? 0.5f * static_cast<float>(std::sin(
                                  kTwoPi * kTone * std::fmod((fed + i) / double(kRate), 1.0)))
                     : 0.0f;
    }
    const int32_t end = fed < frames && fed + n == frames ? static_cast<int32_t>(n) : -1;
    unsigned got = 0;
    engine->Process(stream, &in, n, 0, &out, room, 0, end, &got, 0, nullptr);
    const bool feeding = fed < frames;
    const std::uint64_t before = fed;
    if (feeding) fed += n;
    produced += got;
    if (feeding && before / hour != fed / hour) {
      const double seconds = std::chrono::duration<double>(Clock::now() - hourStart).count();
      if (before < hour) firstHourSeconds = seconds;
      lastHourSeconds = seconds;
      hourStart = Clock::now();
      std::fprintf(stderr, "%.2f hours fed, %.1f s for the last hour, %.1f MB\n",
                   double(fed) / hour, seconds, ResidentMegabytes());
    }
    if (produced + 2 * kRate >= expected)
      lastSecond.insert(lastSecond.end(), output.begin(), output.begin() + got);
  }
  // The last second of the tone, leaving out the stream's fade at the end.
  if (lastSecond.size() > 2 * kRate) lastSecond.resize(lastSecond.size() - kRate);
  if (lastSecond.size() > kRate) lastSecond.erase(lastSecond.begin(), lastSecond.end() - kRate);

  std::printf("%s: %llu frames in, %llu out (ratio asks for %llu)\n",
              phaseVocoder ? "phase vocoder" : "time domain",
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(produced),
              static_cast<unsigned long long>(expected));
  std::printf("pitch over the last second: %.3f Hz (input 440 Hz)\n", TonePitch(lastSecond));
  std::printf(
      "first hour %.1f s, last hour %.1f s; resident memory %.1f MB at the start, %.1f MB at the "
      "end\n",
      firstHourSeconds, lastHourSeconds, startMegabytes, ResidentMegabytes());
  engine->DestroyProcessingInfo(stream);
  OskelEngine::Destroy(engine);
  return 0;
}
