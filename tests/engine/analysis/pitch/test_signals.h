#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace vmOskel_v1_2::test {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sum of sines at harmonics first .. last of f0 with amplitudes 1/h.
inline std::vector<float> Harmonics(double f0, int first, int last, double sampleRate,
                                    std::size_t frames, double amplitude = 0.5) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0.0;
    for (int h = first; h <= last; ++h)
      sum += std::sin(kTwoPi * h * f0 * i / sampleRate) / h;
    out[i] = static_cast<float>(amplitude * sum);
  }
  return out;
}

inline std::vector<float> Sine(double hz, double sampleRate, std::size_t frames,
                               double amplitude = 0.5) {
  return Harmonics(hz, 1, 1, sampleRate, frames, amplitude);
}

// Uniform white noise in [-amplitude, amplitude].
inline std::vector<float> Noise(std::size_t frames, unsigned seed, double amplitude = 0.5) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  std::vector<float> out(frames);
  for (float& sample : out)
    sample = static_cast<float>(uniform(generator));
  return out;
}

// A tone whose fundamental slides exponentially from `from` to `to` Hz over
// the whole signal, with harmonics 1 .. 4 at amplitudes 1/h.
struct Glide {
  double from;
  double to;
  double sampleRate;
  std::size_t frames;

  double FrequencyAt(double frame) const {
    return from * std::pow(to / from, frame / static_cast<double>(frames));
  }

  std::vector<float> Render() const {
    const double duration = frames / sampleRate;
    const double rate = std::log(to / from) / duration;  // of the log frequency, per second
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = i / sampleRate;
      const double phase = kTwoPi * from * (std::exp(rate * t) - 1.0) / rate;
      double sum = 0.0;
      for (int h = 1; h <= 4; ++h)
        sum += std::sin(h * phase) / h;
      out[i] = static_cast<float>(0.4 * sum);
    }
    return out;
  }
};

}  // namespace vmOskel_v1_2::test
