// The formant correction's per-bin kernels, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.
// The bins past the last whole vector run through the same code on one-lane
// vectors, so every count gives the same arithmetic.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/formant_corrector_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>

#include "foundation/kit/float_log_exp-inl.h"
#include "foundation/kit/float_series.h"
#include "foundation/kit/for_each_vector-inl.h"
#include "foundation/math/decibels.h"
#include "vocoder/hop/formant_corrector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::formant_corrector_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::Exp2;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;
using IPP::kernels::HWY_NAMESPACE::Log2;

// 20 log10(2) and log2(10) / 20, rounded to float: decibels per octave and
// octaves per decibel.
constexpr float kDbPerOctave = 6.02059991327962f;
constexpr float kOctavesPerDb = 0.166096404744368f;
constexpr float kMinDifferenceDb = -40.0f;
constexpr float kMaxDifferenceDb = 20.0f;

// silentBelow: the least float not below kSilentAmplitude, so that a float
// under it is exactly one under kSilentAmplitude.
void LevelsDbKernel(std::size_t count, const float* magnitude, float silentBelow,
                    const IPP::Log2Series& unitLog2, float* levels) {
  // A copy that the stores cannot alias, so its coefficients stay in registers.
  const IPP::Log2Series series = unitLog2;
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    const auto x = hn::LoadU(df, magnitude + i);
    const auto silent = hn::Lt(x, hn::Set(df, silentBelow));
    // Silent lanes take the logarithm of 1 and are replaced below; +inf and
    // NaN keep their value, as the logarithm keeps it.
    const auto audible = hn::IfThenElse(silent, hn::Set(df, 1.0f), x);
    const auto level = hn::Mul(Log2(df, audible, series), hn::Set(df, kDbPerOctave));
    const auto kept = hn::IfThenElse(hn::IsFinite(x), level, x);
    hn::StoreU(hn::IfThenElse(silent, hn::Set(df, DSP::kSilenceDb), kept), df, levels + i);
  });
}

void LevelGainsKernel(std::size_t count, const float* levels, const int* source, float amount,
                      const IPP::Exp2Series& exp2Series, float* gains) {
  const IPP::Exp2Series series = exp2Series;
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    // Loads one by one into a small array outrun the gather instructions of
    // some processors.
    HWY_ALIGN float gathered[HWY_LANES(float)];
    for (std::size_t j = 0; j < hn::Lanes(df); ++j)
      gathered[j] = levels[source[i + j]];
    const auto from = hn::Load(df, gathered);
    const auto difference =
        hn::Min(hn::Max(hn::Sub(from, hn::LoadU(df, levels + i)), hn::Set(df, kMinDifferenceDb)),
                hn::Set(df, kMaxDifferenceDb));
    const auto db = hn::Mul(difference, hn::Set(df, amount));
    hn::StoreU(Exp2(df, hn::Mul(db, hn::Set(df, kOctavesPerDb)), series), df, gains + i);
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

namespace {
// Constant-initialised: no processing call sets them up, and no code that
// runs before them can find them empty.
constexpr IPP::Log2Series kUnitLog2{1.0};
constexpr IPP::Exp2Series kExp2Series;
}  // namespace

void LevelsDb(unsigned count, const float* magnitude, float* levels) {
  float silentBelow = static_cast<float>(DSP::kSilentAmplitude);
  if (double{silentBelow} < DSP::kSilentAmplitude) silentBelow = std::nextafter(silentBelow, 1.0f);
  HWY_DYNAMIC_DISPATCH(LevelsDbKernel)(count, magnitude, silentBelow, kUnitLog2, levels);
}
void LevelGains(unsigned count, const float* levels, const int* source, float amount,
                float* gains) {
  HWY_DYNAMIC_DISPATCH(LevelGainsKernel)(count, levels, source, amount, kExp2Series, gains);
}
void Energies(unsigned count, const float* magnitude, const float* gains, float* energy,
              float* corrected) {
  HWY_DYNAMIC_DISPATCH(EnergiesKernel)(count, magnitude, gains, energy, corrected);
}

}  // namespace vmOskel_v1_2::formant_corrector_kernels
#endif  // HWY_ONCE
