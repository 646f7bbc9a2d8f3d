#pragma once

#include <cstddef>
#include <cstdint>

// Per-bin arithmetic of one reassignment hop, run on the best instruction set of
// the processor. For every bin it decides how much of the bin's power stays
// where it was computed and how the rest is split over the four grid cells
// around its reassigned frequency and time, so that the caller's accumulation
// is a plain loop of adds.
namespace DSP::reassignment {

// Bins are processed in whole vectors of this many elements. Spectra handed to
// the kernels hold `paddedBins` complex values, the ones past the last real
// bin zero; output arrays hold `paddedBins` entries.
inline constexpr std::size_t kBinPadding = 16;

inline std::size_t PaddedBinCount(std::size_t bins) {
  return (bins + kBinPadding - 1) / kBinPadding * kBinPadding;
}

// The constants of one hop. Every value is single precision, as the analyser
// rounds them, also on its double-precision path.
struct HopConstants {
  int bins = 0;            // N/2 + 1
  int paddedBins = 0;      // PaddedBinCount(bins)
  int currentRow = 0;      // grid row of this hop's frame
  int gridRows = 0;        // rows in the circular grid
  int idleCells = 0;       // first of the 4 paddedBins cells after the rows
  float timeScale = 1;     // turns the time estimate into hops
  float freqReach = 1;     // frequency offset (bins) at which moves start to fade
  float timeReach = 1;     // time offset (hops) at which moves start to fade
  float frameReach = 1;    // no power moves this many hops, less half a hop, or more
  float powerFloor = 0;    // smaller bin powers count as 0
  float moveFloor = 0;     // smaller bin powers stay where they are
  float mirrorOffset = 0;  // added when a frequency below bin 0 is folded back
};

// Where the power of each bin goes. What stays is added to the bin's own cell
// of the current row, stayRow[j] for j < bins (the row is read, not written,
// a whole vector beyond its last bin, so the grid must hold that many cells
// after it). The rest goes to grid[earlyIndex] and grid[earlyIndex + 1]
// (the earlier of the two rows, lower and upper bin) and to grid[lateIndex]
// and grid[lateIndex + 1]; the indices count from the start of the channel's
// grid. Bins that do not move have zero weights and point into the idle cells
// after the grid's rows, each bin to two pairs of cells of its own, so that
// adding their zeros never waits for another add.
struct BinMoves {
  float* stayRow;
  std::int32_t* earlyIndex;
  std::int32_t* lateIndex;
  float* earlyLower;
  float* earlyUpper;
  float* lateLower;
  float* lateUpper;
};

// x, xd and y are interleaved (re, im) spectra: the plain window, the
// frequency-estimating window and the time-estimating window (y may be xd,
// as it is for a Gaussian window).
//
// For bin j, with power I = |x_j|^2, taken as 0 below powerFloor:
// - Offsets of the bin's energy from the bin's centre, guarded against a
//   vanishing power: K = Im(xd_j conj(x_j)) / (I + 1e-15) bins and
//   O = Re(y_j conj(x_j)) / (I + 1e-15) * timeScale hops.
// - Fade: the spread q = (K / freqReach)^4 + (O / timeReach)^4 lets all of I
//   move up to q = 1 and none from q = 1.1, falling linearly in between (the
//   width being 1.1 - 1 as single precision gives it).
// - Nothing moves where I < moveFloor, q > 1.1 or |O| + 0.5 >= frameReach.
// - Fold: the reassigned bin m = j + K is mirrored back into the row, to
//   mirrorOffset - m where m <= 0 and to 2 (bins - 1) - m above the top. Offsets
//   beyond bins - 1 (which only a freqReach that large lets through) fold at
//   the bottom and then at the top, and whatever is still below 0 is held at 0.
// - Split: what moves is shared bilinearly between bins floor(m) and
//   floor(m) + 1 and between rows currentRow + floor(O) and the row after it.
//   A bin landing exactly on the top bin has all of its share in the upper
//   cell of the pair that ends there.
// - Wrap: both rows are taken modulo gridRows by adding or subtracting it
//   once, which covers every reachable row while frameReach <= gridRows.
// - Whatever does not move is added to stayRow[j].
// Bin j's idle cells are idleCells + 2j (early pair) and idleCells +
// 2 paddedBins + 2j (late pair). The float overload works in single precision,
// with fused multiply-adds where the instruction set has them, so its results
// may differ by a rounding between instruction sets; the double overload works
// in double and rounds only its results to single precision.
void ComputeBinMoves(const float* x, const float* xd, const float* y, const HopConstants& hop,
                     const BinMoves& moves);
void ComputeBinMoves(const double* x, const double* xd, const double* y, const HopConstants& hop,
                     const BinMoves& moves);

// Hands out a finished grid row and empties it for its next use: dst[i] =
// row[i], or 0 where row[i] < floor, then row[i] = 0, for i < count.
void TakeRow(std::size_t count, float* row, float* dst, float floor);

}  // namespace DSP::reassignment
