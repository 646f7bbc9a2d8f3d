// The transience detector's kernels, compiled once for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once more for each further target, so the path has
// to resolve from the include root. Code outside the HWY_ONCE section is therefore compiled
// repeatedly, each time under another HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "dsp/analysis/transience_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "dsp/analysis/transience_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace DSP::transience::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The tag d sets the vector width, so one body serves both the full vectors and the single-lane
// tail, with the same order of additions in both.
template <class D>
HWY_INLINE void AddWeightedBandsAt(D d, std::size_t i, const float* const* weights, int terms,
                                   const float* bands, float* out) {
  auto sum = hn::Zero(d);
  // Mul and Add stay separate because a MulAdd would drop the rounding of the product on targets
  // with fused arithmetic, and results would then differ between processors.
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
  // Whole vectors first, then single values, so nothing at or past count is read or written: with
  // count 10 and 8 lanes, one vector covers 0 to 7 and the tail takes 8 and 9.
  for (; i + lanes <= count; i += lanes)
    AddWeightedBandsAt(d, i, weights, terms, bands, out);
  const hn::CappedTag<float, 1> one;
  for (; i < count; ++i)
    AddWeightedBandsAt(one, i, weights, terms, bands, out);
}

template <class D>
HWY_INLINE void ScoreBinsAt(D d, std::size_t i, const float* spectrum, float* power,
                            const float* const* later, const float* const* earlier,
                            const BinScoring& scoring, float* scores) {
  hn::Vec<D> re, im;
  hn::LoadInterleaved2(d, spectrum + 2 * i, re, im);
  // This store has to precede the loads of sumOfThree, or a later row that is the power row would
  // still supply its old contents.
  hn::StoreU(hn::Add(hn::Mul(re, re), hn::Mul(im, im)), d, power + i);
  const auto sumOfThree = [&](const float* const* rows) {
    return hn::Add(hn::Add(hn::LoadU(d, rows[0] + i), hn::LoadU(d, rows[1] + i)),
                   hn::LoadU(d, rows[2] + i));
  };
  const auto now = sumOfThree(later);
  const auto before = sumOfThree(earlier);
  const auto guard = hn::Set(d, scoring.guard);
  const auto rising = hn::Ge(now, before);
  const auto grown = hn::Add(now, guard);
  const auto shrunk = hn::Add(before, guard);
  // The larger guarded sum is divided by the smaller, so the ratio is at least 1 in either
  // direction. A positive guard turns a silent bin into guard / guard = 1 instead of 0 / 0.
  const auto ratio =
      hn::Div(hn::IfThenElse(rising, grown, shrunk), hn::IfThenElse(rising, shrunk, grown));
  const auto one = hn::Set(d, 1.0f);
  const auto full = hn::Set(d, scoring.fullRatio);
  // With fullRatio 8, a ratio of 4.5 scores 3.5 / 7 = 0.5. A fullRatio of 1 divides by zero here,
  // but the two selects below replace every such lane; the zero select comes last, so a ratio of
  // exactly 1 scores 0.
  auto score = hn::Div(hn::Sub(ratio, one), hn::Sub(full, one));
  score = hn::IfThenElse(hn::Ge(ratio, full), one, score);
  score = hn::IfThenZeroElse(hn::Le(ratio, one), score);
  score = hn::IfThenElse(rising, score, hn::Mul(score, hn::Set(d, scoring.fallWeight)));
  hn::StoreU(score, d, scores + i);
}

void ScoreBinsKernel(std::size_t count, const float* spectrum, float* power,
                     const float* const* later, const float* const* earlier,
                     const BinScoring& scoring, float* scores) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    ScoreBinsAt(d, i, spectrum, power, later, earlier, scoring, scores);
  const hn::CappedTag<float, 1> one;
  for (; i < count; ++i)
    ScoreBinsAt(one, i, spectrum, power, later, earlier, scoring, scores);
}

}  // namespace DSP::transience::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace DSP::transience {

// Builds the table of this kernel's per-target copies that the dispatch below indexes; it may be
// defined only once, hence the HWY_ONCE section.
HWY_EXPORT(AddWeightedBandsKernel);
HWY_EXPORT(ScoreBinsKernel);

void AddWeightedBands(std::size_t count, const float* const* weights, int terms, const float* bands,
                      float* out) {
  HWY_DYNAMIC_DISPATCH(AddWeightedBandsKernel)(count, weights, terms, bands, out);
}

void ScoreBins(std::size_t count, const float* spectrum, float* power, const float* const* later,
               const float* const* earlier, const BinScoring& scoring, float* scores) {
  HWY_DYNAMIC_DISPATCH(ScoreBinsKernel)(count, spectrum, power, later, earlier, scoring, scores);
}

}  // namespace DSP::transience
#endif  // HWY_ONCE
