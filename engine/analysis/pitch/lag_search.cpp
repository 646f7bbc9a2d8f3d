#include "engine/analysis/pitch/lag_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/index_math.h"

namespace vmOskel_v1_2 {
namespace {

// Fourth root of a score (0 for negative scores), as two square roots in
// single precision.
float FourthRoot(float x) {
  const auto root = static_cast<float>(std::sqrt(static_cast<double>(std::max(x, 0.0f))));
  return static_cast<float>(std::sqrt(static_cast<double>(root)));
}

// How strongly two lags together speak for a shorter period: a tenth of the
// fourth power of the sum of their fourth roots, so both must score well.
float JointScore(std::span<const float> score, int a, int b) {
  const double sum = static_cast<double>(FourthRoot(score[a])) + FourthRoot(score[b]);
  return static_cast<float>(0.1 * (sum * sum) * (sum * sum));
}

}  // namespace

int BestLag(std::span<const float> score, int first, int last) {
  assert(first >= 0 && (last < first || last < static_cast<int>(score.size())));
  // The score is finite, so the first lane equal to the vector maximum is the
  // first strict maximum a scan would find. Short ranges are scanned.
  constexpr int kScanLength = 32;
  if (last - first < kScanLength) return DSP::ArgMaxInRange(score.data(), first, last);
  return first + IPP::MaxIndex_Float(last - first + 1, score.data() + first, nullptr);
}

void MaskFallingStart(std::span<float> score, unsigned maxLag) {
  assert(maxLag < score.size());
  for (unsigned i = 0; i < maxLag && score[i] > score[i + 1]; ++i)
    score[i] = kMaskedScore;
}

OctaveChoice CorrectOctave(std::span<const float> score, int peak, int minLag) {
  OctaveChoice choice{peak, 0.0f};
  const int half = peak / 2;
  if (half - 1 >= minLag) {
    const int halfLag = BestLag(score, half - 1, half + 1);
    const int threeHalves = 3 * peak / 2;
    const int threeHalfLag = BestLag(score, threeHalves - 2, threeHalves + 2);
    const float joint = JointScore(score, halfLag, threeHalfLag);
    if (joint > score[peak]) choice.lag = halfLag;
    const float chosen = score[choice.lag];
    if (chosen > 0.0f) {
      const auto ratio = static_cast<float>(static_cast<double>(joint) / chosen);
      if (ratio > 0.1f && ratio < 1.0f) choice.halfLagRatio = ratio;
    }
  }
  const int lag = choice.lag;
  if (lag / 2 - 1 >= minLag) {
    // A third of the lag is at least 1 here unless minLag is 1; lag 0 is no period.
    const int thirdLag = BestLag(score, std::max(lag / 3 - 1, 1), lag / 3 + 1);
    const int twoThirdsLag = BestLag(score, 2 * lag / 3 - 1, 2 * lag / 3 + 1);
    if (JointScore(score, thirdLag, twoThirdsLag) > score[lag]) choice.lag = thirdLag;
  }
  return choice;
}

PeakFit FitParabola(std::span<const float> score, int peak) {
  assert(peak >= 1 && peak + 1 < static_cast<int>(score.size()));
  const double below = score[peak - 1];
  const double at = score[peak];
  const double above = score[peak + 1];
  const auto slope = static_cast<float>(above - below);
  const auto curvature = static_cast<float>(2.0 * at - above - below);
  if (curvature == 0.0f) return {static_cast<float>(peak), score[peak]};
  const double offset = static_cast<double>(slope) / (2.0 * curvature);
  const double lowest = std::max(peak - 1, 1);
  const auto lag = static_cast<float>(std::clamp(peak + offset, lowest, peak + 1.0));
  // Near a flat edge of the search range the vertex runs away; its height is
  // then no better than the peak's own.
  const auto value =
      static_cast<float>(at + static_cast<double>(slope) * slope / (8.0 * curvature));
  return {lag, std::isfinite(value) ? value : score[peak]};
}

PeakRegion FindValleys(std::span<const float> score, int peak) {
  const double k = peak;
  int left = std::max(peak - 4, 0);
  while (left > 0.6 * k && score[left] <= score[left + 1])
    --left;
  int right = peak + 3;
  while (right < 1.8 * k && score[right + 1] <= score[right])
    ++right;
  return {left, right};
}

float StrongestRival(std::span<const float> score, int peak, PeakRegion region) {
  const double lag = peak;
  const int below = BestLag(score, RoundDoubleToInt(0.6 * lag) - 1, region.left);
  const int above = BestLag(score, region.right, RoundDoubleToInt(1.8 * lag) + 1);
  const int beyond = BestLag(score, RoundDoubleToInt(2.2 * lag) - 1, RoundDoubleToInt(2.8 * lag));
  return std::max({score[below], score[above], score[beyond], 0.0f});
}

void MaskRegion(std::span<float> score, PeakRegion region) {
  for (int i = region.left + 1; i <= region.right; ++i)
    score[i] = kMaskedScore;
}

}  // namespace vmOskel_v1_2
