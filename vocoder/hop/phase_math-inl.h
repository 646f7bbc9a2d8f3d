// The vector forms of phase_math.h's WrapPhase, numeric.h's Ramp and
// channel_spectrum.h's RefinedPeakPosition, for the hop's kernels. Included
// once per instruction set by a kernel file, after hwy/foreach_target.h.

// Per-target include guard: the file is compiled again for each target.
#if defined(OSKEL_PHASE_MATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef OSKEL_PHASE_MATH_INL_H_
#undef OSKEL_PHASE_MATH_INL_H_
#else
#define OSKEL_PHASE_MATH_INL_H_
#endif

#include <hwy/highway.h>

#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/phase_math.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::phase_vectors::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// WrapPhase of every lane. x - turns * 2pi is always a float (the turns are
// whole and the result lies within about half a turn), so one fused
// multiply-add gives exactly what the double-precision formula rounds to.
// Without a fused multiply-add each lane takes the plain formula.
template <class D, class V>
HWY_INLINE V Wrap(D d, V x) {
#if HWY_NATIVE_FMA
  const V turns = hn::Round(hn::Mul(x, hn::Set(d, kInvTwoPi)));
  return hn::NegMulAdd(turns, hn::Set(d, kTwoPi), x);
#else
  HWY_ALIGN float lanes[hn::MaxLanes(d)];
  hn::Store(x, d, lanes);
  for (float& lane : lanes)
    lane = WrapPhase(lane);
  return hn::Load(d, lanes);
#endif
}

// Ramp(x, lo, hi) of every lane: 0 up to lo, 1 from hi, linear between; NaN
// stays NaN. The bounds may differ from lane to lane.
template <class D, class V>
HWY_INLINE V Ramp(D d, V x, V lo, V hi) {
  const V between = hn::Div(hn::Sub(x, lo), hn::Sub(hi, lo));
  const V upper = hn::IfThenElse(hn::Ge(x, hi), hn::Set(d, 1.0f), between);
  return hn::IfThenZeroElse(hn::Le(x, lo), upper);
}

template <class D, class V>
HWY_INLINE V Ramp(D d, V x, float lo, float hi) {
  return Ramp(d, x, hn::Set(d, lo), hn::Set(d, hi));
}

// RefinedPeakPosition of every lane, for a maximum at the whole bin `centre`
// with the magnitudes below, at and above it: the vertex of the parabola
// through the three, at most kMaxPeakOffset bins from the centre (limited in
// std::clamp's order of tests, which keeps a NaN), or the centre itself where
// the three lie on a line.
template <class D, class V>
HWY_INLINE V RefinedPeakPosition(D d, V centre, V below, V at, V above) {
  const V two = hn::Set(d, 2.0f);
  const V curvature = hn::Sub(hn::Sub(hn::Mul(two, at), above), below);
  const V vertex = hn::Add(centre, hn::Div(hn::Sub(above, below), hn::Mul(two, curvature)));
  const V lowest = hn::Sub(centre, hn::Set(d, kMaxPeakOffset));
  const V highest = hn::Add(centre, hn::Set(d, kMaxPeakOffset));
  const V limited = hn::IfThenElse(hn::Lt(vertex, lowest), lowest,
                                   hn::IfThenElse(hn::Lt(highest, vertex), highest, vertex));
  return hn::IfThenElse(hn::Eq(curvature, hn::Zero(d)), centre, limited);
}

}  // namespace vmOskel_v1_2::phase_vectors::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
