// The formant stage's per-bin kernels, compiled for every instruction set that
// Highway targets; the first call picks the best one the processor runs. The
// bins past the last whole vector run through the same code on one-lane
// vectors, so every count gives the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/time_domain/formant_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>

#include "engine/time_domain/formant_kernels.h"
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::formant_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

// The floor under the envelope in a gain's quotient, which keeps it finite on
// silence, and the limits of the gains.
constexpr float kPowerFloor = 1e-12f;
constexpr float kMinGain = 0.01f;
constexpr float kMaxGain = 40.0f;

// The quotient of two floats rounded once to double and then to float is
// their quotient rounded to float (a double carries more than twice the
// float's 24 bits and two more), so the division runs in float.
void EnvelopeGainsKernel(std::size_t count, const float* envelope, const int* source, float amount,
                         float* gains) {
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    const auto powerFloor = hn::Set(df, kPowerFloor);
    // Loads one by one into a small array outrun the gather instructions of
    // some processors.
    HWY_ALIGN float gathered[HWY_LANES(float)];
    for (std::size_t j = 0; j < hn::Lanes(df); ++j)
      gathered[j] = envelope[source[i + j]];
    const auto from = hn::Max(hn::Load(df, gathered), powerFloor);
    const auto to = hn::Max(hn::LoadU(df, envelope + i), powerFloor);
    const auto gain =
        hn::Min(hn::Max(hn::Sqrt(hn::Div(from, to)), hn::Set(df, kMinGain)), hn::Set(df, kMaxGain));
    const auto one = hn::Set(df, 1.0f);
    hn::StoreU(hn::Add(one, hn::Mul(hn::Set(df, amount), hn::Sub(gain, one))), df, gains + i);
  });
}

void EnergiesKernel(std::size_t count, const float* power, const float* gains, float* energyIn,
                    float* energyOut) {
  const hn::ScalableTag<float> d;
  auto in = hn::Zero(d);
  auto out = hn::Zero(d);
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto p = hn::LoadU(d, power + i);
    const auto g = hn::LoadU(d, gains + i);
    in = hn::Add(in, p);
    out = hn::Add(out, hn::Mul(hn::Mul(g, g), p));
  }
  float sumIn = hn::GetLane(hn::SumOfLanes(d, in));
  float sumOut = hn::GetLane(hn::SumOfLanes(d, out));
  for (; i < count; ++i) {
    sumIn += power[i];
    sumOut += gains[i] * gains[i] * power[i];
  }
  *energyIn = sumIn;
  *energyOut = sumOut;
}

void FollowGainsKernel(std::size_t count, const float* target, float coefficient, float* state) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    const auto now = hn::LoadU(d, state + i);
    const auto step = hn::Mul(hn::Set(d, coefficient), hn::Sub(hn::LoadU(d, target + i), now));
    hn::StoreU(hn::Add(now, step), d, state + i);
  });
}

void ScalePairsKernel(std::size_t count, const float* gains, float* pairs) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::Vec<decltype(d)> re, im;
    hn::LoadInterleaved2(d, pairs + 2 * i, re, im);
    const auto gain = hn::LoadU(d, gains + i);
    hn::StoreInterleaved2(hn::Mul(re, gain), hn::Mul(im, gain), d, pairs + 2 * i);
  });
}

}  // namespace vmOskel_v1_2::formant_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::formant_kernels {

HWY_EXPORT(EnergiesKernel);
HWY_EXPORT(EnvelopeGainsKernel);
HWY_EXPORT(FollowGainsKernel);
HWY_EXPORT(ScalePairsKernel);

void Energies(unsigned count, const float* power, const float* gains, float* energyIn,
              float* energyOut) {
  HWY_DYNAMIC_DISPATCH(EnergiesKernel)(count, power, gains, energyIn, energyOut);
}
void EnvelopeGains(unsigned count, const float* envelope, const int* source, float amount,
                   float* gains) {
  HWY_DYNAMIC_DISPATCH(EnvelopeGainsKernel)(count, envelope, source, amount, gains);
}
void FollowGains(unsigned count, const float* target, float coefficient, float* state) {
  HWY_DYNAMIC_DISPATCH(FollowGainsKernel)(count, target, coefficient, state);
}
void ScalePairs(unsigned count, const float* gains, float* pairs) {
  HWY_DYNAMIC_DISPATCH(ScalePairsKernel)(count, gains, pairs);
}

}  // namespace vmOskel_v1_2::formant_kernels
#endif  // HWY_ONCE
