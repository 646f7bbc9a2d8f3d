// The splicer's crossfade, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs. The
// elements past the last whole vector run through the same code on one-lane
// vectors, so every count gives the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/time_domain/splice_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "engine/time_domain/splice_kernels.h"
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::splice_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void CrossfadeVector(D d, std::size_t k, const float* incoming, const float* fadeIn,
                                const float* fadeOut, float* inOut) {
  const hn::Rebind<float, D> df;
  const auto in = hn::PromoteTo(d, hn::LoadU(df, incoming + k));
  const auto wIn = hn::PromoteTo(d, hn::LoadU(df, fadeIn + k));
  const auto out = hn::PromoteTo(d, hn::LoadU(df, inOut + k));
  const auto wOut = hn::PromoteTo(d, hn::LoadU(df, fadeOut + k));
  hn::StoreU(hn::DemoteTo(df, hn::Add(hn::Mul(in, wIn), hn::Mul(out, wOut))), df, inOut + k);
}

void CrossfadeKernel(std::size_t count, const float* incoming, const float* fadeIn,
                     const float* fadeOut, float* inOut) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<double>(count, [&](auto d, std::size_t k) {
    CrossfadeVector(d, k, incoming, fadeIn, fadeOut, inOut);
  });
}

}  // namespace vmOskel_v1_2::splice_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::splice_kernels {

HWY_EXPORT(CrossfadeKernel);

void Crossfade(std::size_t count, const float* incoming, const float* fadeIn, const float* fadeOut,
               float* inOut) {
  HWY_DYNAMIC_DISPATCH(CrossfadeKernel)(count, incoming, fadeIn, fadeOut, inOut);
}

}  // namespace vmOskel_v1_2::splice_kernels
#endif  // HWY_ONCE
