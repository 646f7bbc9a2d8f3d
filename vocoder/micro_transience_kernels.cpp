// The micro-transience kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/micro_transience_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "vocoder/micro_transience_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::micro_transience::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Vector square roots are correctly rounded, as the scalar ones are.
void FourthRootsKernel(std::size_t count, const float* src, float* dst) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::Sqrt(hn::Sqrt(hn::LoadU(d, src + i))), d, dst + i);
  const hn::CappedTag<float, 1> one;
  for (; i < count; ++i)
    hn::StoreU(hn::Sqrt(hn::Sqrt(hn::LoadU(one, src + i))), one, dst + i);
}

}  // namespace vmOskel_v1_2::micro_transience::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::micro_transience {

HWY_EXPORT(FourthRootsKernel);

void FourthRoots(std::size_t count, const float* src, float* dst) {
  HWY_DYNAMIC_DISPATCH(FourthRootsKernel)(count, src, dst);
}

}  // namespace vmOskel_v1_2::micro_transience
#endif  // HWY_ONCE
