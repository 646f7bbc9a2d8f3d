// The one-pole passes of one_pole_passes.h, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/one_pole_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "foundation/kit/one_pole_passes.h"
#include "foundation/kit/one_pole_scan-inl.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SequentialPasses(std::size_t count, float coefficient, int passes, float* y) {
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 1; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);
    for (std::size_t i = count - 1; i-- > 0;)
      y[i] = y[i + 1] + coefficient * (y[i] - y[i + 1]);
  }
}

void OnePolePassesKernel(std::size_t count, float coefficient, int passes, float* y) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  assert(lanes <= kMaxScanLanes);
  // Blocks of one lane would gain nothing, and the rounded decay a would
  // then set the level a small step c settles at.
  if (lanes == 1) {
    SequentialPasses(count, coefficient, passes, y);
    return;
  }
  ScanTables forward;
  ScanTables backward;
  FillScanTables(lanes, coefficient, true, forward);
  FillScanTables(lanes, coefficient, false, backward);
  const OnePoleScan<decltype(d)> forwardScan(d, coefficient, forward);
  const OnePoleScan<decltype(d)> backwardScan(d, coefficient, backward);

  for (int pass = 0; pass < passes; ++pass) {
    // Forward, in place from sample 1 on.
    std::size_t i = 1;
    auto carried = hn::Set(d, y[0]);
    for (; i + lanes <= count; i += lanes)
      carried = forwardScan.Step(d, y + i, y + i, carried);
    for (; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);

    // Backward, blocks ending at `end` (exclusive) and carrying their first lane.
    std::size_t end = count - 1;
    carried = hn::Set(d, y[end]);
    for (; end >= lanes; end -= lanes)
      carried = backwardScan.Step(d, y + end - lanes, y + end - lanes, carried);
    for (; end-- > 0;)
      y[end] = y[end + 1] + coefficient * (y[end] - y[end + 1]);
  }
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP {
namespace kernels {
HWY_EXPORT(OnePolePassesKernel);
}  // namespace kernels

void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst) {
  assert(count >= 1 && coefficient > 0.0f && coefficient <= 1.0f && passes >= 0);
  HWY_DYNAMIC_DISPATCH(kernels::OnePolePassesKernel)
  (static_cast<std::size_t>(count), coefficient, passes, srcDst);
}

}  // namespace IPP
#endif  // HWY_ONCE
