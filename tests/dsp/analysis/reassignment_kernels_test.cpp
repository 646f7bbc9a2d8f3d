// The reassignment kernels on every instruction set, against their contracts.
#include "dsp/analysis/reassignment_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/every_target.h"

namespace DSP::reassignment {
namespace {

class ReassignmentKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, ReassignmentKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

float Uniform(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state / 2147483648.0 - 1.0);
}

// Every count from 0 to past two of the widest vectors, with values on both
// sides of the floor and on it: what is handed out is the row less its values
// below the floor, and the row is empty afterwards, neither touched past count.
TEST_P(ReassignmentKernels, TakeRowHandsOutAboveTheFloorAndEmptiesTheRow) {
  constexpr float kFloor = 1e-25f;
  constexpr std::size_t kLongest = 40;
  for (std::size_t count = 0; count <= kLongest; ++count) {
    std::vector<float> row(kLongest + 1), out(kLongest + 1, -1.0f);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = i % 3 == 0 ? 3e-26f : (i % 3 == 1 ? kFloor : static_cast<float>(i));
    const std::vector<float> before = row;
    TakeRow(count, row.data(), out.data(), kFloor);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(out[i], before[i] < kFloor ? 0.0f : before[i]) << "count " << count << " at " << i;
      ASSERT_EQ(row[i], 0.0f) << "count " << count << " at " << i;
    }
    EXPECT_EQ(out[count], -1.0f) << "wrote past " << count;
    EXPECT_EQ(row[count], before[count]) << "emptied past " << count;
  }
}

// Bin counts of 2^k + 1 from a 16- to a 256-point transform, so that the last
// vector is cut short: each bin's power is shared out between its own cell of
// the current row and its four moved cells, nothing is lost or made, and the
// cells after the row's last bin keep their bits (-0 among them, which adding
// even a zero would turn into +0).
TEST_P(ReassignmentKernels, EveryBinsPowerStaysOrMovesAndTheRowEndsAtItsLastBin) {
  constexpr int kRows = 21;
  constexpr int kRow = 20;  // the last row: idle cells follow it
  constexpr float kNextCells[] = {7.0f, -0.0f};
  for (const int bins : {9, 17, 33, 65, 129}) {
    const auto padded = static_cast<int>(PaddedBinCount(static_cast<std::size_t>(bins)));
    for (const bool ownTimeSpectrum : {false, true}) {
      std::uint32_t state = 5;
      std::vector<float> x(2 * padded, 0.0f), xd(2 * padded, 0.0f), xt(2 * padded, 0.0f);
      for (int i = 0; i < 2 * bins; ++i) {
        x[i] = Uniform(state);
        xd[i] = 4.0f * Uniform(state);
        xt[i] = 0.5f * Uniform(state);
      }
      x[6] = x[7] = 0.0f;  // a bin without power

      HopConstants hop;
      hop.bins = bins;
      hop.paddedBins = padded;
      hop.currentRow = kRow;
      hop.gridRows = kRows;
      hop.idleCells = kRows * bins;
      hop.timeScale = 0.4f;
      hop.freqReach = 6.0f;
      hop.timeReach = 4.0f;
      hop.frameReach = 10.0f;
      hop.powerFloor = 1e-30f;
      hop.moveFloor = 1e-16f;
      hop.mirrorOffset = 1e-12f;

      std::vector<float> grid(kRows * bins + 4 * padded, 0.0f);
      float* row = grid.data() + kRow * bins;
      for (std::size_t i = kRow * bins + bins; i < grid.size(); ++i)
        grid[i] = kNextCells[i % 2];
      std::vector<float> earlyLower(padded), earlyUpper(padded), lateLower(padded),
          lateUpper(padded);
      std::vector<std::int32_t> earlyIndex(padded), lateIndex(padded);
      const BinMoves moves{row,
                           earlyIndex.data(),
                           lateIndex.data(),
                           earlyLower.data(),
                           earlyUpper.data(),
                           lateLower.data(),
                           lateUpper.data()};
      ComputeBinMoves(x.data(), xd.data(), ownTimeSpectrum ? xt.data() : xd.data(), hop, moves);

      for (int j = 0; j < bins; ++j) {
        const double power = static_cast<double>(x[2 * j]) * x[2 * j] +
                             static_cast<double>(x[2 * j + 1]) * x[2 * j + 1];
        const double shared = static_cast<double>(row[j]) + earlyLower[j] + earlyUpper[j] +
                              lateLower[j] + lateUpper[j];
        ASSERT_NEAR(shared, power, 1e-6 * power) << bins << " bins, at " << j;
      }
      for (std::size_t i = kRow * bins + bins; i < grid.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(grid[i]),
                  std::bit_cast<std::uint32_t>(kNextCells[i % 2]))
            << bins << " bins: cell " << i << " after the row";
    }
  }
}

}  // namespace
}  // namespace DSP::reassignment
