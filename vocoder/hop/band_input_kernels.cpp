// The band input's kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once per instruction set, so the name must be
// defined before that include and must match this file's path.
#define HWY_TARGET_INCLUDE "vocoder/hop/band_input_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/band_input_kernels.h"

// Functions between this and HWY_AFTER_NAMESPACE are compiled with the current target's
// instructions enabled; a kernel placed outside the pair would not be.
HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::band_input::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

// One vector of doubles at a time, with the floats of as many lanes; the
// remainder runs through the same steps on one lane.
template <class D>
HWY_INLINE void AddScaledProductsAt(D d, std::size_t i, const float* a, const float* b, double gain,
                                    float* dst) {
  // A float vector with as many lanes as d has doubles, so one index serves both widths: four
  // doubles go with four floats, half of a 256-bit register.
  const hn::Rebind<float, D> df;
  const auto product = hn::Mul(hn::LoadU(df, a + i), hn::LoadU(df, b + i));
  // The product was already rounded to float; widening it is exact, so a gain of 1 returns it
  // unchanged.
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
  // A one-lane tag keeps the leftovers on the same rounding steps, so a sample's result does not
  // depend on where the ring's end splits a frame. With count 10 and four lanes, vectors start at
  // 0 and 4, then 8 and 9 run singly.
  const hn::CappedTag<double, 1> one;
  for (; i < count; ++i)
    AddScaledProductsAt(one, i, a, b, gain, dst);
}

// The band counts are fixed per loop, so that each vector's sum is one
// straight chain of loads and adds.
template <int kBands>
HWY_INLINE void SumBandsOf(std::size_t count, const float* const* bands, const float* window,
                           float* out) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    auto sum = hn::LoadU(d, bands[0] + i);
    for (int band = 1; band < kBands; ++band)
      sum = hn::Add(sum, hn::LoadU(d, bands[band] + i));
    // The window is applied once to the finished sum, which rounds differently from summing
    // windowed bands as SumBandProductsOf does.
    if (window != nullptr) sum = hn::Mul(hn::LoadU(d, window + i), sum);
    hn::StoreU(sum, d, out + i);
  });
}

void SumBandsKernel(std::size_t count, const float* const* bands, int bandCount,
                    const float* window, float* out) {
  switch (bandCount) {
    case 1:
      return SumBandsOf<1>(count, bands, window, out);
    case 2:
      return SumBandsOf<2>(count, bands, window, out);
    case 3:
      return SumBandsOf<3>(count, bands, window, out);
    // Any count other than 1 to 3 reads four rows, so bands[3] must then be valid.
    default:
      return SumBandsOf<4>(count, bands, window, out);
  }
}

template <int kBands, bool kFused>
HWY_INLINE void SumBandProductsOf(std::size_t count, const float* const* bands,
                                  const float* const* windows, float* out) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    // Starting from zero, not from the first product, repeats what adding into a cleared buffer
    // does, down to a product of -0 becoming +0.
    auto sum = hn::Zero(d);
    for (int band = 0; band < kBands; ++band) {
      const auto sample = hn::LoadU(d, bands[band] + i);
      const auto weight = hn::LoadU(d, windows[band] + i);
      if constexpr (kFused) {
        sum = hn::MulAdd(sample, weight, sum);
      } else {
        // Two roundings, one for the product and one for the sum, matching AddScaledProductsAt
        // with a gain of 1.
        sum = hn::Add(sum, hn::Mul(sample, weight));
      }
    }
    hn::StoreU(sum, d, out + i);
  });
}

// Turns the run-time band count into a template argument, so the inner loops have a fixed length
// and carry no test of count or fusing.
template <bool kFused>
HWY_INLINE void SumBandProductsFor(std::size_t count, const float* const* bands,
                                   const float* const* windows, int bandCount, float* out) {
  switch (bandCount) {
    case 1:
      return SumBandProductsOf<1, kFused>(count, bands, windows, out);
    case 2:
      return SumBandProductsOf<2, kFused>(count, bands, windows, out);
    case 3:
      return SumBandProductsOf<3, kFused>(count, bands, windows, out);
    default:
      return SumBandProductsOf<4, kFused>(count, bands, windows, out);
  }
}

void SumBandProductsKernel(std::size_t count, const float* const* bands,
                           const float* const* windows, int bandCount, bool fused, float* out) {
  if (fused) return SumBandProductsFor<true>(count, bands, windows, bandCount, out);
  SumBandProductsFor<false>(count, bands, windows, bandCount, out);
}

}  // namespace vmOskel_v1_2::band_input::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::band_input {

// Each export builds a table of one kernel's per-target versions. It belongs in the HWY_ONCE part,
// since the repeated passes would otherwise define the table again.
HWY_EXPORT(AddScaledProductsKernel);
HWY_EXPORT(SumBandsKernel);
HWY_EXPORT(SumBandProductsKernel);

// Ordinary code calls these wrappers, which jump through the table to the chosen target's kernel.
void AddScaledProducts(std::size_t count, const float* a, const float* b, double gain, float* dst) {
  HWY_DYNAMIC_DISPATCH(AddScaledProductsKernel)(count, a, b, gain, dst);
}

void SumBands(std::size_t count, const float* const* bands, int bandCount, const float* window,
              float* out) {
  HWY_DYNAMIC_DISPATCH(SumBandsKernel)(count, bands, bandCount, window, out);
}

void SumBandProducts(std::size_t count, const float* const* bands, const float* const* windows,
                     int bandCount, bool fused, float* out) {
  HWY_DYNAMIC_DISPATCH(SumBandProductsKernel)(count, bands, windows, bandCount, fused, out);
}

}  // namespace vmOskel_v1_2::band_input
#endif  // HWY_ONCE
