#include "dsp/convolution/crossover_bands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace DSP {
namespace {

// 0 Hz has no logarithm; it stands at -10 on the axis (about 45 microhertz).
constexpr float kLogOfZeroHz = -10.0f;
// A lowest edge at or below this empties band 0: band 0's upper transition and
// band 1's lower one move below the whole axis, so band 1 reaches down to 0 Hz.
constexpr float kLowestEdgeHz = 0.001f;
constexpr float kBelowAxis = -20.0f;

struct Span {
  float start;
  float end;
};

}  // namespace

BandTransitions CrossoverBandTransitions(std::span<const float> edges, int band, float sampleRate,
                                         float margin) {
  const int topBand = static_cast<int>(edges.size());
  assert(topBand >= 1 && band >= 0 && band <= topBand && margin <= 1.0f);
  const float logNyquist = std::log(sampleRate / 2.0f);
  const auto logEdge = [&](int k) { return std::log(edges[k]); };
  // The midpoints on either side of edge k: half the first edge below the
  // first edge, the Nyquist frequency above the top edge.
  const auto midBelow = [&](int k) {
    return k == 0 ? std::log(edges[0] / 2.0f) : (logEdge(k - 1) + logEdge(k)) / 2.0f;
  };
  const auto midAbove = [&](int k) {
    return k + 1 < topBand ? (logEdge(k) + logEdge(k + 1)) / 2.0f
                           : (logEdge(k) + logNyquist) / 2.0f;
  };
  const auto around = [&](int k) {
    const float centre = logEdge(k);
    const float halfWidth = (1.0f - margin) * std::min(centre - midBelow(k), midAbove(k) - centre);
    return Span{centre - halfWidth, centre + halfWidth};
  };

  Span low = band == 0 ? Span{kLogOfZeroHz, kLogOfZeroHz} : around(band - 1);
  Span high = band == topBand ? Span{logNyquist, logNyquist} : around(band);
  if (edges[0] <= kLowestEdgeHz) {
    if (band == 0) high = Span{kBelowAxis, kBelowAxis};
    if (band == 1) low = Span{kBelowAxis, kBelowAxis};
  }
  return BandTransitions{low.start, low.end, high.start, high.end};
}

void CrossoverBandTarget(const BandTransitions& t, float sampleRate, int length, float* target) {
  assert(length >= 2);
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int i = 0; i <= length / 2; ++i) {
    const float f = i == 0
                        ? kLogOfZeroHz
                        : std::log(static_cast<float>(i) * sampleRate / static_cast<float>(length));
    float value;
    if (t.lowEnd <= f && f <= t.highStart) {
      value = 1.0f;
    } else if (f <= t.lowStart || f >= t.highEnd) {
      value = 0.0f;
    } else if (f < t.lowEnd) {
      value = 0.5f - 0.5f * std::cos(kPi * (f - t.lowStart) / (t.lowEnd - t.lowStart));
    } else {
      value = 0.5f + 0.5f * std::cos(kPi * (f - t.highStart) / (t.highEnd - t.highStart));
    }
    target[i] = value;
  }
}

}  // namespace DSP
