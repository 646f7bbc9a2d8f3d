// Drives a stream through the public interface the way a host does, for the
// tests: input in blocks with its end position, then silence until the stream
// finishes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "oskel/engine.h"

namespace oskel_test {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;

using Audio = std::vector<std::vector<float>>;  // one vector per channel

// The rate the tests work at unless they say otherwise.
constexpr double kRate = 44100.0;

struct EngineDeleter {
  void operator()(OskelEngine* engine) const { OskelEngine::Destroy(engine); }
};
using EnginePtr = std::unique_ptr<OskelEngine, EngineDeleter>;

inline EnginePtr MakeEngine() {
  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  return EnginePtr(engine);
}

struct StreamOptions {
  unsigned sampleRate = 44100;
  bool phaseVocoder = false;
  unsigned quality = 0;
  bool fineSplicing = false;
  float segmentMs = 37.0f;
};

// A stream that is destroyed with its owner.
class Stream {
 public:
  Stream(OskelEngine& owner, unsigned channels, const StreamOptions& options) : engine(owner) {
    engine.CreateProcessingInfo(&handle, channels, options.sampleRate, options.quality,
                                options.phaseVocoder, options.fineSplicing, options.segmentMs,
                                1024);
  }
  ~Stream() { engine.DestroyProcessingInfo(handle); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  ProcessingInfo* get() const { return handle; }
  OskelEngine* operator->() const { return &engine; }

 private:
  OskelEngine& engine;
  ProcessingInfo* handle = nullptr;
};

inline std::vector<float*> Pointers(Audio& audio, size_t offset = 0) {
  std::vector<float*> pointers;
  for (auto& channel : audio)
    pointers.push_back(channel.data() + offset);
  return pointers;
}

// Runs the whole input through Process in blocks of blockFrames, then feeds
// silence until the stream finishes. `beforeBlock` runs before each call with
// the input position reached.
inline Audio RunProcess(OskelEngine& engine, ProcessingInfo* stream, Audio input,
                        unsigned blockFrames,
                        const std::function<void(std::int64_t)>& beforeBlock = {}) {
  const size_t channels = input.size();
  const size_t frames = input.empty() ? 0 : input[0].size();
  const unsigned room = engine.GetMaxOutputFrames(stream, blockFrames, 8.0f);
  Audio out(channels, std::vector<float>(room));
  Audio result(channels);
  Audio silence(channels, std::vector<float>(blockFrames, 0.0f));
  std::vector<float*> outPointers = Pointers(out);
  size_t position = 0;
  for (int calls = 0; !engine.IsFinished(stream) && calls < 100000; ++calls) {
    if (beforeBlock) beforeBlock(static_cast<std::int64_t>(position));
    const bool real = position < frames;
    const unsigned count =
        real ? static_cast<unsigned>(std::min<size_t>(blockFrames, frames - position))
             : blockFrames;
    std::vector<float*> in = real ? Pointers(input, position) : Pointers(silence);
    const std::int32_t end =
        real && position + count == frames ? static_cast<std::int32_t>(count) : -1;
    unsigned produced = 0;
    engine.Process(stream, in.data(), count, 0, outPointers.data(), room, 0, end, &produced, 0,
                   nullptr);
    for (size_t c = 0; c < channels; ++c) {
      result[c].insert(result[c].end(), out[c].begin(), out[c].begin() + produced);
    }
    position += real ? count : 0;
  }
  return result;
}

// Runs a mono input through ProcessFixedOutput, offering inputChunk frames
// and asking for outputChunk frames a call, until the stream finishes.
inline std::vector<float> RunFixedOutput(OskelEngine& engine, ProcessingInfo* stream, Audio input,
                                         unsigned inputChunk, unsigned outputChunk) {
  const size_t frames = input[0].size();
  std::vector<float> out(outputChunk);
  float* outPointers[] = {out.data()};
  std::vector<float> result;
  size_t position = 0;
  for (int calls = 0; calls < 100000 && !engine.IsFinished(stream); ++calls) {
    const unsigned count = static_cast<unsigned>(std::min<size_t>(inputChunk, frames - position));
    std::vector<float*> in = Pointers(input, position);
    const std::int32_t end = position + count == frames ? static_cast<std::int32_t>(count) : -1;
    unsigned consumed = 0;
    unsigned produced = 0;
    // Until the end has arrived, a call may run out of input.
    engine.ProcessFixedOutput(stream, in.data(), count, &consumed, 0, outPointers, outputChunk,
                              &produced, 0, end, 0, nullptr);
    result.insert(result.end(), out.begin(), out.begin() + produced);
    position += consumed;
  }
  return result;
}

inline std::vector<float> Tone(size_t frames, double hz, double rate, float amplitude = 0.5f) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  }
  return samples;
}

inline std::vector<float> Noise(size_t frames, unsigned seed, float amplitude = 0.3f) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  std::vector<float> samples(frames);
  for (float& sample : samples)
    sample = uniform(generator);
  return samples;
}

// The energy at a frequency over a short window of a 44100 Hz signal, by
// direct correlation.
inline double EnergyAt(const std::vector<float>& samples, size_t from, size_t length, double hz) {
  double re = 0.0;
  double im = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / kRate;
    re += samples[from + i] * std::cos(phase);
    im += samples[from + i] * std::sin(phase);
  }
  return re * re + im * im;
}

inline double RmsDb(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

// Frequency of a steady tone from a straight line through its interpolated
// upward zero crossings.
inline double MeasureFrequency(const std::vector<float>& samples, size_t from, size_t to) {
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      crossings.push_back(static_cast<double>(i - 1) +
                          samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  const double n = static_cast<double>(crossings.size());
  double sumK = 0.0, sumT = 0.0, sumKK = 0.0, sumKT = 0.0;
  for (size_t k = 0; k < crossings.size(); ++k) {
    sumK += static_cast<double>(k);
    sumT += crossings[k];
    sumKK += static_cast<double>(k) * static_cast<double>(k);
    sumKT += static_cast<double>(k) * crossings[k];
  }
  const double period = (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
  return kRate / period;
}

// 10 log10 of the residue's energy over the reference's.
inline double ResidueDb(const std::vector<float>& actual, const std::vector<float>& reference,
                        size_t from, size_t to) {
  double residue = 0.0;
  double energy = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double difference = static_cast<double>(actual[i]) - reference[i];
    residue += difference * difference;
    energy += static_cast<double>(reference[i]) * reference[i];
  }
  return 10.0 * std::log10(residue / energy);
}

}  // namespace oskel_test
