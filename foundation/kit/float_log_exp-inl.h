// Logarithms and powers of two of whole vectors of floats in single
// precision, from the series of float_series.h: the pieces, for kernels that
// combine them their own way, and log2 and 2^y put together. Included once
// per instruction set by a kernel file, after hwy/foreach_target.h; such a
// file is built without fused multiply-adds of the compiler's own, so that
// the steps round as written on every processor.
//
// The error bounds below are in units of 2^-24 times the value they name
// (relative errors, that is), and hold whether or not MulAdd fuses. Each
// adds up the terms the series leave out, the rounding of each coefficient
// (within 2^-24 of itself) and the rounding of each step at the largest size
// its operands reach.

// Per-target include guard: the file is compiled again for each target.
#if defined(OSKEL_FLOAT_LOG_EXP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef OSKEL_FLOAT_LOG_EXP_INL_H_
#undef OSKEL_FLOAT_LOG_EXP_INL_H_
#else
#define OSKEL_FLOAT_LOG_EXP_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "foundation/kit/float_series.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {

inline constexpr int kFloatFractionBits = 23;
inline constexpr std::int32_t kFloatExponentBias = 127;  // of a float's exponent field

// Two terms of a series, c0 + c1 x.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> SeriesPair(DF df, float c0, float c1,
                                                  hwy::HWY_NAMESPACE::Vec<DF> x) {
  namespace hn = hwy::HWY_NAMESPACE;
  return hn::MulAdd(hn::Set(df, c1), x, hn::Set(df, c0));
}

// A positive normal float x as m 2^k exactly, with m in [sqrt(1/2), sqrt(2))
// but for one value below: a mantissa just below sqrt(2) goes to the next
// octave as the float just below sqrt(1/2). So |m - 1| / (m + 1) < 0.172.
template <class DF>
struct OctaveSplit {
  hwy::HWY_NAMESPACE::Vec<DF> mantissa;                                    // m
  hwy::HWY_NAMESPACE::Vec<hwy::HWY_NAMESPACE::RebindToSigned<DF>> octave;  // k
};

// Subtracting the bits of the float just below sqrt(1/2) borrows from the
// exponent field exactly when x's fraction field is below that float's, that
// is when x's mantissa in [1, 2) is below twice that float, the float just
// below sqrt(2); hence the one value of m below sqrt(1/2).
template <class DF>
HWY_INLINE OctaveSplit<DF> SplitOctaves(DF df, hwy::HWY_NAMESPACE::Vec<DF> x) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::RebindToSigned<DF> di;
  constexpr std::int32_t kBitsOfSqrtHalf = 0x3f3504f3;
  const auto bits = hn::BitCast(di, x);
  const auto octave =
      hn::ShiftRight<kFloatFractionBits>(hn::Sub(bits, hn::Set(di, kBitsOfSqrtHalf)));
  return {hn::BitCast(df, hn::Sub(bits, hn::ShiftLeft<kFloatFractionBits>(octave))), octave};
}

// scale log2 m for the mantissas of SplitOctaves, with the series made
// for that scale. m - 1 is exact. The series in t^2 goes in pairs of terms
// (Estrin's scheme), for a short chain of dependent steps. Within 6.1 of
// scale log2 m: t = (m - 1) / (m + 1) rounds twice, in its denominator and
// its quotient, which gives 2.04 as the result changes 1.02 times as fast as
// t relatively at |t| = 0.172; the coefficients give 1.0, the steps of the
// series 3.02 and the terms left out 0.034. m = 1 gives 0 exactly.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> ScaledLog2OfMantissa(DF df,
                                                            hwy::HWY_NAMESPACE::Vec<DF> mantissa,
                                                            const Log2Series& series) {
  namespace hn = hwy::HWY_NAMESPACE;
  const auto lessOne = hn::Sub(mantissa, hn::Set(df, 1.0f));  // m - 1
  const auto ratio = hn::Div(lessOne, hn::Add(lessOne, hn::Set(df, 2.0f)));
  const auto ratioSquared = hn::Mul(ratio, ratio);
  const auto ratioFourth = hn::Mul(ratioSquared, ratioSquared);
  const auto& terms = series.terms;
  return hn::Mul(ratio, hn::MulAdd(hn::MulAdd(hn::Set(df, terms[4]), ratioFourth,
                                              SeriesPair(df, terms[2], terms[3], ratioSquared)),
                                   ratioFourth, SeriesPair(df, terms[0], terms[1], ratioSquared)));
}

// 2^r for r in [-1/2, 1/2], in pairs of terms too. Within 4.4 of 2^r, the
// most at r = -1/2: the steps give 3.66 (3.08 where MulAdd fuses), the
// coefficients 0.59 (their terms' magnitudes add up to 2^|r| - 1 at most)
// and the terms left out 0.12. r = 0 gives 1 exactly.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> Exp2OfFraction(DF df, hwy::HWY_NAMESPACE::Vec<DF> fraction,
                                                      const Exp2Series& series) {
  namespace hn = hwy::HWY_NAMESPACE;
  const auto& terms = series.terms;
  const auto squared = hn::Mul(fraction, fraction);
  const auto fourth = hn::Mul(squared, squared);
  return hn::MulAdd(hn::MulAdd(SeriesPair(df, terms[6], terms[7], fraction), squared,
                               SeriesPair(df, terms[4], terms[5], fraction)),
                    fourth,
                    hn::MulAdd(SeriesPair(df, terms[2], terms[3], fraction), squared,
                               SeriesPair(df, terms[0], terms[1], fraction)));
}

// value 2^whole for whole-valued floats in [-127, 129], in two steps of
// powers of two within the normal range. A whole-valued float w below 2^22
// in magnitude plus 1.5 2^23 has the bits of 1.5 2^23 plus w. For value 0 or
// of magnitude in [2^-62, 2^62] the first step is exact, so the result is
// value 2^whole rounded once, as ldexp gives it: exact where it is a normal
// float, rounded where subnormal, infinite past the largest float.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> TimesPowerOfTwo(DF df, hwy::HWY_NAMESPACE::Vec<DF> value,
                                                       hwy::HWY_NAMESPACE::Vec<DF> whole) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::RebindToSigned<DF> di;
  constexpr float kIntegerShift = 0x1.8p23f;
  constexpr std::int32_t kBitsOfIntegerShift = 0x4b400000;
  const auto exponent = hn::Sub(hn::BitCast(di, hn::Add(whole, hn::Set(df, kIntegerShift))),
                                hn::Set(di, kBitsOfIntegerShift));
  const auto half = hn::ShiftRight<1>(exponent);
  const auto powerOfTwo = [&](auto power) {
    return hn::BitCast(
        df, hn::ShiftLeft<kFloatFractionBits>(hn::Add(power, hn::Set(di, kFloatExponentBias))));
  };
  return hn::Mul(hn::Mul(value, powerOfTwo(half)), powerOfTwo(hn::Sub(exponent, half)));
}

// log2 x for positive normal floats, with the series of scale 1: k + log2 m,
// one rounding for the sum. Within 6.1 |log2 m| + |log2 x| of log2 x, so 7.1
// of it at most; exact, k, at x = 2^k. Any other input gives a finite value:
// for those with the sign bit clear, log2 of their bits read as a normal
// float's, with the exponent field as it stands. So zero gives -127, a
// subnormal x log2(2^-127 + x / 2), +inf 128 and NaN a value in [128, 129];
// callers put what they need in those lanes.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> Log2(DF df, hwy::HWY_NAMESPACE::Vec<DF> x,
                                            const Log2Series& unitSeries) {
  namespace hn = hwy::HWY_NAMESPACE;
  const OctaveSplit<DF> split = SplitOctaves(df, x);
  return hn::Add(hn::ConvertTo(df, split.octave),
                 ScaledLog2OfMantissa(df, split.mantissa, unitSeries));
}

// 2^y for y in [-126, 127]: the nearest whole n exactly, and 2^(y - n) from
// the series, y - n being exact. So within 4.4 of 2^y, as Exp2OfFraction, the
// rest being exact; 2^y exactly at whole y.
template <class DF>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DF> Exp2(DF df, hwy::HWY_NAMESPACE::Vec<DF> y,
                                            const Exp2Series& series) {
  namespace hn = hwy::HWY_NAMESPACE;
  const auto whole = hn::Round(y);
  return TimesPowerOfTwo(df, Exp2OfFraction(df, hn::Sub(y, whole), series), whole);
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
