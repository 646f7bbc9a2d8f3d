// The phase vocoder's step, held bit for bit to its formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/phase_propagator.h"

namespace vmOskel_v1_2 {
namespace {

// The step as it reads: per region the previous frame's peak and the turn of
// the partial between the two peak positions, then every bin from the bin
// in the same place relative to the previous peak.
std::vector<float> PlainPropagate(int lastHa, int lastHs, int fftSize, int binsUsed,
                                  const ChannelSpectrum& sp) {
  const int bins = fftSize / 2 + 1;
  const float* m = sp.prevMagnitude.data();
  const auto omega = static_cast<float>(static_cast<double>(lastHa) * kTwoPi / fftSize);
  const auto g = static_cast<float>(1.0 / lastHa);
  std::vector<float> out(sp.phase.begin(), sp.phase.begin() + binsUsed);
  for (int k = 0; k < sp.peakCount; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int s = sp.regionStarts[index];
    const int e = sp.regionEnds[index];
    const int p = sp.peakBins[index];
    const int q = static_cast<int>(std::max_element(m + s, m + e + 1) - m);
    float qPos = static_cast<float>(q);
    if (q != 0 && q != bins - 1) {
      const float curvature = 2.0f * m[q] - m[q + 1] - m[q - 1];
      if (curvature != 0.0f) {
        qPos =
            std::clamp(qPos + (m[q + 1] - m[q - 1]) / (2.0f * curvature), qPos - 0.7f, qPos + 0.7f);
      }
    }
    const auto adv =
        static_cast<float>(0.5 * omega * (static_cast<double>(qPos) + sp.peakPositions[index]));
    for (int b = s; b < e; ++b) {
      const auto from = static_cast<std::size_t>(std::clamp(b + q - p, 0, bins - 1));
      const auto dev = static_cast<float>(
          static_cast<double>(sp.phase[static_cast<std::size_t>(b)]) - sp.prevPhase[from] - adv);
      const auto frequency = static_cast<float>(g * (static_cast<double>(adv) + PlainWrap(dev)));
      out[static_cast<std::size_t>(b)] =
          static_cast<float>(static_cast<double>(lastHs) * frequency + sp.synthPhase[from]);
    }
  }
  return out;
}

// Random frames with regions of the given lengths from bin `first` on; the
// previous frame's peak may sit anywhere in a region, so the source bins run
// off both ends of the spectrum. With `levels` > 0 the previous magnitudes
// take that many values only, so that regions hold equal maxima.
ChannelSpectrum RandomFrames(int bins, int first, const std::vector<int>& lengths, unsigned seed,
                             int levels) {
  ChannelSpectrum sp;
  sp.Init(bins);
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (std::size_t b = 0; b < static_cast<std::size_t>(bins); ++b) {
    sp.phase[b] = (uniform(generator) * 2.0f - 1.0f) * kPi;
    sp.prevPhase[b] = (uniform(generator) * 2.0f - 1.0f) * kPi;
    sp.synthPhase[b] = (uniform(generator) * 2.0f - 1.0f) * 200.0f;
    sp.prevMagnitude[b] = uniform(generator);
    if (levels > 0) sp.prevMagnitude[b] = std::floor(sp.prevMagnitude[b] * levels);
  }
  int start = first;
  for (const int length : lengths) {
    const auto k = static_cast<std::size_t>(sp.peakCount++);
    sp.regionStarts[k] = start;
    sp.regionEnds[k] = start + length;
    sp.peakBins[k] = start + static_cast<int>(uniform(generator) * length * 0.999f);
    sp.peakPositions[k] = static_cast<float>(sp.peakBins[k]) + uniform(generator) - 0.5f;
    start += length;
  }
  return sp;
}

TEST(PhasePropagator, MatchesTheFormulaBitForBit) {
  OnEveryInstructionSet([&] {
    constexpr int kFftSize = 256;
    constexpr int kBins = kFftSize / 2 + 1;
    struct Case {
      int lastHa, lastHs;
    };
    const Case cases[] = {{64, 64}, {64, 160}, {100, 37}, {1, 300}};
    // Regions from bin 0 to the last bin but one, a few short ones, one run
    // that leaves bins beside it alone, and many narrow ones.
    std::vector<int> narrow;
    for (int k = 0; k < 80; ++k)
      narrow.push_back(1 + k % 2);
    const std::vector<std::pair<int, std::vector<int>>> layouts = {
        {0, {20, 3, 1, 50, 9, 17, 28}}, {0, {kBins - 1}}, {40, {5, 5, 6, 1, 2}}, {3, narrow}};
    unsigned seed = 3;
    for (const Case& c : cases) {
      for (const auto& [first, lengths] : layouts) {
        for (const int levels : {0, 3}) {
          ChannelSpectrum sp = RandomFrames(kBins, first, lengths, ++seed, levels);
          // A NaN magnitude is never the maximum, but one at a region's start
          // is where the search stays.
          if (levels > 0) {
            sp.prevMagnitude[45] = std::nanf("");
            sp.prevMagnitude[static_cast<std::size_t>(first + lengths[0])] = std::nanf("");
          }
          const std::vector<float> expected =
              PlainPropagate(c.lastHa, c.lastHs, kFftSize, kBins, sp);
          PhasePropagator propagator;
          propagator.Init(kBins);
          propagator.Propagate(c.lastHa, c.lastHs, kFftSize, kBins, sp);
          for (std::size_t b = 0; b < expected.size(); ++b) {
            ASSERT_TRUE(SameFloat(sp.synthPhase[b], expected[b]))
                << "lastHa " << c.lastHa << " lastHs " << c.lastHs << " levels " << levels
                << " bin " << b;
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
