// The band input's kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/band_input_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "vocoder/hop/band_input_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::band_input::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One vector of doubles at a time, with the floats of as many lanes; the
// remainder runs through the same steps on one lane.
template <class D>
HWY_INLINE void AddScaledProductsAt(D d, std::size_t i, const float* a, const float* b, double gain,
                                    float* dst) {
  const hn::Rebind<float, D> df;
  const auto product = hn::Mul(hn::LoadU(df, a + i), hn::LoadU(df, b + i));
  const auto scaled = hn::DemoteTo(df, hn::Mul(hn::PromoteTo(d, product), hn::Set(d, gain)));
  hn::StoreU(hn::Add(hn::LoadU(df, dst + i), scaled), df, dst + i);
}

void AddScaledProductsKernel(std::size_t count, const float* a, const float* b, double gain,
                             float* dst) {
  const hn::ScalableTag<double> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    AddScaledProductsAt(d, i, a, b, gain, dst);
  const hn::CappedTag<double, 1> one;
  for (; i < count; ++i)
    AddScaledProductsAt(one, i, a, b, gain, dst);
}

}  // namespace vmOskel_v1_2::band_input::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::band_input {

HWY_EXPORT(AddScaledProductsKernel);

void AddScaledProducts(std::size_t count, const float* a, const float* b, double gain, float* dst) {
  HWY_DYNAMIC_DISPATCH(AddScaledProductsKernel)(count, a, b, gain, dst);
}

}  // namespace vmOskel_v1_2::band_input
#endif  // HWY_ONCE
