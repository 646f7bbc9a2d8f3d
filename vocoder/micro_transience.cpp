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
  rootHistoryLength = std::sqrt(static_cast<float>(historyLength));
  rowCount = static_cast<unsigned>(channels) * kBandCount;
  bandHistory.assign(static_cast<std::size_t>(rowCount) * historyLength, 0.0f);
  for (HistorySums* history : {&sums, &squares}) {
    history->suffix.assign(static_cast<std::size_t>(rowCount) * (historyLength + 1), 0.0);
    history->lap.assign(rowCount, 0.0);
  }
  roots.Resize(channels, 0, static_cast<int>(binCount), 0, true);
  bandSums.assign(rowCount, 0.0f);
  smoothed.assign(rowCount, 0.0f);
  Reset();
}

void MicroTransience::Reset() {
  analyzer.Reset();
  std::fill(bandHistory.begin(), bandHistory.end(), 0.0f);
  historyCursor = 0;
  TakeSuffixSums();
  std::fill(smoothed.begin(), smoothed.end(), 0.0f);
}

void MicroTransience::TakeSuffixSums() {
  const std::size_t rows = rowCount;
  double* sumFrom = sums.suffix.data();
  double* squaresFrom = squares.suffix.data();
  for (std::size_t row = 0; row < rows; ++row) {
    sumFrom[historyLength * rows + row] = 0.0;
    squaresFrom[historyLength * rows + row] = 0.0;
  }
  for (std::size_t i = historyLength; i-- > 0;) {
    const float* history = bandHistory.data() + i * rows;
    for (std::size_t row = 0; row < rows; ++row) {
      const double value = history[row];
      sumFrom[i * rows + row] = sumFrom[(i + 1) * rows + row] + value;
      squaresFrom[i * rows + row] = squaresFrom[(i + 1) * rows + row] + value * value;
    }
  }
  std::fill(sums.lap.begin(), sums.lap.end(), 0.0);
  std::fill(squares.lap.begin(), squares.lap.end(), 0.0);
}

void MicroTransience::SumBands() {
  const unsigned rootedBins = bandBins[kBandCount];
  for (int channel = 0; channel < channelCount; ++channel) {
    // The fourth root keeps loud bins from drowning the rest of the band.
    micro_transience::FourthRoots(rootedBins, reassigned.Channel(channel), roots.Channel(channel));
  }
  // Every band's sum is one chain of adds in bin order; the chains of all
  // bands and channels are independent, so they are formed side by side.
  for (int channel = 0; channel < channelCount; ++channel) {
    const float* root = roots.Channel(channel);
    float* sum = bandSums.data() + static_cast<std::size_t>(channel) * kBandCount;
    for (unsigned band = 0; band < kBandCount; ++band) {
      float total = 0.0f;
      for (unsigned bin = bandBins[band]; bin < bandBins[band + 1]; ++bin)
        total += root[bin];
      sum[band] = total;
    }
  }
}

void MicroTransience::UpdateRatios() {
  const std::size_t rows = rowCount;
  float* slot = bandHistory.data() + historyCursor * rows;
  // The entries of the last lap that remain follow the ones just replaced.
  const double* sumsFrom = sums.suffix.data() + (historyCursor + 1) * rows;
  const double* squaresFrom = squares.suffix.data() + (historyCursor + 1) * rows;
  double* sumsLap = sums.lap.data();
  double* squaresLap = squares.lap.data();
  for (std::size_t row = 0; row < rows; ++row) {
    const float sum = bandSums[row];
    slot[row] = sum;
    // A float's square is exact in double.
    const double newest = sum;
    sumsLap[row] += newest;
    squaresLap[row] += newest * newest;
    const auto total = static_cast<float>(sumsFrom[row] + sumsLap[row]);
    const float norm = std::sqrt(static_cast<float>(squaresFrom[row] + squaresLap[row]));
    const float ratio = rootHistoryLength * norm / (total + 1e-9f);
    smoothed[row] += (ratio - smoothed[row]) * 0.5f;
  }
}

unsigned MicroTransience::Process(const float* const* in, float* const* out) {
  analyzer.Analyze(DSP::ReassignmentBlock{in, reassigned.Channels(), 0, 0});
  SumBands();
  UpdateRatios();
  if (++historyCursor == historyLength) {
    historyCursor = 0;
    TakeSuffixSums();
  }
  for (int channel = 0; channel < channelCount; ++channel) {
    const float* value = smoothed.data() + static_cast<std::size_t>(channel) * kBandCount;
    for (unsigned band = 0; band < kBandCount; ++band)
      out[channel][band] = value[band] * value[band];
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
