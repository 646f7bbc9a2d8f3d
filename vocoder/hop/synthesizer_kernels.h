// The synthesizer's split of a rebuilt frame into its low part and the rest,
// run a vector of samples at a time on the best instruction set of the
// processor.
#pragma once

#include <cstddef>

namespace vmOskel_v1_2::kernels {

// One channel's frame, as the inverse transform leaves it (centred on sample
// 0), and where its two parts go (both centred at size / 2).
struct LowSplit {
  const float* frame;  // size samples
  float* low;          // size samples
  float* rest;         // samples [first, size - first) are written
  std::size_t size;    // even, at least 2
  std::size_t first;   // first <= size / 2
  float coefficient;   // c, 0 < c <= 1
};

// With centred[i] = frame[(i + size / 2) mod size], the zero-phase one-pole
// low-pass of the centred frame and what it leaves:
//   low[0] = centred[0]; low[i] = low[i-1] + c (centred[i] - low[i-1]) for
//   i = 1 .. size - 1; then low[i] = low[i+1] + c (low[i] - low[i+1]) for
//   i = size - 2 down to first;
//   rest[i] = centred[i] - low[i] for first <= i < size - first.
// Samples of low below `first` hold the forward pass alone.
//
// Each pass follows a block of lanes from the value before it at once,
// y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k] with
// a = 1 - c, the block's own sum formed in registers by doubling steps, so
// the chain from sample to sample is one fused step per block. The sums are
// rounded in another order than the sequential recurrence's: with M the
// largest |frame| value and u = 2^-24, every low and rest sample lies within
// 24 u M / c of the exact result (the passes average, so |low| <= M, and an
// error carried from block to block decays by a^lanes <= 1 - c).
void SplitLowPart(const LowSplit& split);

}  // namespace vmOskel_v1_2::kernels
