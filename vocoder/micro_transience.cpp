#include "vocoder/micro_transience.h"

#include <algorithm>
#include <cmath>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {
namespace {

// The transform covers at least this much time, and has at least this many
// points so that its hop of a sixteenth is a whole sample.
constexpr float kWindowSeconds = 0.002f;
constexpr unsigned kMinFFTSize = 16;
constexpr unsigned kHopsPerWindow = 16;
constexpr float kGaussianWidth = 0.19f;
constexpr std::array<float, MicroTransience::kBandCount> kBandEdgesHz = {0.0f, 250.0f, 1000.0f,
                                                                         4000.0f, 10000.0f};

}  // namespace

void MicroTransience::Init(int channels, float rate, unsigned historySamples) {
  sampleRate = rate;
  channelCount = channels;
  fftSize = 8;
  while (kWindowSeconds * sampleRate > static_cast<float>(fftSize))
    fftSize *= 2;
  fftSize = std::max(fftSize, kMinFFTSize);
  binCount = fftSize / 2 + 1;
  hop = fftSize / kHopsPerWindow;

  // The analyser outputs the frame whose window has just passed completely.
  const int frames =
      RoundToInt(0.5f * static_cast<float>(fftSize) / static_cast<float>(hop) + 0.5f) + 1;
  analyzer.Init(DSP::ReassignmentConfig{channels, static_cast<int>(fftSize),
                                        static_cast<int>(fftSize), static_cast<int>(hop), frames});
  analyzer.SetGaussianWindow(kGaussianWidth);
  reassigned.Resize(channels, 0, static_cast<int>(2 * binCount), 0, true);

  for (unsigned edge = 0; edge < kBandCount; ++edge) {
    bandBins[edge] = static_cast<unsigned>(
        std::nearbyint(static_cast<double>(kBandEdgesHz[edge]) * fftSize / sampleRate));
  }
  bandBins[kBandCount] = static_cast<unsigned>(std::nearbyint(0.5 * fftSize));
  // At low rates the upper edges lie beyond the spectrum.
  for (unsigned& edge : bandBins)
    edge = std::min(edge, binCount);

  historyLength = std::max(1u, historySamples / hop);
  bandHistory.Resize(channels * static_cast<int>(kBandCount), 0, static_cast<int>(historyLength), 0,
                     true);
  scratch.assign(historyLength, 0.0f);
  smoothed.Resize(channels, 0, static_cast<int>(kBandCount), 0, true);
  Reset();
}

void MicroTransience::Reset() {
  analyzer.Reset();
  bandHistory.Fill(0.0f);
  smoothed.Fill(0.0f);
}

float MicroTransience::BandRatio(int channel, unsigned band, const float* power) {
  float* history =
      bandHistory.Channel(channel * static_cast<int>(kBandCount) + static_cast<int>(band));
  IPP::Move_Float(static_cast<int>(historyLength) - 1, history + 1, history);
  // The fourth root keeps loud bins from drowning the rest of the band.
  float sum = 0.0f;
  for (unsigned bin = bandBins[band]; bin < bandBins[band + 1]; ++bin) {
    sum += std::sqrt(std::sqrt(power[bin]));
  }
  history[historyLength - 1] = sum;
  IPP::Copy_Float(static_cast<int>(historyLength), history, scratch.data());
  const int count = static_cast<int>(historyLength);
  const float norm = IPP::NormL2_Float(count, scratch.data());
  const float total = IPP::Sum_Float(count, scratch.data());
  return std::sqrt(static_cast<float>(historyLength)) * norm / (total + 1e-9f);
}

unsigned MicroTransience::Process(const float* const* in, float* const* out) {
  analyzer.Analyze(DSP::ReassignmentBlock{in, reassigned.Channels(), 0, 0});
  for (int channel = 0; channel < channelCount; ++channel) {
    const float* power = reassigned.Channel(channel);
    float* value = smoothed.Channel(channel);
    for (unsigned band = 0; band < kBandCount; ++band) {
      const float ratio = BandRatio(channel, band, power);
      value[band] += (ratio - value[band]) * 0.5f;
      out[channel][band] = value[band] * value[band];
    }
  }
  // Each channel is pulled halfway towards the mean of all channels.
  for (unsigned band = 0; band < kBandCount; ++band) {
    float sum = 0.0f;
    for (int channel = 0; channel < channelCount; ++channel)
      sum += out[channel][band];
    const float mean = sum / static_cast<float>(channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
      out[channel][band] += (mean - out[channel][band]) * 0.5f;
    }
  }
  return kBandCount;
}

}  // namespace vmOskel_v1_2
