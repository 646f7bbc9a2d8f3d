// The vocoder hop's vector kernels, compiled once for every instruction set
// that Highway targets. Most formulas mix single and double precision, so each
// of their steps works on as many floats as one vector holds doubles (the
// smoothing and the noise's application, all in single precision, on whole
// vectors of floats); the elements past the last whole vector run through the
// same code on one-lane vectors. The file is compiled without contracting
// products and sums into fused multiply-adds, which would round differently
// from the formulas.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/hop_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/hop_kernels.h"
#include "vocoder/hop/phase_math-inl.h"
#include "vocoder/hop/phase_math.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using phase_vectors::HWY_NAMESPACE::Ramp;

// Calls body(doubles, floats, index) for each whole vector of doubles from
// index 0, then for each remaining element with one-lane tags; `floats`
// holds as many lanes as `doubles`.
template <class Body>
HWY_INLINE void ForEachDoubleVector(std::size_t count, const Body& body) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<double>(count, [&](auto doubles, std::size_t i) {
    body(doubles, hn::Rebind<float, decltype(doubles)>(), i);
  });
}

// WrapPhase of every lane.
template <class DD, class DF>
HWY_INLINE hn::Vec<DF> Wrap(DD dd, DF df, hn::Vec<DF> x) {
  const auto wide = hn::PromoteTo(dd, x);
  const auto quotient = hn::DemoteTo(df, hn::Mul(wide, hn::Set(dd, kInvTwoPi)));
  // Rounding keeps the sign of a quotient that rounds to zero, as nearbyint does.
  const auto turns = hn::CopySign(hn::Round(quotient), quotient);
  const auto whole = hn::Mul(hn::PromoteTo(dd, turns), hn::Set(dd, kTwoPi));
  return hn::DemoteTo(df, hn::Sub(wide, whole));
}

void SmoothMagnitudesKernel(std::size_t count, const float* pairs, float coefficient,
                            float* smoothed) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::Vec<decltype(df)> re, im;
    hn::LoadInterleaved2(df, pairs + 2 * i, re, im);
    const auto magnitude = hn::Sqrt(hn::Add(hn::Mul(re, re), hn::Mul(im, im)));
    const auto previous = hn::LoadU(df, smoothed + i);
    const auto moved = hn::Mul(hn::Set(df, coefficient), hn::Sub(magnitude, previous));
    hn::StoreU(hn::Add(previous, moved), df, smoothed + i);
  });
}

void PullTowardsNoiseKernel(std::size_t count, const NoisePull& pull) {
  ForEachDoubleVector(count, [&](auto dd, auto df, std::size_t i) {
    const auto one = hn::Set(df, 1.0f);
    const auto weight = hn::Mul(hn::Set(df, pull.amount), hn::LoadU(df, pull.noiseWeight + i));
    const auto peakiness = hn::Div(hn::LoadU(df, pull.peakiness + i), weight);
    const auto noisiness = hn::Sub(one, Ramp(df, peakiness, pull.lo, pull.hi));
    const auto phase = hn::LoadU(df, pull.synthPhase + i);
    const auto towards = Wrap(dd, df, hn::Sub(hn::LoadU(df, pull.target + i), phase));
    hn::StoreU(hn::Add(phase, hn::Mul(noisiness, towards)), df, pull.synthPhase + i);
    auto boost = hn::Add(one, hn::Mul(hn::Set(df, 0.5f), noisiness));
    if (pull.coherence != nullptr) {
      const auto coherent = hn::Mul(hn::Set(df, 0.2f), noisiness);
      boost = hn::Add(boost, hn::Mul(coherent, hn::LoadU(df, pull.coherence + i)));
    }
    hn::StoreU(hn::Mul(hn::LoadU(df, pull.magnitude + i), boost), df, pull.magnitude + i);
  });
}

void RandomNoiseOffsetsKernel(std::size_t count, const NoiseOffsets& row) {
  ForEachDoubleVector(count, [&](auto dd, auto df, std::size_t i) {
    const auto noisiness =
        hn::Sub(hn::Set(df, 1.0f), Ramp(df, hn::LoadU(df, row.peakiness + i), row.lo, row.hi));
    const auto weight = hn::DemoteTo(
        df, hn::Mul(hn::Set(dd, row.scale), hn::PromoteTo(dd, hn::LoadU(df, row.noiseWeight + i))));
    const auto extent = hn::Mul(hn::PromoteTo(dd, noisiness), hn::PromoteTo(dd, weight));
    const auto draw = hn::PromoteTo(dd, hn::LoadU(df, row.draws + i));
    const auto offset =
        hn::Mul(hn::Mul(draw, extent), hn::Set(dd, static_cast<double>(row.offsetPerDraw)));
    hn::StoreU(hn::DemoteTo(df, offset), df, row.offset + i);
    const auto rounded = hn::PromoteTo(dd, hn::DemoteTo(df, extent));
    const auto spread = hn::Mul(hn::Mul(hn::Set(dd, row.gainPerNoise), rounded), rounded);
    hn::StoreU(hn::DemoteTo(df, hn::Add(hn::Set(dd, 1.0), spread)), df, row.gain + i);
  });
}

void ApplyRandomNoiseKernel(std::size_t count, const NoiseApplication& row) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<float>(count, [&](auto df, std::size_t i) {
    const auto phase = hn::LoadU(df, row.synthPhase + i);
    hn::StoreU(hn::Add(phase, hn::LoadU(df, row.offset + i)), df, row.synthPhase + i);
    const auto gain = hn::LoadU(df, row.gain + i);
    const auto spread = hn::Sub(hn::LoadU(df, row.meanGain + i), gain);
    const auto factor = hn::Add(gain, hn::Mul(spread, hn::LoadU(df, row.coherence + i)));
    hn::StoreU(hn::Mul(hn::LoadU(df, row.magnitude + i), factor), df, row.magnitude + i);
  });
}

// Floats alone: a whole vector of them at a time.
void WriteFrameRunKernel(std::size_t count, const FrameRun& run, float* out, bool add) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<float>(count, [&](auto df, std::size_t i) {
    const auto rest = hn::Mul(hn::LoadU(df, run.restWindow + i), hn::LoadU(df, run.rest + i));
    const auto low = hn::Mul(hn::LoadU(df, run.lowWindow + i), hn::LoadU(df, run.low + i));
    auto value = hn::Mul(hn::Set(df, run.gain), hn::Add(rest, low));
    if (add) value = hn::Add(hn::LoadU(df, out + i), value);
    hn::StoreU(value, df, out + i);
  });
}

}  // namespace vmOskel_v1_2::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::kernels {

HWY_EXPORT(SmoothMagnitudesKernel);
HWY_EXPORT(PullTowardsNoiseKernel);
HWY_EXPORT(RandomNoiseOffsetsKernel);
HWY_EXPORT(ApplyRandomNoiseKernel);
HWY_EXPORT(WriteFrameRunKernel);

void SmoothMagnitudes(std::size_t count, const float* pairs, float coefficient, float* smoothed) {
  HWY_DYNAMIC_DISPATCH(SmoothMagnitudesKernel)(count, pairs, coefficient, smoothed);
}
void PullTowardsNoise(std::size_t count, const NoisePull& pull) {
  HWY_DYNAMIC_DISPATCH(PullTowardsNoiseKernel)(count, pull);
}
void RandomNoiseOffsets(std::size_t count, const NoiseOffsets& row) {
  HWY_DYNAMIC_DISPATCH(RandomNoiseOffsetsKernel)(count, row);
}

void ApplyRandomNoise(std::size_t count, const NoiseApplication& row) {
  HWY_DYNAMIC_DISPATCH(ApplyRandomNoiseKernel)(count, row);
}

void WriteFrameRun(std::size_t count, const FrameRun& run, float* out, bool add) {
  HWY_DYNAMIC_DISPATCH(WriteFrameRunKernel)(count, run, out, add);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
