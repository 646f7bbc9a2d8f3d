// The logarithm and power-of-two pieces over arrays, compiled once for every
// instruction set that Highway targets, and built without fused multiply-adds
// of the compiler's own, as the pieces ask of the files that include them.

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file at this path again for each instruction set it
// generates code for, so the path must keep naming this very file. If the file moves, change the
// string too.
#define HWY_TARGET_INCLUDE "tests/foundation/kit/log_exp_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "foundation/kit/float_log_exp-inl.h"
#include "foundation/kit/float_series.h"
#include "foundation/kit/for_each_vector-inl.h"
#include "tests/foundation/kit/log_exp_lanes.h"

// From here to HWY_AFTER_NAMESPACE the compiler may use the current target's instructions. A
// function holding vector code outside the pair could fail to build or to inline Highway's
// operations.
HWY_BEFORE_NAMESPACE();
namespace oskel_test::log_exp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace pieces = IPP::kernels::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

void SplitOctavesLanes(std::size_t count, const float* x, float* mantissa, std::int32_t* octave) {
  // The lambda is generic because the tag's type differs between whole vectors and the one-lane
  // tail. With 11 elements and four lanes, i is 0 and 4 for whole vectors, then 8, 9 and 10 for
  // single lanes.
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    const auto split = pieces::SplitOctaves(df, hn::LoadU(df, x + i));
    hn::StoreU(split.mantissa, df, mantissa + i);
    // The signed tag has as many 32-bit lanes as df, so the same index i serves both outputs.
    hn::StoreU(split.octave, hn::RebindToSigned<decltype(df)>(), octave + i);
  });
}

void ScaledLog2OfMantissaLanes(std::size_t count, const float* mantissa,
                               const IPP::Log2Series& series, float* scaledLog) {
  // Loads and stores are the unaligned kind, since callers pass plain float pointers with no
  // promise of alignment.
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::StoreU(pieces::ScaledLog2OfMantissa(df, hn::LoadU(df, mantissa + i), series), df,
               scaledLog + i);
  });
}

void Exp2OfFractionLanes(std::size_t count, const float* fraction, const IPP::Exp2Series& series,
                         float* power) {
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::StoreU(pieces::Exp2OfFraction(df, hn::LoadU(df, fraction + i), series), df, power + i);
  });
}

// The exponents come as whole numbers held in floats: value 1.5 with whole 3 gives 12.
void TimesPowerOfTwoLanes(std::size_t count, const float* value, const float* whole,
                          float* scaled) {
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::StoreU(pieces::TimesPowerOfTwo(df, hn::LoadU(df, value + i), hn::LoadU(df, whole + i)), df,
               scaled + i);
  });
}

// The tests pass a series of scale 1, which makes the result a plain log2: 8 gives 3.
void Log2Lanes(std::size_t count, const float* x, const IPP::Log2Series& unitSeries, float* log) {
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::StoreU(pieces::Log2(df, hn::LoadU(df, x + i), unitSeries), df, log + i);
  });
}

void Exp2Lanes(std::size_t count, const float* y, const IPP::Exp2Series& series, float* power) {
  ForEachVector<float>(count, [&](auto df, std::size_t i) {
    hn::StoreU(pieces::Exp2(df, hn::LoadU(df, y + i), series), df, power + i);
  });
}

}  // namespace oskel_test::log_exp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace oskel_test::log_exp {

// Each export builds a table of one function's versions, one per target, and must precede the
// dispatch that reads it. HWY_ONCE holds in a single pass, so tables and wrappers are defined
// once.
HWY_EXPORT(SplitOctavesLanes);
HWY_EXPORT(ScaledLog2OfMantissaLanes);
HWY_EXPORT(Exp2OfFractionLanes);
HWY_EXPORT(TimesPowerOfTwoLanes);
HWY_EXPORT(Log2Lanes);
HWY_EXPORT(Exp2Lanes);

void SplitOctaves(std::size_t count, const float* x, float* mantissa, std::int32_t* octave) {
  // The version is chosen at each call from the targets then enabled, which lets a test switch
  // instruction sets between calls.
  HWY_DYNAMIC_DISPATCH(SplitOctavesLanes)(count, x, mantissa, octave);
}

void ScaledLog2OfMantissa(std::size_t count, const float* mantissa, const IPP::Log2Series& series,
                          float* scaledLog) {
  HWY_DYNAMIC_DISPATCH(ScaledLog2OfMantissaLanes)(count, mantissa, series, scaledLog);
}

void Exp2OfFraction(std::size_t count, const float* fraction, const IPP::Exp2Series& series,
                    float* power) {
  HWY_DYNAMIC_DISPATCH(Exp2OfFractionLanes)(count, fraction, series, power);
}

void TimesPowerOfTwo(std::size_t count, const float* value, const float* whole, float* scaled) {
  HWY_DYNAMIC_DISPATCH(TimesPowerOfTwoLanes)(count, value, whole, scaled);
}

void Log2(std::size_t count, const float* x, const IPP::Log2Series& unitSeries, float* log) {
  HWY_DYNAMIC_DISPATCH(Log2Lanes)(count, x, unitSeries, log);
}

void Exp2(std::size_t count, const float* y, const IPP::Exp2Series& series, float* power) {
  HWY_DYNAMIC_DISPATCH(Exp2Lanes)(count, y, series, power);
}

}  // namespace oskel_test::log_exp
#endif
