// The synthesizer's kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/synthesizer_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "foundation/kit/one_pole_scan-inl.h"
#include "vocoder/hop/synthesizer_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using IPP::kernels::HWY_NAMESPACE::FillScanTables;
using IPP::kernels::HWY_NAMESPACE::OnePoleScan;
using IPP::kernels::HWY_NAMESPACE::ScanTables;

// y[i] = y[i-1] + c (x[i] - y[i-1]) for i < count, y[-1] = before; returns
// y[count - 1] (before when count is 0).
template <class D>
float Forward(D d, const OnePoleScan<D>& pass, float coefficient, const float* x, float* y,
              std::size_t count, float before) {
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  if (lanes > 1 && count >= lanes) {
    auto carried = hn::Set(d, before);
    for (; i + lanes <= count; i += lanes)
      carried = pass.Step(d, x + i, y + i, carried);
    before = hn::GetLane(carried);
  }
  for (; i < count; ++i) {
    before = before + coefficient * (x[i] - before);
    y[i] = before;
  }
  return before;
}

// y[i] = y[i+1] + c (y[i] - y[i+1]) for i = count - 1 down to 0, in place,
// y[count] = after.
template <class D>
void Backward(D d, const OnePoleScan<D>& pass, float coefficient, float* y, std::size_t count,
              float after) {
  const std::size_t lanes = hn::Lanes(d);
  std::size_t end = count;
  if (lanes > 1 && count >= lanes) {
    auto carried = hn::Set(d, after);
    for (; end >= lanes; end -= lanes)
      carried = pass.Step(d, y + end - lanes, y + end - lanes, carried);
    after = hn::GetLane(carried);
  }
  while (end-- > 0) {
    after = after + coefficient * (y[end] - after);
    y[end] = after;
  }
}

// rest[i] = centred[i] - low[i] for i < count.
void Subtract(std::size_t count, const float* centred, const float* low, float* rest) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Sub(hn::LoadU(d, centred + i), hn::LoadU(d, low + i)), d, rest + i);
  });
}

void SplitLowPartKernel(const LowSplit& split) {
  using D = hn::ScalableTag<float>;
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t size = split.size;
  const std::size_t half = size / 2;
  const float coefficient = split.coefficient;
  ScanTables forwardTables{};
  ScanTables backwardTables{};
  FillScanTables(lanes, coefficient, true, forwardTables);
  FillScanTables(lanes, coefficient, false, backwardTables);
  const OnePoleScan<D> forward(d, coefficient, forwardTables);
  const OnePoleScan<D> backward(d, coefficient, backwardTables);
  // The chain starts at rest on the first sample (low[0] = centred[0]); the
  // backward chain likewise on the last, so both passes cover whole blocks.
  float previous = split.frame[half];
  previous = Forward(d, forward, coefficient, split.frame + half, split.low, half, previous);
  previous = Forward(d, forward, coefficient, split.frame, split.low + half, size - half, previous);
  Backward(d, backward, coefficient, split.low + split.first, size - split.first, previous);
  Subtract(half - split.first, split.frame + half + split.first, split.low + split.first,
           split.rest + split.first);
  Subtract(half - split.first, split.frame, split.low + half, split.rest + half);
}

}  // namespace vmOskel_v1_2::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::kernels {

HWY_EXPORT(SplitLowPartKernel);

void SplitLowPart(const LowSplit& split) {
  assert(split.size >= 2 && split.size % 2 == 0 && split.first <= split.size / 2);
  assert(split.coefficient > 0.0f && split.coefficient <= 1.0f);
  HWY_DYNAMIC_DISPATCH(SplitLowPartKernel)(split);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
