// Phase locking of peak regions, held bit for bit to its formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/harmonic_aligner.h"

namespace vmOskel_v1_2 {
namespace {

// The locking as it reads: region by region, every bin but the peak.
void PlainLock(double ratio, int lastHa, int lastHs, float width, ChannelSpectrum& spectrum) {
  float g = 0.0f;
  if (ratio > 1.0)
    g = std::sqrt(PlainRamp(static_cast<float>(lastHs) / static_cast<float>(lastHa), 1.0f, 4.0f));
  const auto lo = static_cast<float>(0.5 * g / width + 0.5);
  const auto hi = static_cast<float>(4.0 * g / width + 0.5);
  float* psi = spectrum.synthPhase.data();
  const float* phi = spectrum.phase.data();
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int p = spectrum.peakBins[index];
    for (int b = spectrum.regionStarts[index]; b < spectrum.regionEnds[index]; ++b) {
      if (b == p) continue;
      const float r = PlainRamp(spectrum.peakiness[static_cast<std::size_t>(b)], lo, hi);
      psi[b] += r * PlainWrap(PlainWrap(phi[b] - phi[p]) + PlainWrap(psi[p] - psi[b]));
    }
  }
}

// A spectrum of `bins` with random phases and peakiness, cut into regions of
// the given lengths from bin `first` on, each with its peak somewhere inside;
// a negative length leaves that many bins out of every region.
ChannelSpectrum RandomRegions(int bins, int first, const std::vector<int>& lengths, unsigned seed) {
  ChannelSpectrum spectrum;
  spectrum.Init(bins);
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (int b = 0; b < bins; ++b) {
    const auto index = static_cast<std::size_t>(b);
    spectrum.phase[index] = (uniform(generator) * 2.0f - 1.0f) * kPi;
    spectrum.synthPhase[index] = (uniform(generator) * 2.0f - 1.0f) * 30.0f;
    spectrum.peakiness[index] = b % 9 == 0 ? 0.5f : 1.0f + 5.0f * uniform(generator);
  }
  int start = first;
  for (const int length : lengths) {
    if (length < 0) {
      start -= length;
      continue;
    }
    const auto k = static_cast<std::size_t>(spectrum.peakCount++);
    spectrum.regionStarts[k] = start;
    spectrum.regionEnds[k] = start + length;
    spectrum.peakBins[k] = start + static_cast<int>(uniform(generator) * length * 0.999f);
    // A peak's phase is left as it was, down to the sign of a zero.
    if (k % 3 == 0) spectrum.synthPhase[static_cast<std::size_t>(spectrum.peakBins[k])] = -0.0f;
    start += length;
  }
  return spectrum;
}

TEST(LockToPeaks, MatchesTheFormulaBitForBit) {
  OnEveryInstructionSet([&] {
    struct Case {
      double ratio;
      int lastHa, lastHs;
      float width;
    };
    // Compression locks fully; stretches lock by peakiness, the more
    // selectively the longer the synthesis hop was.
    const Case cases[] = {{0.5, 512, 256, 1.0f},
                          {1.0, 512, 512, 1.0f},
                          {1.5, 256, 512, 1.0f},
                          {2.0, 128, 512, 0.7f},
                          {4.0, 100, 900, 1.0f}};
    const std::vector<std::vector<int>> layouts = {{1},
                                                   {40},
                                                   {3, 1, 7, 2, 19, 5, 1, 33, 4},
                                                   {16, 16, 16},
                                                   {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
                                                   {4, -3, 6, 9, -1, 2, 20, -17, 1},
                                                   // up to the row's end, long and short
                                                   {100, 30, 17, 3, 1, 4}};
    unsigned seed = 1;
    for (const Case& c : cases) {
      for (const std::vector<int>& layout : layouts) {
        ChannelSpectrum fast = RandomRegions(160, 5, layout, ++seed);
        ChannelSpectrum plain = fast;
        LockToPeaks(c.ratio, c.lastHa, c.lastHs, c.width, fast);
        PlainLock(c.ratio, c.lastHa, c.lastHs, c.width, plain);
        for (std::size_t b = 0; b < fast.synthPhase.size(); ++b) {
          ASSERT_TRUE(SameFloat(fast.synthPhase[b], plain.synthPhase[b]))
              << "ratio " << c.ratio << " bin " << b << " seed " << seed;
        }
      }
    }
  });
}

TEST(LockToPeaks, CompressionRestoresTheAnalysisRelationToThePeak) {
  ChannelSpectrum spectrum = RandomRegions(64, 0, {10, 30, 24}, 77);
  LockToPeaks(0.5, 512, 256, 1.0f, spectrum);
  for (int k = 0; k < spectrum.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const auto p = static_cast<std::size_t>(spectrum.peakBins[index]);
    for (int b = spectrum.regionStarts[index]; b < spectrum.regionEnds[index]; ++b) {
      const auto bin = static_cast<std::size_t>(b);
      if (spectrum.peakiness[bin] <= 0.5f) continue;  // an unmeasured bin is left alone
      const double synthesisGap = spectrum.synthPhase[bin] - spectrum.synthPhase[p];
      const double analysisGap = spectrum.phase[bin] - spectrum.phase[p];
      EXPECT_LT(std::fabs(std::remainder(synthesisGap - analysisGap, 2.0 * M_PI)), 1e-4) << b;
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
