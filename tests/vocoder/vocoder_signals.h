// Signals, runs and measurements for the phase-vocoder tests, on top of the
// engine tests' stream runner.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/engine/api/stream_runner.h"

namespace oskel_test {

struct VocoderSettings {
  unsigned quality = 1;
  double ratio = 1.0;
  double semitones = 0.0;
  bool formantCorrection = false;
  float formantShift = 0.0f;
  unsigned block = 1024;
};

inline Audio RunVocoder(const Audio& input, const VocoderSettings& settings,
                        const std::function<void(OskelEngine&, ProcessingInfo*)>& prepare = {}) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, static_cast<unsigned>(input.size()),
                StreamOptions{44100, true, settings.quality, false, 37.0f});
  engine->SetTimeRatio(stream.get(), settings.ratio);
  engine->SetPitchShift(stream.get(), settings.semitones);
  engine->SetFormantCorrection(stream.get(), settings.formantCorrection);
  engine->SetFormantShift(stream.get(), settings.formantShift);
  if (prepare) prepare(*engine, stream.get());
  return RunProcess(*engine, stream.get(), input, settings.block);
}

// The power within `width` Hz of hz over the power of everything else, in dB,
// of a Blackman-Harris-windowed stretch: bins near hz by direct DFT, the
// total by Parseval.
inline double PurityDb(const std::vector<float>& samples, size_t from, size_t length, double hz,
                       double width) {
  std::vector<double> windowed(length);
  double total = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double x = 2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / length;
    const double w =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    windowed[i] = w * samples[from + i];
    total += windowed[i] * windowed[i];
  }
  const double binHz = kRate / static_cast<double>(length);
  double near = 0.0;
  const long lo = std::lround(std::ceil((hz - width) / binHz));
  const long hi = std::lround(std::floor((hz + width) / binHz));
  for (long k = lo; k <= hi; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(k) *
                           static_cast<double>(i) / static_cast<double>(length);
      re += windowed[i] * std::cos(phase);
      im -= windowed[i] * std::sin(phase);
    }
    // Bins k and -k together hold the tone's power.
    near += 2.0 * (re * re + im * im) / static_cast<double>(length);
  }
  return 10.0 * std::log10(near / std::max(total - near, 1e-30));
}

// Silence with short noise bursts every `spacing` frames from `first` on.
inline std::vector<float> Bursts(size_t frames, size_t first, size_t spacing, size_t length,
                                 std::vector<size_t>* starts) {
  std::vector<float> samples(frames, 0.0f);
  const std::vector<float> noise = Noise(frames, 11, 0.5f);
  for (size_t start = first; start + length + spacing / 2 < frames; start += spacing) {
    starts->push_back(start);
    for (size_t i = 0; i < length; ++i)
      samples[start + i] = noise[start + i];
  }
  return samples;
}

// Where a burst begins: the first frame from `from` on whose 1 ms envelope
// reaches half the peak envelope within the next `span` frames.
inline double BurstOnset(const std::vector<float>& samples, size_t from, size_t span) {
  const size_t window = 44;
  std::vector<double> envelope;
  for (size_t i = from; i + window < std::min(samples.size(), from + span); ++i) {
    double sum = 0.0;
    for (size_t k = 0; k < window; ++k)
      sum += static_cast<double>(samples[i + k]) * samples[i + k];
    envelope.push_back(sum);
  }
  double peak = 0.0;
  for (const double value : envelope)
    peak = std::max(peak, value);
  for (size_t i = 0; i < envelope.size(); ++i) {
    if (envelope[i] >= 0.5 * peak) return static_cast<double>(from + i + window / 2);
  }
  return -1.0;
}

}  // namespace oskel_test
