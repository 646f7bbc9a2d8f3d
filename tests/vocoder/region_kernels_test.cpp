// The region kernels against the plain per-region formulas, bit for bit, on
// every instruction set this processor runs: region tables of many lengths
// (empty regions, one bin, many vectors), counts around the vector widths,
// scores on both sides of the reset threshold and rows that end right after
// the last region.
#include "vocoder/hop/region_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/stream/numeric.h"
#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

// Checks four kernels that work on tables of bin regions: scoring, weighting, spreading a value
// and resetting phases. Each test body runs once per Highway target in the list below. It builds
// seeded random tables and rows, works out the expected output with scalar loops, calls the kernel
// on the same input and compares the bits of the results. The seed grows with each draw, so a run
// can be repeated exactly while the shapes get different data.
class RegionKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, RegionKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Comparing the patterns tells -0 from 0 and lets a NaN equal itself, which a float comparison
// would not.
std::uint32_t Bits(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// A failed assertion leaves only this helper, so the calling test goes on with its next shape. The
// size check comes first because the loop indexes both vectors by the length of one.
void ExpectSameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                    const char* what) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(Bits(actual[i]), Bits(expected[i])) << what << " at " << i;
}

// A table of touching regions from bin `first` with lengths drawn up to
// `longest` (0 included), each with its peak somewhere inside it.
struct Table {
  // A region covers start up to but not including end, so an empty one has the two equal.
  std::vector<int> starts;
  std::vector<int> ends;
  std::vector<int> peaks;
  int bins = 0;  // the end of the last region
};

// Each region starts where the one before ended. From bin 2 with lengths 3 and 0, the starts are 2
// and 5, the ends 5 and 5, and bins is 5. The empty region's peak is its start, 5, which is
// already one past the last region, so tests that read magnitudes at peaks need rows of bins + 1.
Table MakeTable(int count, int first, int longest, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> length(0, longest);
  Table table;
  int bin = first;
  for (int k = 0; k < count; ++k) {
    const int n = length(generator);
    table.starts.push_back(bin);
    table.ends.push_back(bin + n);
    // The distribution includes both limits, hence n - 1. An empty region must not reach it, as
    // the range 0 to -1 is invalid.
    table.peaks.push_back(bin +
                          (n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(generator) : 0));
    bin += n;
  }
  table.bins = bin;
  return table;
}

std::vector<float> Uniform(int n, float lo, float hi, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  std::vector<float> out(static_cast<std::size_t>(n));
  for (float& x : out)
    x = value(generator);
  return out;
}

// The longest length is itself among those drawn, and 0 is too, so any shape can contain empty
// regions.
struct Shape {
  int count;
  int longest;
};
const Shape kShapes[] = {{0, 4}, {1, 1}, {3, 5}, {7, 12}, {8, 3}, {17, 40}, {33, 20}, {250, 9}};

TEST_P(RegionKernels, ScoresAreThePlainFormula) {
  unsigned seed = 1;
  for (const Shape& shape : kShapes) {
    const Table table = MakeTable(shape.count, 2, shape.longest, seed++);
    const int bins = table.bins + 1;
    const std::vector<float> previous = Uniform(bins, 0.0f, 2.0f, seed++);
    std::vector<float> magnitude = Uniform(bins, 0.0f, 3.0f, seed++);
    // A few regions rise steeply, so that the rise ramp runs its whole way.
    for (int k = 0; k < shape.count; k += 3) {
      // The factor follows the region number: region 0 keeps its magnitudes, region 3 is
      // multiplied by 4 and region 6 by 7, which raises their energies 16 and 49 times.
      for (int bin = table.starts[k]; bin < table.ends[k]; ++bin)
        magnitude[bin] *= 1.0f + static_cast<float>(k % 7);
    }
    const unsigned sampleRate = 44100;
    const int fftSize = 2048 * (1 + shape.count % 3);
    const int overlapCount = 4;
    const float readiness = 0.9f;
    std::vector<float> expected(static_cast<std::size_t>(shape.count));
    for (int k = 0; k < shape.count; ++k) {
      const int start = table.starts[k];
      const int end = table.ends[k];
      // The sums run bin by bin in single precision. Float addition depends on its order, so
      // adding the same bins in another order could change the last bits.
      float previousEnergy = 0.0f;
      float energy = 0.0f;
      float sum = 0.0f;
      for (int bin = start; bin < end; ++bin) {
        previousEnergy += previous[bin] * previous[bin];
        energy += magnitude[bin] * magnitude[bin];
        sum += magnitude[bin];
      }
      const float peakHz =
          static_cast<float>(static_cast<double>(sampleRate) * table.peaks[k] / fftSize);
      // The allowed rise shrinks as the peak's frequency grows. Up to 1500 Hz it is 25 / 4 = 6.25,
      // at 2500 Hz 13.5 / 4 = 3.375, and from 3500 Hz on it stays at 2 / 4 = 0.5.
      const float allowed = std::clamp(25.0f - (peakHz - 1500.0f) / 2000.0f * 23.0f, 2.0f, 25.0f) /
                            static_cast<float>(overlapCount);
      // With 0.5 allowed, the ramp's limits are 1.5 and 1.75 times the previous energy. The 1e-9
      // keeps the limits apart when the previous energy is 0.
      const float rise = Ramp(energy, previousEnergy * (1.0f + allowed),
                              1e-9f + previousEnergy * (1.0f + 1.5f * allowed));
      // The ratio is about 1 for a flat region and grows as the energy gathers in fewer bins: four
      // bins of 1 give 4 / 4 = 1, a single 2 among three zeros gives 4 / 2 = 2. For an empty
      // region the 1e-9 turns 0 / 0 into 0.
      const float peaked =
          Ramp(std::sqrt(energy * static_cast<float>(end - start)) / (1e-9f + sum), 1.0f, 1.5f);
      // With rise and peaked both 0 the score is 0.45, and a rise of 1 adds 0.9 to it.
      expected[k] = 0.5f * readiness * (1.0f - peaked) + rise * readiness;
    }
    std::vector<float> scores(expected.size(), -1.0f);
    region_kernels::ScoreRegions(shape.count, {.starts = table.starts.data(),
                                               .ends = table.ends.data(),
                                               .peaks = table.peaks.data(),
                                               .previous = previous.data(),
                                               .magnitude = magnitude.data(),
                                               .sampleRate = static_cast<double>(sampleRate),
                                               .fftSize = fftSize,
                                               .overlapCount = static_cast<float>(overlapCount),
                                               .readiness = readiness,
                                               .scores = scores.data()});
    // The helper reports only an index, so this trace is what names the failing shape.
    SCOPED_TRACE(testing::Message() << shape.count << " regions");
    ExpectSameBits(scores, expected, "score");
  }
}

TEST_P(RegionKernels, WeightsAreThePlainFormulaForAnyChannelCount) {
  unsigned seed = 50;
  for (const int channels : {1, 2, 3}) {
    for (const Shape& shape : kShapes) {
      const Table table = MakeTable(shape.count, 0, shape.longest, seed++);
      std::vector<ChannelSpectrum> spectra(static_cast<std::size_t>(channels));
      for (ChannelSpectrum& spectrum : spectra) {
        spectrum.Init(table.bins + 1);
        const std::vector<float> m = Uniform(table.bins + 1, 0.0f, 1.0f, seed++);
        std::copy(m.begin(), m.end(), spectrum.magnitude.begin());
      }
      // Equal magnitudes align fully; one silent channel not at all.
      if (shape.count > 1) {
        // If region 0 is empty, its peak may be the same bin as region 1's. The zero written
        // afterwards then wins, and the expected weights are read from the magnitudes as they
        // finally stand.
        for (ChannelSpectrum& spectrum : spectra)
          spectrum.magnitude[table.peaks[0]] = 0.5f;
        spectra[0].magnitude[table.peaks[1]] = 0.0f;
      }
      const float tolerance = 1.7f;
      const float fullDifference = 0.7f;
      std::vector<float> expected(static_cast<std::size_t>(shape.count));
      for (int k = 0; k < shape.count; ++k) {
        float largest = spectra[0].magnitude[table.peaks[k]];
        float smallest = largest;
        for (int c = 1; c < channels; ++c) {
          largest = std::max(largest, spectra[c].magnitude[table.peaks[k]]);
          smallest = std::min(smallest, spectra[c].magnitude[table.peaks[k]]);
        }
        // Peaks of 0.6 and 0.4 differ by 0.2 of their sum, and the tolerance makes that 0.34,
        // about halfway to the limit of 0.7. A silent channel beside a sounding one comes to
        // nearly 1.7, well past it. The 1e-6 avoids 0 / 0 when all channels are silent, and a
        // single channel has a difference of 0.
        const float difference = (largest - smallest) / (largest + smallest + 1e-6f);
        expected[k] = std::sqrt(1.0f - Ramp(difference * tolerance, 0.0f, fullDifference));
      }
      std::vector<float> weights(expected.size(), -1.0f);
      region_kernels::WeighRegions(shape.count, {.peaks = table.peaks.data(),
                                                 .spectra = spectra.data(),
                                                 .channels = channels,
                                                 .tolerance = tolerance,
                                                 .fullDifference = fullDifference,
                                                 .weights = weights.data()});
      SCOPED_TRACE(testing::Message() << channels << " channels, " << shape.count << " regions");
      ExpectSameBits(weights, expected, "weight");
    }
  }
}

TEST_P(RegionKernels, SpreadWritesEachRegionAndNothingElse) {
  unsigned seed = 100;
  for (const Shape& shape : kShapes) {
    for (const bool gaps : {false, true}) {
      Table table = MakeTable(shape.count, 3, shape.longest, seed++);
      // Gaps between some regions: the bins in them keep their values.
      if (gaps) {
        int shift = 0;
        // The shift adds up along the table: it grows by 4 at region 3 and by 2 at region 6, so
        // regions 3 to 5 move by 4 bins and 6 to 8 by 6. Order is kept and no regions overlap.
        for (int k = 1; k < shape.count; ++k) {
          shift += k % 3 == 0 ? 1 + k % 5 : 0;
          table.starts[k] += shift;
          table.ends[k] += shift;
        }
        table.bins += shift;
      }
      // Two bins after the last region, like the three before the first, are there to show a write
      // outside the table.
      const int bins = table.bins + 2;
      const std::vector<float> values = Uniform(std::max(shape.count, 1), 0.0f, 1.0f, seed++);
      // The filler -3 lies outside the 0 to 1 range of the values, so an untouched bin cannot pass
      // for a filled one.
      std::vector<float> expected(static_cast<std::size_t>(bins), -3.0f);
      for (int k = 0; k < shape.count; ++k)
        std::fill(expected.begin() + table.starts[k], expected.begin() + table.ends[k], values[k]);
      std::vector<float> row(static_cast<std::size_t>(bins), -3.0f);
      region_kernels::SpreadOverRegions(shape.count, table.starts.data(), table.ends.data(),
                                        values.data(), row.data());
      SCOPED_TRACE(testing::Message() << shape.count << " regions" << (gaps ? ", gaps" : ""));
      ExpectSameBits(row, expected, "row");
    }
  }
}

TEST_P(RegionKernels, ResetTakesTheAnalysisPhasesOfHighScoresAndMarkedBins) {
  unsigned seed = 200;
  for (const Shape& shape : kShapes) {
    for (const bool everyRegion : {false, true}) {
      const Table table = MakeTable(shape.count, 1, shape.longest, seed++);
      // The rows end with the last region.
      const int bins = std::max(table.bins, 1);
      const std::vector<float> phase = Uniform(bins, -3.0f, 3.0f, seed++);
      // The scores fall on both sides of the 0.75 threshold, so one table mixes regions that reset
      // with regions that do not.
      const std::vector<float> scores = Uniform(std::max(shape.count, 1), 0.5f, 1.0f, seed++);
      std::vector<float> synth = Uniform(bins, -3.0f, 3.0f, seed++);
      std::vector<float> marks = Uniform(bins, 0.0f, 1.0f, seed++);
      for (float& mark : marks)
        mark = mark < 0.7f ? 0.0f : 1.0f;
      std::vector<float> expectedSynth = synth;
      std::vector<float> expectedMarks = marks;
      for (int k = 0; k < shape.count; ++k) {
        // The comparison is strict: a score of exactly 0.75 does not reset its region.
        const bool reset = everyRegion || scores[k] > 0.75f;
        for (int bin = table.starts[k]; bin < table.ends[k]; ++bin) {
          // In a region below the threshold the marks decide bin by bin: with marks 0, 1, 0 only
          // the middle bin takes its analysis phase. Bin 0 lies before the first region and keeps
          // its phase even when marked.
          if (reset || expectedMarks[bin] != 0.0f) {
            expectedSynth[bin] = phase[bin];
            expectedMarks[bin] = 1.0f;
          }
        }
      }
      // A null score pointer stands for resetting all regions, whatever the threshold. The row
      // size equals the end of the last region, so there is no spare room behind it for a wider
      // store.
      region_kernels::ResetRegions(shape.count, {.starts = table.starts.data(),
                                                 .ends = table.ends.data(),
                                                 .scores = everyRegion ? nullptr : scores.data(),
                                                 .threshold = 0.75f,
                                                 .rowSize = bins,
                                                 .phase = phase.data(),
                                                 .synthPhase = synth.data(),
                                                 .marks = marks.data()});
      SCOPED_TRACE(testing::Message() << shape.count << " regions" << (everyRegion ? ", all" : ""));
      ExpectSameBits(synth, expectedSynth, "synthesis phase");
      ExpectSameBits(marks, expectedMarks, "mark");
    }
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
