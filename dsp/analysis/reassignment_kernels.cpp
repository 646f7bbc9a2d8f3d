// Per-bin reassignment arithmetic, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs. The
// bin count is padded to whole vectors, so there is no remainder loop.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/analysis/reassignment_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "dsp/analysis/reassignment_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace DSP::reassignment::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Keeps a power estimate finite where the bin holds almost nothing.
constexpr float kPowerGuard = 1e-15f;
// Moves fade out between these two values of the spread measure q; the width
// is 1.1 - 1 as the single-precision numbers give it.
constexpr float kFadeStart = 1.0f;
constexpr float kFadeEnd = 1.1f;
constexpr float kFadeWidth = 0.10000002384185791f;

// Single-precision results of a vector of T, with as many lanes.
template <class D, class V>
HWY_INLINE void StoreFloats(D d, V v, float* out) {
  if constexpr (sizeof(hn::TFromD<D>) == sizeof(float)) {
    hn::StoreU(v, d, out);
  } else {
    const hn::Rebind<float, D> df;
    hn::StoreU(hn::DemoteTo(df, v), df, out);
  }
}

// Whole-number values 0 .. 2^23 - 1 of a vector of T as 32-bit integers. For
// floats, adding 2^23 puts the value in the low mantissa bits, which is
// cheaper than a conversion that guards against overflow.
template <class D, class V>
HWY_INLINE void StoreIndices(D d, V v, std::int32_t* out) {
  const hn::Rebind<std::int32_t, D> di;
  if constexpr (sizeof(hn::TFromD<D>) == sizeof(float)) {
    constexpr float kMantissaUnit = 8388608.0f;  // 2^23
    const auto bits = hn::BitCast(di, hn::Add(v, hn::Set(d, kMantissaUnit)));
    hn::StoreU(hn::Sub(bits, hn::BitCast(di, hn::Set(d, kMantissaUnit))), di, out);
  } else {
    hn::StoreU(hn::DemoteTo(di, v), di, out);
  }
}

// Adds the single-precision values of a vector of T to row[0 .. valid - 1],
// as stay + row; the lanes from `valid` on are read but not written.
template <class D, class V>
HWY_INLINE void AddFloats(D d, V v, float* row, std::size_t valid) {
  const hn::Rebind<float, D> df;
  hn::Vec<decltype(df)> add;
  if constexpr (sizeof(hn::TFromD<D>) == sizeof(float)) {
    add = v;
  } else {
    add = hn::DemoteTo(df, v);
  }
  (void)d;
  const auto sum = hn::Add(add, hn::LoadU(df, row));
  if (valid >= hn::Lanes(df)) {
    hn::StoreU(sum, df, row);
  } else {
    hn::BlendedStore(sum, hn::FirstN(df, valid), df, row);
  }
}

template <class T>
void ComputeBinMovesT(const T* x, const T* xd, const T* y, const HopConstants& hop,
                      const BinMoves& moves) {
  const hn::ScalableTag<T> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  // Whole vectors up to the last bin; the padding beyond them is not read.
  const std::size_t count = (static_cast<std::size_t>(hop.bins) + lanes - 1) / lanes * lanes;
  assert(count <= static_cast<std::size_t>(hop.paddedBins));

  const V zero = hn::Zero(d);
  const V one = hn::Set(d, T(1));
  const V half = hn::Set(d, T(0.5));
  const V powerFloor = hn::Set(d, T(hop.powerFloor));
  const V moveFloor = hn::Set(d, T(hop.moveFloor));
  const V guard = hn::Set(d, T(kPowerGuard));
  const V timeScale = hn::Set(d, T(hop.timeScale));
  // Divisions by constants become products: the loop's one division is the
  // power's reciprocal, which everything else waits for.
  const V perFreqReach = hn::Set(d, T(1) / T(hop.freqReach));
  const V perTimeReach = hn::Set(d, T(1) / T(hop.timeReach));
  const V frameReach = hn::Set(d, T(hop.frameReach));
  const V fadeStart = hn::Set(d, T(kFadeStart));
  const V fadeEnd = hn::Set(d, T(kFadeEnd));
  const V perFadeWidth = hn::Set(d, T(1) / T(kFadeWidth));
  const V mirrorOffset = hn::Set(d, T(hop.mirrorOffset));
  const V topBin = hn::Set(d, T(hop.bins - 1));
  const V twiceTopBin = hn::Set(d, T(2 * (hop.bins - 1)));
  const V lastLowerBin = hn::Set(d, T(hop.bins - 2));
  const V rowLength = hn::Set(d, T(hop.bins));
  const V currentRow = hn::Set(d, T(hop.currentRow));
  const V gridRows = hn::Set(d, T(hop.gridRows));
  const V two = hn::Set(d, T(2));
  const V earlyIdle = hn::Set(d, T(hop.idleCells));
  const V lateIdle = hn::Set(d, T(hop.idleCells + 2 * hop.paddedBins));

  // A Gaussian window estimates time and frequency from the same spectrum.
  const bool ownTimeSpectrum = y != xd;
  // A copy, so that the stores (which may alias anything) do not make the
  // loop reload the output pointers.
  const BinMoves out = moves;
  const auto bins = static_cast<std::size_t>(hop.bins);

  V binIndex = hn::Iota(d, T(0));
  const V step = hn::Set(d, T(lanes));
  for (std::size_t j = 0; j < count; j += lanes, binIndex = hn::Add(binIndex, step)) {
    V xRe, xIm, dRe, dIm;
    hn::LoadInterleaved2(d, x + 2 * j, xRe, xIm);
    hn::LoadInterleaved2(d, xd + 2 * j, dRe, dIm);
    V yRe = dRe, yIm = dIm;
    if (ownTimeSpectrum) hn::LoadInterleaved2(d, y + 2 * j, yRe, yIm);

    V power = hn::MulAdd(xRe, xRe, hn::Mul(xIm, xIm));
    power = hn::IfThenZeroElse(hn::Lt(power, powerFloor), power);
    const V inverse = hn::Div(one, hn::Add(power, guard));

    // Offsets of the energy's centre from the bin's centre: in bins, and in hops.
    const V freqOffset = hn::Mul(hn::MulSub(dIm, xRe, hn::Mul(xIm, dRe)), inverse);
    const V timeOffset =
        hn::Mul(hn::Mul(hn::MulAdd(yIm, xIm, hn::Mul(yRe, xRe)), inverse), timeScale);

    // Spread measure: 1 where an offset reaches its limit. Far beyond the
    // limits the estimate is noise, so moves fade out between q = 1 and 1.1.
    V fr = hn::Mul(freqOffset, perFreqReach);
    fr = hn::Mul(fr, fr);
    fr = hn::Mul(fr, fr);
    V tr = hn::Mul(timeOffset, perTimeReach);
    tr = hn::Mul(tr, tr);
    tr = hn::Mul(tr, tr);
    const V spread = hn::Add(fr, tr);
    const V fade = hn::Min(hn::Max(hn::Mul(hn::Sub(spread, fadeStart), perFadeWidth), zero), one);

    // The reassigned bin, folded back into 0 .. bins - 1 at both ends.
    V bin = hn::Add(binIndex, freqOffset);
    // (Above the top the fold is the smaller of the two.)
    bin = hn::IfThenElse(hn::Le(bin, zero), hn::Sub(mirrorOffset, bin), bin);
    bin = hn::Min(bin, hn::Sub(twiceTopBin, bin));
    // Estimates that reach past both ends are held inside.
    bin = hn::Min(hn::Max(bin, zero), topBin);

    const auto movable = hn::And(hn::And(hn::Ge(power, moveFloor), hn::Le(spread, fadeEnd)),
                                 hn::Lt(hn::Add(hn::Abs(timeOffset), half), frameReach));
    // What moves; the rest stays. Bins that do not move get zero weights.
    const V moved = hn::IfThenElseZero(movable, hn::Mul(hn::Sub(one, fade), power));

    // Bilinear split over bins lowerBin, lowerBin + 1 and rows early, early + 1.
    // The lower bin stops one short of the top: a bin at the top then puts all
    // of its share in the upper cell, as the split would anyway.
    const V lowerBin = hn::Min(hn::Floor(bin), lastLowerBin);
    const V upperShare = hn::Sub(bin, lowerBin);
    const V lowerPart = hn::Mul(hn::Sub(one, upperShare), moved);
    const V upperPart = hn::Mul(upperShare, moved);
    const V earlyStep = hn::Floor(timeOffset);
    const V lateShare = hn::Sub(timeOffset, earlyStep);
    const V earlyShare = hn::Sub(one, lateShare);

    V earlyRow = hn::Add(currentRow, earlyStep);
    earlyRow = hn::IfThenElse(hn::Lt(earlyRow, zero), hn::Add(earlyRow, gridRows), earlyRow);
    earlyRow = hn::IfThenElse(hn::Ge(earlyRow, gridRows), hn::Sub(earlyRow, gridRows), earlyRow);
    V lateRow = hn::Add(earlyRow, one);
    lateRow = hn::IfThenZeroElse(hn::Ge(lateRow, gridRows), lateRow);

    const V earlyIndex = hn::IfThenElse(movable, hn::MulAdd(earlyRow, rowLength, lowerBin),
                                        hn::MulAdd(binIndex, two, earlyIdle));
    const V lateIndex = hn::IfThenElse(movable, hn::MulAdd(lateRow, rowLength, lowerBin),
                                       hn::MulAdd(binIndex, two, lateIdle));
    AddFloats(d, hn::Sub(power, moved), out.stayRow + j, bins - j);
    StoreIndices(d, earlyIndex, out.earlyIndex + j);
    StoreIndices(d, lateIndex, out.lateIndex + j);
    StoreFloats(d, hn::Mul(lowerPart, earlyShare), out.earlyLower + j);
    StoreFloats(d, hn::Mul(upperPart, earlyShare), out.earlyUpper + j);
    StoreFloats(d, hn::Mul(lowerPart, lateShare), out.lateLower + j);
    StoreFloats(d, hn::Mul(upperPart, lateShare), out.lateUpper + j);
  }
}

void TakeRowKernel(std::size_t count, float* row, float* dst, float floor) {
  const hn::ScalableTag<float> d;
  const auto level = hn::Set(d, floor);
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto v = hn::LoadU(d, row + i);
    hn::StoreU(hn::IfThenZeroElse(hn::Lt(v, level), v), d, dst + i);
    hn::StoreU(hn::Zero(d), d, row + i);
  }
  const hn::CappedTag<float, 1> one;
  for (; i < count; ++i) {
    const auto v = hn::LoadU(one, row + i);
    hn::StoreU(hn::IfThenZeroElse(hn::Lt(v, hn::Set(one, floor)), v), one, dst + i);
    hn::StoreU(hn::Zero(one), one, row + i);
  }
}

void ComputeBinMovesFloat(const float* x, const float* xd, const float* y, const HopConstants& hop,
                          const BinMoves& moves) {
  ComputeBinMovesT(x, xd, y, hop, moves);
}

void ComputeBinMovesDouble(const double* x, const double* xd, const double* y,
                           const HopConstants& hop, const BinMoves& moves) {
  ComputeBinMovesT(x, xd, y, hop, moves);
}

}  // namespace DSP::reassignment::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace DSP::reassignment {

HWY_EXPORT(ComputeBinMovesFloat);
HWY_EXPORT(ComputeBinMovesDouble);
HWY_EXPORT(TakeRowKernel);

void ComputeBinMoves(const float* x, const float* xd, const float* y, const HopConstants& hop,
                     const BinMoves& moves) {
  HWY_DYNAMIC_DISPATCH(ComputeBinMovesFloat)(x, xd, y, hop, moves);
}

void ComputeBinMoves(const double* x, const double* xd, const double* y, const HopConstants& hop,
                     const BinMoves& moves) {
  HWY_DYNAMIC_DISPATCH(ComputeBinMovesDouble)(x, xd, y, hop, moves);
}

void TakeRow(std::size_t count, float* row, float* dst, float floor) {
  HWY_DYNAMIC_DISPATCH(TakeRowKernel)(count, row, dst, floor);
}

}  // namespace DSP::reassignment
#endif  // HWY_ONCE
