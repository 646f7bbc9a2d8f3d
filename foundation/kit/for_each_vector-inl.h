// The loop every element-wise kernel shares: whole vectors first, then the
// remaining elements one lane at a time through the same code, so that every
// count and every address gives the same arithmetic. Included once per
// instruction set by a kernel file, after hwy/foreach_target.h.

// Per-target include guard: the file is compiled again for each target.
#if defined(OSKEL_FOR_EACH_VECTOR_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef OSKEL_FOR_EACH_VECTOR_INL_H_
#undef OSKEL_FOR_EACH_VECTOR_INL_H_
#else
#define OSKEL_FOR_EACH_VECTOR_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {

// Calls body(tag, index) for each whole vector of T from index 0, then for each
// remaining element with a one-lane tag.
template <class T, class Body>
HWY_INLINE void ForEachVector(std::size_t count, const Body& body) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::ScalableTag<T> full;
  const std::size_t lanes = hn::Lanes(full);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    body(full, i);
  const hn::CappedTag<T, 1> single;
  for (; i < count; ++i)
    body(single, i);
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // OSKEL_FOR_EACH_VECTOR_INL_H_
