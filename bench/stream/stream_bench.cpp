// The cost of whole streams through the public interface: 30 s of dense
// stereo music at 44100 Hz (or a 16-bit or float WAV file named on the command
// line), in blocks of 1024 frames on the calling thread. For each mode it
// prints how many times faster than real time a stream runs at three
// settings, the longest single processing call over those settings, the time
// to open a stream, the heap an open stream holds and how long it holds its
// input back, and what a new ratio before every block costs against a steady
// one. Every figure is the best of several runs (for the longest call
// too: each call's shortest duration over the runs, the longest of those), so
// that a hiccup of the machine does not count against the library.
//
// Usage: stream_bench [--runs=N] [--seconds=S] [--row=R] [--column=C] [--blocks]
//                     [--threads=T] [file.wav]
// --seconds sets the length of the generated music; --row (0 to 3) and
// --column (0 to 2) keep one mode and one setting, for a profiler; --blocks
// lists the longest calls of each setting; --threads also runs T streams of
// each mode at once on T threads. Other --options are ignored.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "oskel/engine.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;
using Clock = std::chrono::steady_clock;
using Audio = std::vector<std::vector<float>>;

constexpr unsigned kBlock = 1024;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads a PCM WAV file with 16-bit integer or 32-bit float samples; returns
// no channels for anything else.
Audio ReadWav(const std::string& path, unsigned& rate);

// Dense stereo music: chords of harmonic notes whose pitches change every
// half second, a drum pattern (noise bursts for snares and hats, decaying low
// sines for kicks) and a diffuse noise tail that differs between channels.
Audio Music(unsigned rate, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  Audio music(2, std::vector<float>(frames));
  const double roots[] = {110.0, 130.8, 98.0, 146.8, 123.5, 87.3};
  const double chord[] = {1.0, 1.26, 1.5, 2.0};
  const double twoPi = 6.283185307179586;
  std::uint32_t state = 12345;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  };
  std::vector<double> phase(4 * 5, 0.0);
  double kickPhase = 0.0;
  double tailLeft = 0.0;
  double tailRight = 0.0;
  const size_t beat = rate / 4;  // one step of the drum pattern: an eighth at 120 bpm
  for (size_t i = 0; i < frames; ++i) {
    const size_t bar = i / (rate / 2);
    const double root = roots[bar % 6];
    double tonal = 0.0;
    for (unsigned note = 0; note < 4; ++note) {
      for (unsigned harmonic = 1; harmonic <= 5; ++harmonic) {
        double& p = phase[note * 5 + harmonic - 1];
        p += twoPi * root * chord[note] * harmonic / rate;
        if (p > twoPi) p -= twoPi;
        tonal += 0.05 / harmonic * std::sin(p);
      }
    }
    const size_t inBeat = i % beat;
    const size_t step = (i / beat) % 8;
    const double since = static_cast<double>(inBeat) / rate;
    double drums = 0.0;
    if (step == 0 || step == 5) {  // kick: a falling low sine
      kickPhase += twoPi * (50.0 + 80.0 * std::exp(-since * 30.0)) / rate;
      drums += 0.5 * std::exp(-since * 12.0) * std::sin(kickPhase);
    }
    if (step == 2 || step == 6) drums += 0.35 * std::exp(-since * 25.0) * noise();  // snare
    drums += 0.08 * std::exp(-since * 120.0) * noise();                             // hat
    tailLeft = 0.999 * tailLeft + 0.004 * noise();
    tailRight = 0.999 * tailRight + 0.004 * noise();
    music[0][i] = static_cast<float>(tonal + drums + tailLeft);
    music[1][i] = static_cast<float>(0.9 * tonal + 0.95 * drums + tailRight);
  }
  return music;
}

struct Mode {
  const char* name;
  bool phaseVocoder;
  unsigned quality;
};

struct Setting {
  double ratio;
  double semitones;
  bool formants;
  bool ratioEveryBlock = false;  // a new ratio before every block, around ratio
};

struct RunResult {
  double seconds;
  std::vector<double> blockSeconds;  // each processing call's duration, in call order
};

ProcessingInfo* Open(OskelEngine& engine, const Mode& mode, unsigned channels, unsigned rate) {
  ProcessingInfo* stream = nullptr;
  engine.CreateProcessingInfo(&stream, channels, rate, mode.quality, mode.phaseVocoder, false,
                              37.0f, kBlock);
  return stream;
}

// One stream over the whole input and its drain.
RunResult RunOnce(OskelEngine& engine, const Mode& mode, const Setting& setting, Audio& input,
                  unsigned rate) {
  const unsigned channels = static_cast<unsigned>(input.size());
  const size_t frames = input[0].size();
  ProcessingInfo* stream = Open(engine, mode, channels, rate);
  engine.SetTimeRatio(stream, setting.ratio);
  engine.SetPitchShift(stream, setting.semitones);
  engine.SetFormantCorrection(stream, setting.formants);
  const unsigned room =
      engine.GetMaxOutputFrames(stream, kBlock, static_cast<float>(setting.ratio));
  Audio out(channels, std::vector<float>(room));
  Audio silence(channels, std::vector<float>(kBlock, 0.0f));
  std::vector<float*> inPointers(channels);
  std::vector<float*> outPointers(channels);
  std::vector<float*> silencePointers(channels);
  for (unsigned c = 0; c < channels; ++c) {
    inPointers[c] = input[c].data();
    outPointers[c] = out[c].data();
    silencePointers[c] = silence[c].data();
  }
  RunResult result{0.0, {}};
  const Clock::time_point start = Clock::now();
  for (size_t position = 0; position < frames || !engine.IsFinished(stream);) {
    const bool feeding = position < frames;
    if (setting.ratioEveryBlock) {
      const bool odd = (position / kBlock) % 2 != 0;
      engine.SetTimeRatio(stream, setting.ratio * (odd ? 1.02 : 0.98));
    }
    const unsigned n =
        feeding ? static_cast<unsigned>(std::min<size_t>(kBlock, frames - position)) : kBlock;
    const int32_t end = feeding && position + n == frames ? static_cast<int32_t>(n) : -1;
    unsigned produced = 0;
    const Clock::time_point blockStart = Clock::now();
    engine.Process(stream, feeding ? inPointers.data() : silencePointers.data(), n,
                   feeding ? static_cast<unsigned>(position) : 0, outPointers.data(), room, 0, end,
                   &produced, 0, nullptr);
    result.blockSeconds.push_back(SecondsSince(blockStart));
    if (feeding) position += n;
  }
  result.seconds = SecondsSince(start);
  engine.DestroyProcessingInfo(stream);
  return result;
}

struct OpenCost {
  double seconds;
  double megabytes;
};

// Heap bytes in use: small blocks in the arenas plus large blocks mapped alone.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

OpenCost MeasureOpen(OskelEngine& engine, const Mode& mode, unsigned channels, unsigned rate,
                     int runs) {
  OpenCost best{1e9, 0.0};
  for (int run = 0; run < runs; ++run) {
    const size_t before = HeapInUse();
    const Clock::time_point start = Clock::now();
    ProcessingInfo* stream = Open(engine, mode, channels, rate);
    best.seconds = std::min(best.seconds, SecondsSince(start));
    best.megabytes = static_cast<double>(HeapInUse() - before) / (1024.0 * 1024.0);
    engine.DestroyProcessingInfo(stream);
  }
  return best;
}

// The ten longest calls with their place in the stream, for finding what makes
// a call long.
void PrintSlowestBlocks(const std::vector<double>& blockSeconds) {
  std::vector<size_t> order(blockSeconds.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  const size_t shown = std::min<size_t>(10, order.size());
  std::partial_sort(order.begin(), order.begin() + shown, order.end(),
                    [&](size_t a, size_t b) { return blockSeconds[a] > blockSeconds[b]; });
  std::printf("\n  longest calls (call index: ms):");
  for (size_t i = 0; i < shown; ++i)
    std::printf(" %zu: %.2f", order[i], blockSeconds[order[i]] * 1e3);
  std::printf("\n  ");
}

// How long a stream holds its input back: the input frames it has taken when
// its first output appears, less the frames of that output, at ratio 1, in ms.
double MeasureDelay(OskelEngine& engine, const Mode& mode, Audio& input, unsigned rate) {
  const unsigned channels = static_cast<unsigned>(input.size());
  ProcessingInfo* stream = Open(engine, mode, channels, rate);
  const unsigned room = engine.GetMaxOutputFrames(stream, kBlock, 1.0f);
  Audio out(channels, std::vector<float>(room));
  std::vector<float*> inPointers(channels);
  std::vector<float*> outPointers(channels);
  for (unsigned c = 0; c < channels; ++c) {
    inPointers[c] = input[c].data();
    outPointers[c] = out[c].data();
  }
  size_t position = 0;
  unsigned produced = 0;
  while (produced == 0 && position + kBlock <= input[0].size()) {
    engine.Process(stream, inPointers.data(), kBlock, static_cast<unsigned>(position),
                   outPointers.data(), room, 0, -1, &produced, 0, nullptr);
    position += kBlock;
  }
  engine.DestroyProcessingInfo(stream);
  return 1e3 * static_cast<double>(position - produced) / rate;
}

// Times real time of each of several streams at ratio 1.25, run at once on
// threads of their own over one engine: the slowest stream's figure, best of
// the runs.
double SpeedSideBySide(OskelEngine& engine, const Mode& mode, Audio& input, unsigned rate,
                       unsigned streams, int runs) {
  const double duration = static_cast<double>(input[0].size()) / rate;
  const Setting setting{1.25, 0.0, false};
  double best = 0.0;
  for (int run = 0; run < runs; ++run) {
    std::vector<double> seconds(streams);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < streams; ++i) {
      threads.emplace_back(
          [&, i] { seconds[i] = RunOnce(engine, mode, setting, input, rate).seconds; });
    }
    for (std::thread& thread : threads)
      thread.join();
    best = std::max(best, duration / *std::max_element(seconds.begin(), seconds.end()));
  }
  return best;
}

// True when argument is option followed by a value, which text then points to.
bool OptionValue(const std::string& argument, const char* option, const char*& text) {
  if (argument.rfind(option, 0) != 0) return false;
  text = argument.c_str() + std::strlen(option);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  double seconds = 30.0;
  int onlyRow = -1;
  int onlyColumn = -1;
  bool printBlocks = false;
  unsigned threads = 0;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const char* text = nullptr;
    if (OptionValue(argument, "--runs=", text)) {
      runs = std::max(1, std::atoi(text));
    } else if (OptionValue(argument, "--seconds=", text)) {
      seconds = std::max(1.0, std::atof(text));
    } else if (OptionValue(argument, "--row=", text)) {
      onlyRow = std::atoi(text);
    } else if (OptionValue(argument, "--column=", text)) {
      onlyColumn = std::atoi(text);
    } else if (OptionValue(argument, "--threads=", text)) {
      threads = static_cast<unsigned>(std::max(0, std::atoi(text)));
    } else if (argument == "--blocks") {
      printBlocks = true;
    } else if (argument.rfind("--", 0) != 0) {
      file = argument;
    }
  }
  unsigned rate = 44100;
  Audio input = file.empty() ? Music(rate, seconds) : ReadWav(file, rate);
  if (input.empty() || input[0].empty()) {
    std::fprintf(stderr, "stream_bench: cannot read %s\n", file.c_str());
    return 1;
  }
  const unsigned channels = static_cast<unsigned>(input.size());
  const double duration = static_cast<double>(input[0].size()) / rate;

  double engineSeconds = 1e9;
  for (int run = 0; run < runs; ++run) {
    OskelEngine* probe = nullptr;
    const Clock::time_point start = Clock::now();
    OskelEngine::Create(&probe);
    engineSeconds = std::min(engineSeconds, SecondsSince(start));
    OskelEngine::Destroy(probe);
  }
  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);

  const Mode modes[] = {{"Time domain, 37 ms", false, 0},
                        {"Quality 10", true, 10},
                        {"Quality 0", true, 0},
                        {"Quality 2", true, 2}};
  const Setting settings[] = {{1.25, 0.0, false}, {1.0, 4.0, false}, {1.0, 4.0, true}};

  std::printf("%s: %u channels at %u Hz, %.1f s, blocks of %u frames, best of %d runs\n",
              file.empty() ? "generated music" : file.c_str(), channels, rate, duration, kBlock,
              runs);
  std::printf("engine created in %.3f ms\n\n", engineSeconds * 1e3);
  std::printf(
      "| Times real time | Ratio 1.25 | +4 semitones | +4 with formant correction |"
      " Worst block | Stream opens in | Stream memory | Delay |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (int row = 0; row < 4; ++row) {
    if (onlyRow >= 0 && row != onlyRow) continue;
    const Mode& mode = modes[row];
    std::printf("| %s |", mode.name);
    double worst = 0.0;
    for (int column = 0; column < 3; ++column) {
      const Setting& setting = settings[column];
      if (onlyColumn >= 0 && column != onlyColumn) {
        std::printf(" - |");
        continue;
      }
      RunResult best{1e9, {}};
      for (int run = 0; run < runs; ++run) {
        const RunResult result = RunOnce(*engine, mode, setting, input, rate);
        best.seconds = std::min(best.seconds, result.seconds);
        if (best.blockSeconds.empty()) best.blockSeconds = result.blockSeconds;
        for (size_t i = 0; i < best.blockSeconds.size() && i < result.blockSeconds.size(); ++i)
          best.blockSeconds[i] = std::min(best.blockSeconds[i], result.blockSeconds[i]);
      }
      if (printBlocks) PrintSlowestBlocks(best.blockSeconds);
      worst =
          std::max(worst, *std::max_element(best.blockSeconds.begin(), best.blockSeconds.end()));
      const double speed = duration / best.seconds;
      std::printf(speed < 10.0 ? " %.1f |" : " %.0f |", speed);
      std::fflush(stdout);
    }
    const OpenCost open = MeasureOpen(*engine, mode, channels, rate, runs);
    std::printf(" %.2f ms | %.2f ms | %.1f MB | %.0f ms |\n", worst * 1e3, open.seconds * 1e3,
                open.megabytes, MeasureDelay(*engine, mode, input, rate));
  }
  // The full table also shows what a ratio change before every block costs;
  // a run kept to one setting, as a profiler's, leaves it out.
  if (onlyColumn < 0) {
    std::printf(
        "\nA new ratio before every block (1.225 and 1.275 in turn) against a steady 1.25:");
    for (int row = 0; row < 4; ++row) {
      if (onlyRow >= 0 && row != onlyRow) continue;
      double steady = 1e9, changing = 1e9;
      for (int run = 0; run < runs; ++run) {
        steady = std::min(steady, RunOnce(*engine, modes[row], settings[0], input, rate).seconds);
        Setting everyBlock = settings[0];
        everyBlock.ratioEveryBlock = true;
        changing =
            std::min(changing, RunOnce(*engine, modes[row], everyBlock, input, rate).seconds);
      }
      std::printf(" %s %+.0f %%;", modes[row].name, 100.0 * (changing / steady - 1.0));
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  if (threads > 0) {
    std::printf("\n%u streams at once on %u threads, ratio 1.25, times real time of the slowest:",
                threads, threads);
    for (int row = 0; row < 4; ++row) {
      if (onlyRow >= 0 && row != onlyRow) continue;
      std::printf(" %s %.0f;", modes[row].name,
                  SpeedSideBySide(*engine, modes[row], input, rate, threads, runs));
    }
    std::printf("\n");
  }
  OskelEngine::Destroy(engine);
  return 0;
}

namespace {

std::uint32_t Little(const unsigned char* bytes, unsigned count) {
  std::uint32_t value = 0;
  for (unsigned i = count; i-- > 0;)
    value = (value << 8) | bytes[i];
  return value;
}

Audio ReadWav(const std::string& path, unsigned& rate) {
  std::FILE* handle = std::fopen(path.c_str(), "rb");
  if (handle == nullptr) return {};
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, handle)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(handle);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return {};
  unsigned format = 0, channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = Little(&bytes[at + 4], 4);
    const size_t body = at + 8;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
      format = Little(&bytes[body], 2);
      channels = Little(&bytes[body + 2], 2);
      rate = Little(&bytes[body + 4], 4);
      bits = Little(&bytes[body + 14], 2);
      if (format == 0xFFFE && size >= 26) format = Little(&bytes[body + 24], 2);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && channels > 0) {
      const bool pcm16 = format == 1 && bits == 16;
      const bool float32 = format == 3 && bits == 32;
      if (!pcm16 && !float32) return {};
      const size_t available = std::min<size_t>(size, bytes.size() - body);
      const size_t frames = available / (channels * bits / 8);
      Audio audio(channels, std::vector<float>(frames));
      for (size_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
          const unsigned char* sample = &bytes[body + (i * channels + c) * (bits / 8)];
          if (pcm16) {
            audio[c][i] = static_cast<std::int16_t>(Little(sample, 2)) / 32768.0f;
          } else {
            const std::uint32_t word = Little(sample, 4);
            std::memcpy(&audio[c][i], &word, sizeof word);
          }
        }
      }
      return audio;
    }
    at = body + size + (size & 1);
  }
  return {};
}

}  // namespace
