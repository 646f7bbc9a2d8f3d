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
// frequency-estimating window and the time-estimating window.
void ComputeBinMoves(const float* x, const float* xd, const float* y, const HopConstants& hop,
                     const BinMoves& moves);
void ComputeBinMoves(const double* x, const double* xd, const double* y, const HopConstants& hop,
                     const BinMoves& moves);

// Hands out a finished grid row and empties it for its next use: dst[i] =
// row[i], or 0 where row[i] < floor, then row[i] = 0, for i < count.
void TakeRow(std::size_t count, float* row, float* dst, float floor);

}  // namespace DSP::reassignment
