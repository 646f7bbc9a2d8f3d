#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/kit/ipp_vector.h"

namespace IPP::detail {

// One radix stage of a transform down the lanes, on rows of L lanes (a vector
// each). The stage splits sub-transforms of `span * radix` rows, interleaved
// `stride` rows apart, into `radix` sub-transforms each; `roots` holds, for every
// group p < span, the rotations exp(-2 pi i p r / (span * radix)) for
// r = 1 .. radix - 1 as (real, imaginary) pairs.
struct RealFftStage {
  int radix;
  std::size_t stride;
  std::size_t span;
  const float* roots;
};

// Tables and geometry of a vectorised real transform of N = 2^order points.
//
// The N samples are read as M = N/2 complex points z[n], n = B n1 + n2, a
// matrix of A rows by B columns (A, B multiples of the lane count L):
//  1. the column pass runs A-point transforms down every column, L columns at a
//     time (one lane each);
//  2. the row pass turns element (k1, n2) by exp(-2 pi i n2 k1 / M), transposes
//     L rows at a time into vectors over k1 and runs B-point transforms down
//     them, which leaves bin k1 + A k2 of the M-point transform in natural order;
//  3. the split pass separates the spectra of the even and odd samples into the
//     N/2 + 1 bins of the real spectrum.
// Each pass reads and writes the data once; the sub-transforms of a pass work
// in two small buffers. Up to 2^13 points the rows are one tile (B = L), so the
// row transform is a single butterfly in registers; small transforms keep the
// column transform in registers too. Read-only once made.
struct RealFftPlan {
  std::size_t half = 0;                    // M, complex points
  std::size_t lanes = 0;                   // L
  std::size_t rows = 0;                    // A
  std::size_t columns = 0;                 // B
  std::size_t splitLanes = 0;              // lanes of the split pass, a divisor of M / 2
  std::vector<RealFftStage> columnStages;  // the A-point transform
  std::vector<RealFftStage> rowStages;     // the B-point transform
  // exp(-2 pi i n2 k1 / M) as the product of a lane part, exp(-2 pi i l k1 / M)
  // for lanes l < L (per row k1: L real parts, then L imaginary parts), and a
  // part per group of L columns, exp(-2 pi i g L k1 / M) (per group g, per row
  // k1: a real and an imaginary part).
  const float* laneRoots = nullptr;
  const float* groupRoots = nullptr;
  const float* splitRe = nullptr;  // exp(-2 pi i k / N) / 2 for k = 1 .. M/2: real parts
  const float* splitIm = nullptr;  // and imaginary parts
  IppVector<float> storage;

  // Where the scratch arrays start, in floats: the real and imaginary parts of
  // two buffers of M points, then two buffers for the sub-transforms. Each
  // starts 320 bytes further from a 4 KiB boundary than the one before, so that
  // a store to one array never looks like a load from another to the processor.
  enum Array { kRe0, kIm0, kRe1, kIm1, kTemp0, kTemp1, kArrays };
  std::size_t arrayOffsets[kArrays + 1] = {};

  std::size_t ScratchFloats() const { return arrayOffsets[kArrays]; }
};

// A transform kernel: src and dst as for the real transforms of the kit, scratch
// aligned to 64 bytes with plan.ScratchFloats() floats.
using RealFftKernel = void (*)(const RealFftPlan& plan, const float* src, float* dst,
                               float* scratch);

// The vector kernels of one instruction set and the widest vector they use.
struct RealFftKernels {
  std::size_t maxLanes;  // below 4: no vector kernels, the plain transform serves
  // The kernel that runs a plan made for maxLanes, forward or inverse.
  RealFftKernel (*select)(const RealFftPlan& plan, bool forward);
};

// The kernels of the best instruction set that the processor runs now.
RealFftKernels ChooseRealFftKernels();

// Orders served by the vector kernels. Below, the plain transform is as fast and
// needs no work buffer; above, the plain transform keeps the set-up small.
inline constexpr int kMinVectorOrder = 5;
inline constexpr int kMaxVectorOrder = 20;

// The plan of a transform of 2^order points for kernels of at most maxLanes
// lanes, or null when the order is outside [kMinVectorOrder, kMaxVectorOrder] or
// the kernels have fewer than 4 lanes.
std::unique_ptr<RealFftPlan> MakeRealFftPlan(int order, std::size_t maxLanes);

}  // namespace IPP::detail
