// The transience detector's kernels, compiled once for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/analysis/transience_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "dsp/analysis/transience_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace DSP::transience::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void AddWeightedBandsAt(D d, std::size_t i, const float* const* weights, int terms,
                                   const float* bands, float* out) {
  auto sum = hn::Zero(d);
  for (int k = 0; k < terms; ++k)
    sum = hn::Add(sum, hn::Mul(hn::LoadU(d, weights[k] + i), hn::Set(d, bands[k])));
  hn::StoreU(sum, d, out + i);
}

void AddWeightedBandsKernel(std::size_t count, const float* const* weights, int terms,
                            const float* bands, float* out) {
  assert(terms >= 0 && terms <= kMaxTerms);
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    AddWeightedBandsAt(d, i, weights, terms, bands, out);
  const hn::CappedTag<float, 1> one;
  for (; i < count; ++i)
    AddWeightedBandsAt(one, i, weights, terms, bands, out);
}

}  // namespace DSP::transience::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace DSP::transience {

HWY_EXPORT(AddWeightedBandsKernel);

void AddWeightedBands(std::size_t count, const float* const* weights, int terms, const float* bands,
                      float* out) {
  HWY_DYNAMIC_DISPATCH(AddWeightedBandsKernel)(count, weights, terms, bands, out);
}

}  // namespace DSP::transience
#endif  // HWY_ONCE
