#include "vocoder/micro_transience.h"

#include <algorithm>
#include <cmath>

#include "engine/stream/numeric.h"
#include "vocoder/micro_transience_kernels.h"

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
  const int rows = channels * static_cast<int>(kBandCount);
  bandHistory.Resize(rows, 0, static_cast<int>(historyLength), 0, true);
  for (HistorySums* history : {&sums, &squares}) {
    history->suffix.assign(static_cast<std::size_t>(rows) * (historyLength + 1), 0.0);
    history->lap.assign(static_cast<std::size_t>(rows), 0.0);
  }
  roots.assign(binCount, 0.0f);
  smoothed.Resize(channels, 0, static_cast<int>(kBandCount), 0, true);
  Reset();
}

void MicroTransience::Reset() {
  analyzer.Reset();
  bandHistory.Fill(0.0f);
  historyCursor = 0;
  TakeSuffixSums();
  smoothed.Fill(0.0f);
}

void MicroTransience::TakeSuffixSums() {
  const std::size_t stride = historyLength + 1;
  for (std::size_t row = 0; row < sums.lap.size(); ++row) {
    const float* history = bandHistory.Channel(static_cast<int>(row));
    double* sumFrom = sums.suffix.data() + row * stride;
    double* squaresFrom = squares.suffix.data() + row * stride;
    sumFrom[historyLength] = 0.0;
    squaresFrom[historyLength] = 0.0;
    for (unsigned i = historyLength; i-- > 0;) {
      const double value = history[i];
      sumFrom[i] = sumFrom[i + 1] + value;
      squaresFrom[i] = squaresFrom[i + 1] + value * value;
    }
    sums.lap[row] = 0.0;
    squares.lap[row] = 0.0;
  }
}

float MicroTransience::BandRatio(unsigned row, float sum) {
  bandHistory.Channel(static_cast<int>(row))[historyCursor] = sum;
  // A float's square is exact in double.
  const double newest = sum;
  sums.lap[row] += newest;
  squares.lap[row] += newest * newest;
  // The entries of the last lap that remain follow the one just replaced.
  const std::size_t older = row * (historyLength + 1) + historyCursor + 1;
  const auto total = static_cast<float>(sums.suffix[older] + sums.lap[row]);
  const float norm = std::sqrt(static_cast<float>(squares.suffix[older] + squares.lap[row]));
  return std::sqrt(static_cast<float>(historyLength)) * norm / (total + 1e-9f);
}

unsigned MicroTransience::Process(const float* const* in, float* const* out) {
  analyzer.Analyze(DSP::ReassignmentBlock{in, reassigned.Channels(), 0, 0});
  const unsigned rootedBins = bandBins[kBandCount];
  for (int channel = 0; channel < channelCount; ++channel) {
    const float* power = reassigned.Channel(channel);
    // The fourth root keeps loud bins from drowning the rest of the band.
    micro_transience::FourthRoots(rootedBins, power, roots.data());
    float* value = smoothed.Channel(channel);
    for (unsigned band = 0; band < kBandCount; ++band) {
      float sum = 0.0f;
      for (unsigned bin = bandBins[band]; bin < bandBins[band + 1]; ++bin)
        sum += roots[bin];
      const float ratio = BandRatio(static_cast<unsigned>(channel) * kBandCount + band, sum);
      value[band] += (ratio - value[band]) * 0.5f;
      out[channel][band] = value[band] * value[band];
    }
  }
  if (++historyCursor == historyLength) {
    historyCursor = 0;
    TakeSuffixSums();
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
