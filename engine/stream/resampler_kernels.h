#pragma once

#include <cstddef>

// The filter loop of the resampler, run on the best instruction set of the
// processor.
namespace vmOskel_v1_2::resampler_kernels {

// The longest tap stride that a filter table may have.
constexpr int kMaxTapStride = 256;

// One filter set as the resampler stores it: phaseCount + 1 phases, the taps
// of phase p at taps + p * tapStride, tapCounts[p] of them followed by zeros
// up to tapStride (a multiple of the widest vector, 16 floats), the first
// applying startOffsets[p] frames before the integer part of the read
// position.
struct FilterTable {
  const float* taps = nullptr;
  int tapStride = 0;
  const int* tapCounts = nullptr;
  const int* startOffsets = nullptr;
  int phaseCount = 0;
};

// For i < count, with x = position + i * step (accumulated in double):
// out[c][outOffset + i] = the sum over j of taps[j] * ring[c][n - offset + j]
// with n = trunc(x) and the phase nearest to the fraction of x, the ring
// indices wrapped into [0, ringLength), which must exceed the tap stride (at
// most kMaxTapStride).
// Products are summed in single precision a vector of taps at a time, and the
// lanes are then added in halves down to four and those four in a fixed order.
// Instruction sets of different vector widths therefore round differently,
// but one instruction set sums alike wherever the ring wraps: a frame's output
// depends only on the ring frames it meets and its phase. The frames that
// meet the zero taps padding a filter to whole vectors are read too (for four
// consecutive frames, up to the next whole vector of the longest of their
// filters); ring samples must therefore be finite.
void Resample(const FilterTable& table, const float* const* ring, int channels, unsigned ringLength,
              double position, double step, float* const* out, int outOffset, unsigned count);

}  // namespace vmOskel_v1_2::resampler_kernels
