#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsp/convolution/crossover.h"
#include "tests/dsp/convolution/reference_signals.h"

// Building blocks of the crossover tests: the vocoder's configuration, a
// driver that cuts the input into calls, and the bands computed directly
// from the designed filters.
namespace crossover_harness {

using DSP::Crossover;
using DSP::CrossoverSpec;
using testing_signals::Cuts;
using testing_signals::DirectConvolution;
using testing_signals::Noise;

using Channels = std::vector<std::vector<float>>;
using Bands = std::vector<Channels>;  // [band][channel][frame]

inline constexpr float kSampleRate = 44100.0f;
inline constexpr float kVocoderEdges[] = {150.0f, 800.0f, 4500.0f};
inline constexpr int kVocoderLatency = 1023;

// The phase-vocoder's crossover: four bands split at 150, 800 and 4500 Hz by
// filters of 2048 taps, in blocks of up to 1024 frames.
inline CrossoverSpec VocoderSpec() {
  return CrossoverSpec{4, 2048, kVocoderEdges, kSampleRate, 0.1f, 9.0f, true};
}

inline Crossover MakeCrossover(int channels, int maxBlock, const CrossoverSpec& spec) {
  Crossover crossover;
  crossover.SetFormat(channels, static_cast<int>(kSampleRate), maxBlock);
  crossover.Design(spec);
  return crossover;
}

inline Channels NoiseChannels(int channels, int length, unsigned seed) {
  Channels signal;
  for (int ch = 0; ch < channels; ++ch) {
    signal.push_back(Noise(static_cast<std::size_t>(length), seed + static_cast<unsigned>(ch)));
  }
  return signal;
}

// Splits the input with Process, cut into calls of the given lengths.
inline Bands Split(Crossover& crossover, const Channels& input, const std::vector<int>& cuts) {
  const int bands = crossover.GetBandCount();
  const std::size_t length = input[0].size();
  Bands result(static_cast<std::size_t>(bands), Channels(input.size(), std::vector<float>(length)));
  int done = 0;
  for (const int n : cuts) {
    Channels in(input.size());
    Channels out(input.size(), std::vector<float>(static_cast<std::size_t>(bands * n)));
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
    for (std::size_t ch = 0; ch < input.size(); ++ch) {
      in[ch].assign(input[ch].begin() + done, input[ch].begin() + done + n);
      inPointers.push_back(in[ch].data());
      outPointers.push_back(out[ch].data());
    }
    crossover.Process(inPointers.data(), n, outPointers.data());
    for (int b = 0; b < bands; ++b) {
      for (std::size_t ch = 0; ch < input.size(); ++ch) {
        std::copy_n(out[ch].begin() + b * n, n,
                    result[static_cast<std::size_t>(b)][ch].begin() + done);
      }
    }
    done += n;
  }
  return result;
}

inline Bands Split(Crossover& crossover, const Channels& input, int block) {
  const int pattern[] = {block};
  return Split(crossover, input, Cuts(pattern, static_cast<int>(input[0].size())));
}

// The bands as the designed filters give them, computed directly: bands
// 0 to N-2 are the input through their filters, the last band what they leave
// of the input delayed by the latency.
inline Bands ReferenceBands(const Crossover& crossover, const Channels& input) {
  const int bands = crossover.GetBandCount();
  const int latency = crossover.GetLatency();
  std::vector<std::vector<double>> sums(input.size(), std::vector<double>(input[0].size(), 0.0));
  Bands reference(static_cast<std::size_t>(bands));
  for (int b = 0; b + 1 < bands; ++b) {
    std::vector<float> taps;
    crossover.GetBandCoefficients(taps, static_cast<unsigned>(b));
    for (std::size_t ch = 0; ch < input.size(); ++ch) {
      const std::vector<double> filtered = DirectConvolution(input[ch], taps);
      for (std::size_t t = 0; t < filtered.size(); ++t) {
        sums[ch][t] += filtered[t];
      }
      reference[static_cast<std::size_t>(b)].emplace_back(filtered.begin(), filtered.end());
    }
  }
  for (std::size_t ch = 0; ch < input.size(); ++ch) {
    std::vector<float> last(input[0].size());
    for (std::size_t t = 0; t < last.size(); ++t) {
      const double delayed = t >= static_cast<std::size_t>(latency) ? input[ch][t - latency] : 0.0;
      last[t] = static_cast<float>(delayed - sums[ch][t]);
    }
    reference.back().push_back(last);
  }
  return reference;
}

inline void ExpectBandsNear(const Bands& actual, const Bands& expected, float tolerance,
                            const char* what) {
  for (std::size_t b = 0; b < expected.size(); ++b) {
    for (std::size_t ch = 0; ch < expected[b].size(); ++ch) {
      for (std::size_t t = 0; t < expected[b][ch].size(); ++t) {
        ASSERT_NEAR(actual[b][ch][t], expected[b][ch][t], tolerance)
            << what << ": band " << b << " channel " << ch << " frame " << t;
      }
    }
  }
}

}  // namespace crossover_harness
