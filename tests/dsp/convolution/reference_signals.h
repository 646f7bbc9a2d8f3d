#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

namespace testing_signals {

// Uniform noise in [-1, 1), the same for the same seed.
inline std::vector<float> Noise(std::size_t length, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> samples(length);
  for (float& sample : samples) {
    sample = uniform(generator);
  }
  return samples;
}

// y[t] = sum over k of h[k] x[t - k], for t below the input's length, in double.
inline std::vector<double> DirectConvolution(std::span<const float> x, std::span<const float> h) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t t = 0; t < x.size(); ++t) {
    const std::size_t taps = std::min(h.size(), t + 1);
    double sum = 0.0;
    for (std::size_t k = 0; k < taps; ++k) {
      sum += static_cast<double>(h[k]) * x[t - k];
    }
    y[t] = sum;
  }
  return y;
}

inline double Peak(std::span<const double> values) {
  double peak = 0.0;
  for (const double v : values) {
    peak = std::max(peak, std::abs(v));
  }
  return peak;
}

// Block lengths taken in turn until `total` frames are covered.
inline std::vector<int> Cuts(std::span<const int> pattern, int total) {
  std::vector<int> cuts;
  for (int done = 0, i = 0; done < total; ++i) {
    const int n = std::min(pattern[static_cast<std::size_t>(i) % pattern.size()], total - done);
    cuts.push_back(n);
    done += n;
  }
  return cuts;
}

}  // namespace testing_signals
