// Transposes of L x L floats held as L vectors of L lanes (L = 4, 8 or 16;
// nothing for the one-lane target). Included once per instruction set by a
// kernel file, after hwy/foreach_target.h.

// Per-target include guard: the file is compiled again for each target.
#if defined(OSKEL_TRANSPOSE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef OSKEL_TRANSPOSE_INL_H_
#undef OSKEL_TRANSPOSE_INL_H_
#else
#define OSKEL_TRANSPOSE_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {

// Transposes the 4 x 4 tile in every 128-bit block of v[0 .. 3].
template <class D>
HWY_INLINE void TransposeTiles(D d, hwy::HWY_NAMESPACE::Vec<D>* v) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::Repartition<double, D> dd;
  const auto t0 = hn::BitCast(dd, hn::InterleaveLower(d, v[0], v[1]));
  const auto t1 = hn::BitCast(dd, hn::InterleaveUpper(d, v[0], v[1]));
  const auto t2 = hn::BitCast(dd, hn::InterleaveLower(d, v[2], v[3]));
  const auto t3 = hn::BitCast(dd, hn::InterleaveUpper(d, v[2], v[3]));
  v[0] = hn::BitCast(d, hn::InterleaveLower(dd, t0, t2));
  v[1] = hn::BitCast(d, hn::InterleaveUpper(dd, t0, t2));
  v[2] = hn::BitCast(d, hn::InterleaveLower(dd, t1, t3));
  v[3] = hn::BitCast(d, hn::InterleaveUpper(dd, t1, t3));
}

// Lane c of v[r] goes to lane r of v[c].
template <class D>
HWY_INLINE void Transpose(D d, hwy::HWY_NAMESPACE::Vec<D>* v) {
  namespace hn = hwy::HWY_NAMESPACE;
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  static_assert(kLanes == 4 || kLanes == 8 || kLanes == 16);
  HWY_UNROLL(4)
  for (std::size_t g = 0; g < kLanes; g += 4)
    TransposeTiles(d, v + g);
  if constexpr (kLanes == 8) {
    // v[c] and v[4 + c] hold columns c and 4 + c of rows 0-3 and 4-7 in their halves.
    HWY_UNROLL(4)
    for (int c = 0; c < 4; ++c) {
      const auto top = v[c];
      const auto bottom = v[4 + c];
      v[c] = hn::ConcatLowerLower(d, bottom, top);
      v[4 + c] = hn::ConcatUpperUpper(d, bottom, top);
    }
  } else if constexpr (kLanes == 16) {
    // v[4 g + c] holds, in block b, column c + 4 b of rows 4 g .. 4 g + 3.
    HWY_UNROLL(4)
    for (int c = 0; c < 4; ++c) {
      const auto g0 = v[c];
      const auto g1 = v[4 + c];
      const auto g2 = v[8 + c];
      const auto g3 = v[12 + c];
      const auto evenBlocks01 = hn::OddEvenBlocks(hn::SwapAdjacentBlocks(g1), g0);
      const auto oddBlocks01 = hn::OddEvenBlocks(g1, hn::SwapAdjacentBlocks(g0));
      const auto evenBlocks23 = hn::OddEvenBlocks(hn::SwapAdjacentBlocks(g3), g2);
      const auto oddBlocks23 = hn::OddEvenBlocks(g3, hn::SwapAdjacentBlocks(g2));
      v[c] = hn::ConcatLowerLower(d, evenBlocks23, evenBlocks01);
      v[8 + c] = hn::ConcatUpperUpper(d, evenBlocks23, evenBlocks01);
      v[4 + c] = hn::ConcatLowerLower(d, oddBlocks23, oddBlocks01);
      v[12 + c] = hn::ConcatUpperUpper(d, oddBlocks23, oddBlocks01);
    }
  }
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // OSKEL_TRANSPOSE_INL_H_
