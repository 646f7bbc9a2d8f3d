// The formant correction's per-bin kernels, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.
// The bins past the last whole vector run through the same code on one-lane
// vectors, so every count gives the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/formant_corrector_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>

#include "foundation/kit/for_each_vector-inl.h"
#include "foundation/math/decibels.h"
#include "vocoder/hop/formant_corrector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::formant_corrector_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

// The conversion factors of DSP::AmpToDb and DSP::DbToAmp.
constexpr float kDbPerNeper = 8.68588924407959f;
constexpr double kNepersPerDb = 0.115129254758358;
constexpr float kMinDifferenceDb = -40.0f;
constexpr float kMaxDifferenceDb = 20.0f;

// silentBelow: the least float not below kSilentAmplitude, so that a float
// under it is exactly one under kSilentAmplitude.
void LevelsDbKernel(std::size_t count, const float* magnitude, float silentBelow, float* levels) {
  ForEachVector<double>(count, [&](auto dd, std::size_t i) {
    const hn::Rebind<float, decltype(dd)> df;
    const auto x = hn::LoadU(df, magnitude + i);
    const auto silent = hn::Lt(x, hn::Set(df, silentBelow));
    // Silent lanes take the logarithm of 1 and are replaced below.
    const auto audible = hn::PromoteTo(dd, hn::IfThenElse(silent, hn::Set(df, 1.0f), x));
    const auto level = hn::Mul(hn::DemoteTo(df, hn::Log(dd, audible)), hn::Set(df, kDbPerNeper));
    hn::StoreU(hn::IfThenElse(silent, hn::Set(df, DSP::kSilenceDb), level), df, levels + i);
  });
}

void LevelGainsKernel(std::size_t count, const float* levels, const int* source, float amount,
                      float* gains) {
  ForEachVector<double>(count, [&](auto dd, std::size_t i) {
    const hn::Rebind<float, decltype(dd)> df;
    // Loads one by one into a small array outrun the gather instructions of
    // some processors.
    HWY_ALIGN float gathered[HWY_LANES(double)];
    for (std::size_t j = 0; j < hn::Lanes(dd); ++j)
      gathered[j] = levels[source[i + j]];
    const auto from = hn::Load(df, gathered);
    const auto difference =
        hn::Min(hn::Max(hn::Sub(from, hn::LoadU(df, levels + i)), hn::Set(df, kMinDifferenceDb)),
                hn::Set(df, kMaxDifferenceDb));
    const auto db = hn::PromoteTo(dd, hn::Mul(difference, hn::Set(df, amount)));
    const auto exponent =
        hn::PromoteTo(dd, hn::DemoteTo(df, hn::Mul(db, hn::Set(dd, kNepersPerDb))));
    hn::StoreU(hn::DemoteTo(df, hn::Exp(dd, exponent)), df, gains + i);
  });
}

void EnergiesKernel(std::size_t count, const float* magnitude, const float* gains, float* energy,
                    float* corrected) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  auto before = hn::Zero(d);
  auto after = hn::Zero(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto amplitude = hn::LoadU(d, magnitude + i);
    const auto scaled = hn::Mul(amplitude, hn::LoadU(d, gains + i));
    before = hn::MulAdd(amplitude, amplitude, before);
    after = hn::MulAdd(scaled, scaled, after);
  }
  // The last bins go through the same arithmetic on one-lane vectors.
  const hn::CappedTag<float, 1> one;
  auto sumBefore = hn::Set(one, hn::GetLane(hn::SumOfLanes(d, before)));
  auto sumAfter = hn::Set(one, hn::GetLane(hn::SumOfLanes(d, after)));
  for (; i < count; ++i) {
    const auto amplitude = hn::LoadU(one, magnitude + i);
    const auto scaled = hn::Mul(amplitude, hn::LoadU(one, gains + i));
    sumBefore = hn::MulAdd(amplitude, amplitude, sumBefore);
    sumAfter = hn::MulAdd(scaled, scaled, sumAfter);
  }
  *energy = hn::GetLane(sumBefore);
  *corrected = hn::GetLane(sumAfter);
}

}  // namespace vmOskel_v1_2::formant_corrector_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::formant_corrector_kernels {

HWY_EXPORT(LevelsDbKernel);
HWY_EXPORT(LevelGainsKernel);
HWY_EXPORT(EnergiesKernel);

void LevelsDb(unsigned count, const float* magnitude, float* levels) {
  float silentBelow = static_cast<float>(DSP::kSilentAmplitude);
  if (double{silentBelow} < DSP::kSilentAmplitude) silentBelow = std::nextafter(silentBelow, 1.0f);
  HWY_DYNAMIC_DISPATCH(LevelsDbKernel)(count, magnitude, silentBelow, levels);
}
void LevelGains(unsigned count, const float* levels, const int* source, float amount,
                float* gains) {
  HWY_DYNAMIC_DISPATCH(LevelGainsKernel)(count, levels, source, amount, gains);
}
void Energies(unsigned count, const float* magnitude, const float* gains, float* energy,
              float* corrected) {
  HWY_DYNAMIC_DISPATCH(EnergiesKernel)(count, magnitude, gains, energy, corrected);
}

}  // namespace vmOskel_v1_2::formant_corrector_kernels
#endif  // HWY_ONCE
