#include "engine/analysis/pitch/spectral_change.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// Edges of the Bark bands in Hz; band b runs from edge b to edge b + 1.
constexpr std::array<double, SpectralChange::kBands + 1> kBarkBandEdges = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,
    1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700};

// A fall in a band's energy counts this much against a rise.
constexpr double kFallWeight = 0.1;

}  // namespace

void SpectralChange::Setup(float sampleRate, unsigned spectrumSize) {
  assert(sampleRate > 0.0f && spectrumSize >= 2);
  spectrumSize_ = spectrumSize;
  const unsigned nyquistBin = spectrumSize / 2;
  auto binOf = [&](double hz) {
    const int bin = RoundDoubleToInt(spectrumSize * hz / sampleRate);
    return std::min(static_cast<unsigned>(bin), nyquistBin);
  };
  for (int b = 0; b < kBands; ++b) {
    bandStart_[b] = binOf(kBarkBandEdges[b]);
    bandEnd_[b] = binOf(kBarkBandEdges[b + 1]);
  }
  bandEnergy_.fill(0.0f);
}

float SpectralChange::Measure(const float* spectrum, unsigned hop) {
  assert(spectrumSize_ > 0 && hop >= 1);
  float change = 0.0f;
  for (int b = 0; b < kBands; ++b) {
    float energy = 0.0f;
    for (unsigned j = bandStart_[b]; j < bandEnd_[b]; ++j) {
      const double re = spectrum[2 * j];
      const double im = spectrum[2 * j + 1];
      energy += static_cast<float>(re * re + im * im);
    }
    const double previous = bandEnergy_[b];
    const double weight = energy > previous ? 1.0 : kFallWeight;
    change += static_cast<float>(std::abs(energy - previous) * weight / (previous + energy + 1e-9));
    bandEnergy_[b] = energy;
  }
  // Windows further apart differ more; the change is taken per band and per
  // hop relative to the window length.
  const double perHop = kBands * static_cast<double>(hop) / spectrumSize_;
  return Ramp(static_cast<float>(change / perHop), 0.5f, 2.0f);
}

}  // namespace vmOskel_v1_2
