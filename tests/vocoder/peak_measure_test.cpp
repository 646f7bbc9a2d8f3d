// The harmonic alignment's per-peak measurement and decisions, held bit for
// bit to the formulas they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/peak_measure_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// Three kernel stages are checked against scalar formulas written out here, on every instruction
// set. The first measures each peak's phase deviation and prepares a harmonic guess with three
// candidate spacings; the second walks the peaks in order, using those guesses to track the
// harmonic spacing; the third turns the measures and the walk's results into accept or reject. The
// tests do not chain the stages: each builds its own inputs, so that rare branches are reached on
// purpose. This constant is the length of the random rows and also a limit that no peak exceeds.
constexpr int kBins = 700;

// Parallel rows indexed by bin. The measuring kernel looks them up through the list of peaks,
// whereas its results are indexed by peak.
struct Rows {
  std::vector<float> phase, synthesis, last, previous, binTransient, peakiness;
};

// Random rows whose histories shrink, grow and sit at 0 in turn, with
// transientness and peakiness on both sides of the noise rule's ramps.
Rows RandomRows(unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  Rows rows;
  for (int b = 0; b < kBins; ++b) {
    rows.phase.push_back((uniform(generator) * 2.0f - 1.0f) * kPi);
    // Synthesis phases reach 40, more than six turns, so the difference to the target needs real
    // wrapping.
    rows.synthesis.push_back((uniform(generator) * 2.0f - 1.0f) * 40.0f);
    // Despite its name this is a sign, 1 or -1, shared by both histories of a bin so that they lie
    // on the same side of 0.
    const float scale = uniform(generator) < 0.5f ? 1.0f : -1.0f;
    // Case 0 earns the bonus of 0.2 and case 1 normally that of 0.15. Cases 2 and 3 fall in size
    // from previous to last, but count as shrinking only if the new deviation is smaller still and
    // has the same sign.
    switch (b % 5) {
      case 0:
        rows.previous.push_back(0.0f), rows.last.push_back(0.0f);
        break;
      case 1:
        rows.previous.push_back(uniform(generator)), rows.last.push_back(0.0f);
        break;
      case 2:
        rows.previous.push_back(3.0f * scale), rows.last.push_back(2.0f * scale);
        break;
      case 3:
        rows.previous.push_back(0.2f * scale), rows.last.push_back(0.1f * scale);
        break;
      default:
        rows.previous.push_back(uniform(generator) - 0.5f);
        rows.last.push_back(uniform(generator) - 0.5f);
    }
    rows.binTransient.push_back(uniform(generator));
    rows.peakiness.push_back(1.0f + 6.0f * uniform(generator));
  }
  return rows;
}

TEST(MeasurePeaks, MatchesTheFormulasBitForBit) {
  OnEveryInstructionSet([&] {
    const Rows rows = RandomRows(5);
    std::vector<int> peaks;
    // The steps repeat as 4, 1, 2, giving 3, 7, 8, 10, 14 and so on, so the kernel has to gather
    // from unevenly spaced bins. The pattern has period 7 and the histories period 5, so peaks
    // meet all five history cases.
    for (int b = 3; b < kBins; b += 1 + b % 7)
      peaks.push_back(b);
    const std::size_t count = peaks.size();
    // The second member is the bin above which noisy peaks are free: 371 splits the peaks, kBins
    // frees none and 0 rules none out. The comparison is strict, and bin 371 is itself a peak, so
    // that edge is tested.
    for (const auto& [slope, freeAbove, spacing0] : {std::tuple{-0.0123f, 371, 9.37f},
                                                     {0.7071f, kBins, 3.1f},
                                                     {-2.5f, 0, 41.0f},
                                                     {0.1f, 100, 3e-5f}}) {
      std::vector<float> deviation(count), shrink(count), bonus(count), anyDeviation(count);
      std::vector<float> below(count), at(count), above(count);
      std::vector<float> guess(count);
      phase_kernels::MeasurePeaks(
          count, peaks.data(), slope, freeAbove, spacing0,
          {rows.phase.data(), rows.synthesis.data(), rows.last.data(), rows.previous.data(),
           rows.binTransient.data(), rows.peakiness.data()},
          {deviation.data(),
           shrink.data(),
           bonus.data(),
           anyDeviation.data(),
           guess.data(),
           {below.data(), at.data(), above.data()}});
      for (std::size_t k = 0; k < count; ++k) {
        const int peak = peaks[k];
        const auto bin = static_cast<std::size_t>(peak);
        // The product is exact in double and the sum is rounded to float at the end. Multiplying
        // in float would round earlier and could change the last bits.
        const auto target = static_cast<float>(static_cast<double>(slope) * peak + rows.phase[bin]);
        const float expectedDeviation = PlainWrap(target - rows.synthesis[bin]);
        ASSERT_TRUE(SameFloat(deviation[k], expectedDeviation)) << k;
        const float before = rows.previous[bin];
        const float last = rows.last[bin];
        // All comparisons are strict and need one sign throughout: 3, then 2, then 1.5 is
        // shrinking, while a repeated value or a change of sign is not.
        const bool shrinking =
            (before > last && last > expectedDeviation && expectedDeviation > 0.0f) ||
            (before < last && last < expectedDeviation && expectedDeviation < 0.0f);
        // Shrinking implies a deviation other than 0, so the division is reached only with a
        // usable divisor, and the ratio is above 1: 3 / 1.5 = 2.
        const float factor =
            shrinking ? 0.25f + 0.75f * PlainRamp(before / expectedDeviation, 1.0f, 4.0f) : 1.0f;
        ASSERT_TRUE(SameFloat(shrink[k], factor)) << k;
        ASSERT_EQ(bonus[k], last == 0.0f ? (before == 0.0f ? 0.2f : 0.15f) : 0.0f) << k;
        // The sum must exceed 1, so one term at 1 with the other at 0 is not enough to free a
        // peak.
        const float noisy = PlainRamp(rows.binTransient[bin], 0.4f, 0.7f) +
                            (1.0f - PlainRamp(rows.peakiness[bin], 2.0f, 6.0f));
        ASSERT_EQ(anyDeviation[k], noisy > 1.0f && peak > freeAbove ? 1.0f : 0.0f) << k;
        // No guess where the harmonic number's neighbours need not be floats.
        const float nearest = std::nearbyint(static_cast<float>(peak) / spacing0);
        // With the spacing of 3e-5 the limit is crossed inside the row: peaks from bin 252 up have
        // quotients of 8.4 million or more and expect NaN, lower ones a number.
        const float expected =
            std::fabs(nearest) < 8388608.0f ? nearest : std::numeric_limits<float>::quiet_NaN();
        // Plain equality would fail where NaN is expected, since NaN never equals itself.
        ASSERT_TRUE(SameFloat(guess[k], expected)) << k;
        const float* refined[] = {below.data(), at.data(), above.data()};
        for (int j = 0; j < 3; ++j) {
          // The harmonic can be 0 or -1 for low peaks, as when 3 / 41 rounds to 0. The formula
          // then runs into infinities or the root of a negative number, and the kernel must
          // produce the matching result.
          const float harmonic = expected + static_cast<float>(j - 1);
          const float perHarmonic = static_cast<float>(peak) / harmonic;
          // The higher the harmonic, the more the peak's own spacing counts against spacing0. A
          // peak at 168 as harmonic 16 with spacing0 10 has its own spacing of 10.5, the fourth
          // root is 2, and the result is 10.5 - 0.5 / 2 = 10.25.
          const float spacing =
              perHarmonic + (spacing0 - perHarmonic) / std::sqrt(std::sqrt(harmonic));
          ASSERT_TRUE(SameFloat(refined[j][k], spacing)) << k << " harmonic " << harmonic;
        }
      }
    }
  });
}

// The walk along the harmonic grid as the formula reads, one peak after another.
float PlainWalk(const std::vector<int>& peaks, float spacing, float spacing0,
                const std::vector<float>& guess, const std::vector<std::vector<float>>& refined,
                std::vector<float>& onHarmonic, std::vector<float>& distance) {
  // Each peak on a harmonic changes the spacing with which the next is judged, so the peaks must
  // be taken in order.
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const auto position = static_cast<float>(peaks[k]);
    const float quotient = position / spacing;
    // Halves round to even in the default rounding mode, so 2.5 becomes 2. Quotients outside the
    // usual range go through int, which has room for the roughly 30 million that 3000 / 1e-4
    // gives.
    const float harmonic = quotient >= 0.0f && quotient < 8388608.0f
                               ? std::nearbyint(quotient)
                               : static_cast<float>(static_cast<int>(std::nearbyint(quotient)));
    const float centre = harmonic * spacing;
    // Harmonic 0 never counts, and the peak must lie strictly within 2 bins. With spacing 9.37,
    // bin 20 is 1.26 from the centre at 18.74 and is on; bin 23 is 4.26 away and is off.
    const bool on = harmonic != 0.0f && centre - 2.0f < position && position < centre + 2.0f;
    onHarmonic[k] = on ? 1.0f : 0.0f;
    distance[k] = std::fabs(position - centre);
    // A peak off the grid still has its distance recorded, but leaves the spacing alone.
    if (!on) continue;
    const float offset = harmonic - guess[k];
    // Offsets -1, 0 and 1 pick the candidates below, at and above the guess: harmonic 6 with guess
    // 5 reads refined[2]. A NaN guess fails all three comparisons and falls through to the
    // formula.
    if (offset == 0.0f || offset == 1.0f || offset == -1.0f) {
      spacing = refined[static_cast<std::size_t>(offset + 1.0f)][k];
    } else {
      const float perHarmonic = position / harmonic;
      spacing = perHarmonic + (spacing0 - perHarmonic) / std::sqrt(std::sqrt(harmonic));
    }
  }
  return spacing;
}

// Peaks close together and far apart, with spacings that put harmonics under
// few or many of them, guesses that match the harmonic, miss it by one or
// more, or are NaN, and a spacing so small that the quotients leave the
// usual range.
TEST(WalkHarmonicGrid, MatchesTheFormulaBitForBit) {
  OnEveryInstructionSet([&] {
    std::mt19937 generator(23);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (const float spacing0 : {9.37f, 3.1f, 41.0f, 1e-4f}) {
      for (const int gap : {1, 3, 11}) {
        std::vector<int> peaks;
        // Gap 1 gives neighbouring bins, gap 11 steps of up to 11.
        for (int b = 2 + gap; b < 3000; b += 1 + static_cast<int>(uniform(generator) * gap))
          peaks.push_back(b);
        const std::size_t count = peaks.size();
        std::vector<float> guess(count);
        std::vector<std::vector<float>> refined(3, std::vector<float>(count));
        for (std::size_t k = 0; k < count; ++k) {
          const float nearest = std::nearbyint(static_cast<float>(peaks[k]) / spacing0);
          // The remainder keeps its sign, so seven peaks in a row get guesses shifted by 0, -2,
          // -1, 0, 1, 2, 0: some hit a candidate and some need the formula. The candidates are
          // random rather than computed by the formula, which shows up a kernel that takes the
          // wrong path.
          const int miss = static_cast<int>(k % 7) - 3;
          guess[k] = k % 13 == 0 ? std::nanf("") : nearest + static_cast<float>(miss % 3);
          for (std::size_t j = 0; j < 3; ++j)
            refined[j][k] = spacing0 * (0.97f + 0.06f * uniform(generator));
        }
        // The flags are 0 or 1, so an entry the kernel leaves unwritten stays at 0.5 and fails.
        std::vector<float> onHarmonic(count, 0.5f), distance(count, 0.5f);
        std::vector<float> plainOn(count), plainDistance(count);
        // The walk is given only the guesses and candidate spacings; the other measures are null,
        // so it must not read them.
        const float spacing = phase_kernels::WalkHarmonicGrid(
            count, peaks.data(), spacing0, spacing0,
            {nullptr,
             nullptr,
             nullptr,
             nullptr,
             guess.data(),
             {refined[0].data(), refined[1].data(), refined[2].data()}},
            onHarmonic.data(), distance.data());
        const float plainSpacing =
            PlainWalk(peaks, spacing0, spacing0, guess, refined, plainOn, plainDistance);
        ASSERT_TRUE(SameFloat(spacing, plainSpacing)) << spacing0 << " gap " << gap;
        for (std::size_t k = 0; k < count; ++k) {
          ASSERT_EQ(onHarmonic[k], plainOn[k]) << spacing0 << " gap " << gap << " at " << k;
          ASSERT_TRUE(SameFloat(distance[k], plainDistance[k])) << spacing0 << " at " << k;
        }
      }
    }
  });
}

// The decisions from the measures and the grid places: random peaks on and
// off harmonics, with distances on both sides and at the ends of the ramp,
// bonuses, shrinking deviations and free peaks, and deviations exactly at
// their tolerance.
TEST(DecidePeaks, MatchesTheFormulasBitForBit) {
  OnEveryInstructionSet([&] {
    std::mt19937 generator(17);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    constexpr std::size_t kPeaks = 203;
    constexpr float kNear = 0.7f;
    constexpr float kFar = 2.0f;
    // Larger than pi, the limit of the random deviations, so a free peak is accepted whatever its
    // deviation.
    constexpr float kAll = 10.0f;
    std::vector<float> deviation(kPeaks), shrink(kPeaks), bonus(kPeaks), anyDeviation(kPeaks);
    std::vector<float> onHarmonic(kPeaks), distance(kPeaks), nearTolerance(kPeaks),
        farTolerance(kPeaks);
    const float bonuses[] = {0.0f, 0.15f, 0.2f};
    const float distances[] = {kNear, kFar, 0.0f, 1.3f};
    for (std::size_t k = 0; k < kPeaks; ++k) {
      onHarmonic[k] = k % 3 == 0 ? 0.0f : 1.0f;
      // Every fifth peak takes a listed distance in turn, so 0.7 and 2.0 hit the ramp's ends
      // exactly; the rest reach 2.5, past the far end.
      distance[k] = k % 5 == 0 ? distances[k / 5 % 4] : 2.5f * uniform(generator);
      nearTolerance[k] = kPi * uniform(generator);
      farTolerance[k] = kPi * uniform(generator);
      shrink[k] = k % 4 == 0 ? 1.0f : 0.25f + 0.75f * uniform(generator);
      // Only peaks with k % 3 == 1 can have a bonus, in turn 0, 0.15 and 0.2 for k = 1, 4 and 7.
      bonus[k] = bonuses[k % 3 == 1 ? k / 3 % 3 : 0];
      anyDeviation[k] = k % 11 == 0 ? 1.0f : 0.0f;
      deviation[k] = (uniform(generator) * 2.0f - 1.0f) * kPi;
    }
    const auto tolerance = [&](std::size_t k) {
      const float ramp = PlainRamp(distance[k], kNear, kFar);
      float t = onHarmonic[k] != 0.0f
                    ? nearTolerance[k] + ramp * (farTolerance[k] - nearTolerance[k])
                    : farTolerance[k];
      // The order matters: shrinking scales the tolerance first, the bonus is taken from the
      // scaled value, and a free peak overrides both.
      t *= shrink[k];
      // The bonus is a share of the smaller of t and pi - t, which keeps the tolerance from
      // passing pi. With bonus 0.2, t = 1 becomes 1.2, but t = 3 only about 3.028.
      if (bonus[k] != 0.0f) t += bonus[k] * (kPi - t < t ? kPi - t : t);
      return anyDeviation[k] != 0.0f ? kAll : t;
    };
    // Some deviations sit exactly on their tolerance, either sign.
    for (std::size_t k = 2; k < kPeaks; k += 7)
      deviation[k] = (k % 2 == 0 ? 1.0f : -1.0f) * tolerance(k);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{17}, kPeaks}) {
      // One guard value past the peaks decided.
      std::vector<float> accepted(count + 1, 0.5f), next(count + 1, 0.5f);
      phase_kernels::DecidePeaks(count,
                                 {deviation.data(),
                                  shrink.data(),
                                  bonus.data(),
                                  anyDeviation.data(),
                                  nullptr,
                                  {nullptr, nullptr, nullptr}},
                                 {onHarmonic.data(), distance.data(), nearTolerance.data(),
                                  farTolerance.data(), kNear, kFar, kAll},
                                 accepted.data(), next.data());
      for (std::size_t k = 0; k < count; ++k) {
        const bool take = std::fabs(deviation[k]) <= tolerance(k);
        ASSERT_EQ(accepted[k], take ? 1.0f : 0.0f) << count << " peaks, at " << k;
        // An accepted peak passes on 0; a rejected one passes on its deviation unchanged.
        ASSERT_TRUE(SameFloat(next[k], take ? 0.0f : deviation[k])) << count << " at " << k;
      }
      ASSERT_EQ(accepted[count], 0.5f) << "wrote past " << count;
      ASSERT_EQ(next[count], 0.5f) << "wrote past " << count;
    }
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
