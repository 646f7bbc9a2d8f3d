// Vector kernels of the real float transform, compiled once for every
// instruction set that Highway targets. A set-up keeps the kernels of the
// instruction set it was planned for, so its tables and its code always agree.
// All loads and stores are unaligned: callers' arrays may start anywhere.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/transforms/real_fft_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/kit/transforms/real_fft_plan.h"
#include "foundation/kit/transpose-inl.h"

// The short loops over the points of a butterfly or the rows of a tile are
// unrolled, so their arrays live in registers. Sanitizer builds check the
// kernels rather than time them and keep those loops rolled: unrolled and
// instrumented, this file takes several times longer to compile.
#ifndef OSKEL_FFT_UNROLL
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSKEL_FFT_UNROLL
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OSKEL_FFT_UNROLL
#endif
#endif
#ifndef OSKEL_FFT_UNROLL
#define OSKEL_FFT_UNROLL HWY_UNROLL(16)
#endif
#endif

HWY_BEFORE_NAMESPACE();
namespace IPP::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// One lane is no vector: set-ups on such a processor use the plain transform.
RealFftKernels TargetKernels() {
  return {1, nullptr};
}

#else

using IPP::kernels::HWY_NAMESPACE::Transpose;

template <std::size_t kLanes>
using Tag = hn::CappedTag<float, kLanes>;

// The widest vector the kernels use on this instruction set.
constexpr std::size_t kTargetLanes = HWY_LANES(float) < 16 ? HWY_LANES(float) : 16;

// A vector of complex values, real and imaginary parts apart.
template <class D>
struct Cx {
  hn::Vec<D> re;
  hn::Vec<D> im;
};

template <class D>
HWY_INLINE Cx<D> operator+(Cx<D> a, Cx<D> b) {
  return {hn::Add(a.re, b.re), hn::Add(a.im, b.im)};
}
template <class D>
HWY_INLINE Cx<D> operator-(Cx<D> a, Cx<D> b) {
  return {hn::Sub(a.re, b.re), hn::Sub(a.im, b.im)};
}
// a - i b and a + i b: a plus and minus the quarter turn of the forward
// transform of b, with the turn's negation taken into the sum (exactly the
// same values as adding the negated part).
template <class D>
HWY_INLINE Cx<D> AddTurned(Cx<D> a, Cx<D> b) {
  return {hn::Add(a.re, b.im), hn::Sub(a.im, b.re)};
}
template <class D>
HWY_INLINE Cx<D> SubTurned(Cx<D> a, Cx<D> b) {
  return {hn::Sub(a.re, b.im), hn::Add(a.im, b.re)};
}
// a (wr + i wi), lane by lane or by one root for all lanes.
template <class D>
HWY_INLINE Cx<D> Rotate(Cx<D> a, hn::Vec<D> wr, hn::Vec<D> wi) {
  return {hn::MulSub(a.re, wr, hn::Mul(a.im, wi)), hn::MulAdd(a.re, wi, hn::Mul(a.im, wr))};
}
template <class D>
HWY_INLINE Cx<D> Rotate(D d, Cx<D> a, float wr, float wi) {
  return Rotate(a, hn::Set(d, wr), hn::Set(d, wi));
}

// ---- Butterflies: forward DFTs of 4, 8 and 16 points, in place, natural order.

template <class D>
HWY_INLINE void Dft4(Cx<D>* a) {
  const Cx<D> s02 = a[0] + a[2];
  const Cx<D> d02 = a[0] - a[2];
  const Cx<D> s13 = a[1] + a[3];
  const Cx<D> d13 = a[1] - a[3];
  a[0] = s02 + s13;
  a[2] = s02 - s13;
  a[1] = AddTurned(d02, d13);
  a[3] = SubTurned(d02, d13);
}

template <class D>
HWY_INLINE void Dft8(D d, Cx<D>* a) {
  const float c = 0.70710678118654752f;  // cos(pi / 4)
  const Cx<D> b0 = a[0] + a[4];
  const Cx<D> b1 = a[0] - a[4];
  const Cx<D> b2 = a[2] + a[6];
  const Cx<D> b3 = a[2] - a[6];  // to be turned by -i
  const Cx<D> b4 = a[1] + a[5];
  const Cx<D> b5 = a[1] - a[5];
  const Cx<D> b6 = a[3] + a[7];
  const Cx<D> b7 = a[3] - a[7];  // to be turned by -i
  // Four-point transforms of the even and of the odd inputs.
  const Cx<D> e0 = b0 + b2;
  const Cx<D> e2 = b0 - b2;
  const Cx<D> e1 = AddTurned(b1, b3);
  const Cx<D> e3 = SubTurned(b1, b3);
  const Cx<D> o0 = b4 + b6;
  const Cx<D> o2 = b4 - b6;  // to be turned by -i
  const Cx<D> o1 = AddTurned(b5, b7);
  const Cx<D> o3 = SubTurned(b5, b7);
  const auto vc = hn::Set(d, c);
  // exp(-i pi/4) o1 and exp(-3 i pi/4) o3.
  const Cx<D> t1{hn::Mul(vc, hn::Add(o1.re, o1.im)), hn::Mul(vc, hn::Sub(o1.im, o1.re))};
  const Cx<D> t3{hn::Mul(vc, hn::Sub(o3.im, o3.re)), hn::Neg(hn::Mul(vc, hn::Add(o3.re, o3.im)))};
  a[0] = e0 + o0;
  a[4] = e0 - o0;
  a[1] = e1 + t1;
  a[5] = e1 - t1;
  a[2] = AddTurned(e2, o2);
  a[6] = SubTurned(e2, o2);
  a[3] = e3 + t3;
  a[7] = e3 - t3;
}

// Sixteen points as four-point transforms of the four interleaved quarters,
// turned by exp(-2 pi i n k / 16), then four-point transforms across them.
template <class D>
HWY_INLINE void Dft16(D d, Cx<D>* a) {
  // exp(-2 pi i j / 16) for j = 0 .. 9, the products n k that occur.
  constexpr float kRe[10] = {
      1.0f,  0.92387953251128676f,  0.70710678118654752f,  0.38268343236508977f,
      0.0f,  -0.38268343236508977f, -0.70710678118654752f, -0.92387953251128676f,
      -1.0f, -0.92387953251128676f};
  constexpr float kIm[10] = {
      0.0f,  -0.38268343236508977f, -0.70710678118654752f, -0.92387953251128676f,
      -1.0f, -0.92387953251128676f, -0.70710678118654752f, -0.38268343236508977f,
      0.0f,  0.38268343236508977f};
  Cx<D> turned[16];
  OSKEL_FFT_UNROLL
  for (int n = 0; n < 4; ++n) {
    Cx<D> quarter[4] = {a[n], a[n + 4], a[n + 8], a[n + 12]};
    Dft4(quarter);
    OSKEL_FFT_UNROLL
    for (int k = 0; k < 4; ++k) {
      const int j = n * k;
      turned[4 * k + n] = j == 0 ? quarter[k] : Rotate(d, quarter[k], kRe[j], kIm[j]);
    }
  }
  // turned[4 k + n]: quarter n, bin k. Across the quarters, bin k + 4 m.
  OSKEL_FFT_UNROLL
  for (int k = 0; k < 4; ++k) {
    Cx<D> across[4] = {turned[4 * k], turned[4 * k + 1], turned[4 * k + 2], turned[4 * k + 3]};
    Dft4(across);
    OSKEL_FFT_UNROLL
    for (int m = 0; m < 4; ++m)
      a[k + 4 * m] = across[m];
  }
}

// The forward DFT of kRadix points.
template <int kRadix, class D>
HWY_INLINE void Butterfly(D d, Cx<D>* a) {
  if constexpr (kRadix == 4) {
    Dft4(a);
  } else if constexpr (kRadix == 8) {
    Dft8(d, a);
  } else {
    Dft16(d, a);
  }
}

// ---- Interleaved (real, imaginary) pairs to and from two vectors.
//
// Highway's generic interleaving store works within 128-bit blocks and then
// reorders the blocks; AVX-512 does each output vector with one two-source
// permute, and folds a reversal of the element order into the same permute.

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Lane i of the result takes lane index[i] of (a, b), b's lanes counting from 16.
HWY_INLINE __m512 Permute2(__m512 a, __m512 b, const int (&index)[16]) {
  return _mm512_permutex2var_ps(a, _mm512_loadu_si512(index), b);
}
alignas(64) constexpr int kPairsLow[16] = {0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
alignas(64) constexpr int kPairsHigh[16] = {8,  24, 9,  25, 10, 26, 11, 27,
                                            12, 28, 13, 29, 14, 30, 15, 31};
alignas(64) constexpr int kReversedPairsLow[16] = {15, 31, 14, 30, 13, 29, 12, 28,
                                                   11, 27, 10, 26, 9,  25, 8,  24};
alignas(64) constexpr int kReversedPairsHigh[16] = {7, 23, 6, 22, 5, 21, 4, 20,
                                                    3, 19, 2, 18, 1, 17, 0, 16};
alignas(64) constexpr int kReversedEven[16] = {30, 28, 26, 24, 22, 20, 18, 16,
                                               14, 12, 10, 8,  6,  4,  2,  0};
alignas(64) constexpr int kReversedOdd[16] = {31, 29, 27, 25, 23, 21, 19, 17,
                                              15, 13, 11, 9,  7,  5,  3,  1};
template <class D>
constexpr bool kFullAvx512 = hn::MaxLanes(D()) == 16;
#else
template <class D>
constexpr bool kFullAvx512 = false;
#endif

// pairs[2 i] = re[i], pairs[2 i + 1] = im[i].
template <class D>
HWY_INLINE void StorePairs(D d, hn::Vec<D> re, hn::Vec<D> im, float* pairs) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  if constexpr (kFullAvx512<D>) {
    _mm512_storeu_ps(pairs, Permute2(re.raw, im.raw, kPairsLow));
    _mm512_storeu_ps(pairs + 16, Permute2(re.raw, im.raw, kPairsHigh));
    return;
  }
#endif
  hn::StoreInterleaved2(re, im, d, pairs);
}

// The same with the elements in reverse order: pairs[2 i] = re[L - 1 - i].
template <class D>
HWY_INLINE void StorePairsReversed(D d, hn::Vec<D> re, hn::Vec<D> im, float* pairs) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  if constexpr (kFullAvx512<D>) {
    _mm512_storeu_ps(pairs, Permute2(re.raw, im.raw, kReversedPairsLow));
    _mm512_storeu_ps(pairs + 16, Permute2(re.raw, im.raw, kReversedPairsHigh));
    return;
  }
#endif
  hn::StoreInterleaved2(hn::Reverse(d, re), hn::Reverse(d, im), d, pairs);
}

// re[i] = pairs[2 (L - 1 - i)], im[i] = pairs[2 (L - 1 - i) + 1].
template <class D>
HWY_INLINE void LoadPairsReversed(D d, const float* pairs, hn::Vec<D>& re, hn::Vec<D>& im) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  if constexpr (kFullAvx512<D>) {
    // The second vector of pairs holds the first elements of the reversed order.
    const __m512 first = _mm512_loadu_ps(pairs);
    const __m512 second = _mm512_loadu_ps(pairs + 16);
    re = hn::Vec<D>{Permute2(first, second, kReversedEven)};
    im = hn::Vec<D>{Permute2(first, second, kReversedOdd)};
    return;
  }
#endif
  hn::LoadInterleaved2(d, pairs, re, im);
  re = hn::Reverse(d, re);
  im = hn::Reverse(d, im);
}

// ---- Where the sub-transforms read and write: row r of a sub-transform, a
// vector of L consecutive points. Each place has a first row, Row0(), and a
// step between rows, Step(d), in floats; LoadAt and StoreAt take the address
// of a row, so that the radix stages can walk rows by adding steps, and Load
// and Store take the row's number.

// Shared by every place: Load and Store by row number.
template <class Place>
struct RowAccess {
  template <class D>
  HWY_INLINE Cx<D> Load(D d, std::size_t row) const {
    const Place& place = static_cast<const Place&>(*this);
    return place.LoadAt(d, place.Row0() + static_cast<std::ptrdiff_t>(row) * place.Step(d));
  }
  template <class D>
  HWY_INLINE void Store(D d, std::size_t row, Cx<D> c) const {
    const Place& place = static_cast<const Place&>(*this);
    place.StoreAt(d, place.Row0() + static_cast<std::ptrdiff_t>(row) * place.Step(d), row, c);
  }
};

// A column of the samples taken as complex points (x[2 n], x[2 n + 1]): row r
// is point r * stride + offset.
struct ColumnPairsIn : RowAccess<ColumnPairsIn> {
  ColumnPairsIn(const float* p, std::size_t s, std::size_t o) : pairs(p), stride(s), offset(o) {}
  const float* pairs;
  std::size_t stride;
  std::size_t offset;
  const float* Row0() const { return pairs + 2 * offset; }
  template <class D>
  std::ptrdiff_t Step(D /*d*/) const {
    return static_cast<std::ptrdiff_t>(2 * stride);
  }
  template <class D>
  HWY_INLINE Cx<D> LoadAt(D d, const float* at) const {
    Cx<D> c;
    hn::LoadInterleaved2(d, at, c.re, c.im);
    return c;
  }
};

// A column of points held as real and imaginary arrays.
struct ColumnSplitIn : RowAccess<ColumnSplitIn> {
  ColumnSplitIn(const float* r, const float* i, std::size_t s, std::size_t o)
      : re(r), imOffset(i - r), stride(s), offset(o) {}
  const float* re;
  std::ptrdiff_t imOffset;
  std::size_t stride;
  std::size_t offset;
  const float* Row0() const { return re + offset; }
  template <class D>
  std::ptrdiff_t Step(D /*d*/) const {
    return static_cast<std::ptrdiff_t>(stride);
  }
  template <class D>
  HWY_INLINE Cx<D> LoadAt(D d, const float* at) const {
    return {hn::LoadU(d, at), hn::LoadU(d, at + imOffset)};
  }
};

struct ColumnSplitOut : RowAccess<ColumnSplitOut> {
  ColumnSplitOut(float* r, float* i, std::size_t s, std::size_t o)
      : re(r), imOffset(i - r), stride(s), offset(o) {}
  float* re;
  std::ptrdiff_t imOffset;
  std::size_t stride;
  std::size_t offset;
  float* Row0() const { return re + offset; }
  template <class D>
  std::ptrdiff_t Step(D /*d*/) const {
    return static_cast<std::ptrdiff_t>(stride);
  }
  template <class D>
  HWY_INLINE void StoreAt(D d, float* at, std::size_t /*row*/, Cx<D> c) const {
    hn::StoreU(c.re, d, at);
    hn::StoreU(c.im, d, at + imOffset);
  }
};

// Points of the transform with swapped parts written back as samples: the
// imaginary part is the even sample.
struct ColumnSwappedPairsOut : RowAccess<ColumnSwappedPairsOut> {
  ColumnSwappedPairsOut(float* p, std::size_t s, std::size_t o) : pairs(p), stride(s), offset(o) {}
  float* pairs;
  std::size_t stride;
  std::size_t offset;
  float* Row0() const { return pairs + 2 * offset; }
  template <class D>
  std::ptrdiff_t Step(D /*d*/) const {
    return static_cast<std::ptrdiff_t>(2 * stride);
  }
  template <class D>
  HWY_INLINE void StoreAt(D d, float* at, std::size_t /*row*/, Cx<D> c) const {
    StorePairs(d, c.im, c.re, at);
  }
};

// Rows in a sub-transform buffer: each row's L real parts followed by its L
// imaginary parts, so that both halves lie at a fixed distance from one address.
struct RowsIn : RowAccess<RowsIn> {
  explicit RowsIn(const float* r) : rows(r) {}
  const float* rows;
  const float* Row0() const { return rows; }
  template <class D>
  std::ptrdiff_t Step(D d) const {
    return static_cast<std::ptrdiff_t>(2 * hn::MaxLanes(d));
  }
  template <class D>
  HWY_INLINE Cx<D> LoadAt(D d, const float* at) const {
    return {hn::LoadU(d, at), hn::LoadU(d, at + hn::MaxLanes(d))};
  }
};

struct RowsOut : RowAccess<RowsOut> {
  explicit RowsOut(float* r) : rows(r) {}
  float* rows;
  float* Row0() const { return rows; }
  template <class D>
  std::ptrdiff_t Step(D d) const {
    return static_cast<std::ptrdiff_t>(2 * hn::MaxLanes(d));
  }
  template <class D>
  HWY_INLINE void StoreAt(D d, float* at, std::size_t /*row*/, Cx<D> c) const {
    hn::StoreU(c.re, d, at);
    hn::StoreU(c.im, d, at + hn::MaxLanes(d));
  }
};

// ---- Sub-transforms down the lanes.

// The butterflies of group p of a radix stage, `stride` of them a step apart.
// Inputs j of a butterfly lie `inJump` floats apart, outputs r `outJump` apart;
// outputs r > 0 are turned by the group's roots unless it is the first group.
template <int kRadix, bool kTurn, class D, class In, class Out>
HWY_INLINE void ButterflyGroup(D d, const In& in, const Out& out, const float* from, float* to,
                               std::size_t row, std::size_t stride, std::ptrdiff_t inJump,
                               std::ptrdiff_t outJump, const float* roots) {
  const std::ptrdiff_t inStep = in.Step(d);
  const std::ptrdiff_t outStep = out.Step(d);
  Cx<D> a[kRadix];
  for (std::size_t q = 0; q < stride; ++q, from += inStep, to += outStep, ++row) {
    OSKEL_FFT_UNROLL
    for (int j = 0; j < kRadix; ++j)
      a[j] = in.LoadAt(d, from + j * inJump);
    Butterfly<kRadix>(d, a);
    out.StoreAt(d, to, row, a[0]);
    OSKEL_FFT_UNROLL
    for (int r = 1; r < kRadix; ++r) {
      const Cx<D> turned =
          kTurn ? Rotate(d, a[r], roots[2 * (r - 1)], roots[2 * (r - 1) + 1]) : a[r];
      out.StoreAt(d, to + r * outJump, row + stride * static_cast<std::size_t>(r), turned);
    }
  }
}

// One radix stage: every row is a vector, and the stage works on whole rows, so
// each lane runs its own transform.
template <int kRadix, class D, class In, class Out>
HWY_NOINLINE void RadixStage(D d, const RealFftStage& stage, const In& in, const Out& out) {
  const std::size_t stride = stage.stride;
  const std::ptrdiff_t inStep = in.Step(d);
  const std::ptrdiff_t outStep = out.Step(d);
  const std::ptrdiff_t inJump = static_cast<std::ptrdiff_t>(stride * stage.span) * inStep;
  const std::ptrdiff_t outJump = static_cast<std::ptrdiff_t>(stride) * outStep;
  for (std::size_t p = 0; p < stage.span; ++p) {
    const float* from = in.Row0() + static_cast<std::ptrdiff_t>(stride * p) * inStep;
    float* to = out.Row0() + static_cast<std::ptrdiff_t>(stride * kRadix * p) * outStep;
    const std::size_t row = stride * kRadix * p;
    if (p == 0) {
      ButterflyGroup<kRadix, false>(d, in, out, from, to, row, stride, inJump, outJump, nullptr);
    } else {
      ButterflyGroup<kRadix, true>(d, in, out, from, to, row, stride, inJump, outJump,
                                   stage.roots + p * 2 * (kRadix - 1));
    }
  }
}

template <class D, class In, class Out>
HWY_INLINE void RunStage(D d, const RealFftStage& stage, const In& in, const Out& out) {
  if (stage.radix == 4) {
    RadixStage<4>(d, stage, in, out);
  } else {
    RadixStage<8>(d, stage, in, out);
  }
}

// Runs two or more stages from `in` to `out`, passing between the buffers first
// and second on the way; `in` may read `second`, never `first`. (A transform of
// one stage is a single butterfly, which SmallPasses does in registers.)
template <class D, class In, class Out>
HWY_INLINE void RunStages(D d, const std::vector<RealFftStage>& stages, const In& in,
                          const Out& out, float* first, float* second) {
  const std::size_t count = stages.size();
  RunStage(d, stages[0], in, RowsOut{first});
  for (std::size_t s = 1; s + 1 < count; ++s) {
    RunStage(d, stages[s], RowsIn{first}, RowsOut{second});
    std::swap(first, second);
  }
  RunStage(d, stages[count - 1], RowsIn{first}, out);
}

// ---- The passes.

// A-point transforms down every group of L columns.
template <class D, class In>
HWY_NOINLINE void ColumnPass(D d, const RealFftPlan& plan, const In& in, float* outRe, float* outIm,
                             float* temp0, float* temp1) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  for (std::size_t column = 0; column < plan.columns; column += kLanes) {
    In group = in;
    group.offset = column;
    const ColumnSplitOut out(outRe, outIm, plan.columns, column);
    RunStages(d, plan.columnStages, group, out, temp0, temp1);
  }
}

// Loads the L x L tile of rows first .. first + L - 1, columns column ..
// column + L - 1 of the column pass's output, held as two arrays; turns
// element (k1, n2) by exp(-2 pi i n2 k1 / M) and transposes the tile into v.
template <class D>
HWY_INLINE void LoadTransposedTile(D d, const RealFftPlan& plan, const float* re, const float* im,
                                   std::size_t first, std::size_t column, hn::Vec<D>* vre,
                                   hn::Vec<D>* vim) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  const float* groupRoots =
      column == 0 ? nullptr : plan.groupRoots + column / kLanes * plan.rows * 2;
  OSKEL_FFT_UNROLL
  for (std::size_t j = 0; j < kLanes; ++j) {
    const std::size_t row = first + j;
    const std::size_t at = row * plan.columns + column;
    const float* lane = plan.laneRoots + row * 2 * kLanes;
    Cx<D> c{hn::LoadU(d, re + at), hn::LoadU(d, im + at)};
    c = Rotate(c, hn::LoadU(d, lane), hn::LoadU(d, lane + kLanes));
    if (groupRoots != nullptr) c = Rotate(d, c, groupRoots[2 * row], groupRoots[2 * row + 1]);
    vre[j] = c.re;
    vim[j] = c.im;
  }
  Transpose(d, vre);
  Transpose(d, vim);
}

// The row pass of a plan whose rows are one tile wide (B = L): the row
// transform of a batch is one butterfly, done in registers.
template <class D, class Out>
HWY_NOINLINE void SingleTileRowPass(D d, const RealFftPlan& plan, const float* re, const float* im,
                                    const Out& out) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  for (std::size_t first = 0; first < plan.rows; first += kLanes) {
    Out batch = out;
    batch.offset = first;
    hn::Vec<D> vre[kLanes];
    hn::Vec<D> vim[kLanes];
    LoadTransposedTile(d, plan, re, im, first, 0, vre, vim);
    Cx<D> a[kLanes];
    OSKEL_FFT_UNROLL
    for (std::size_t j = 0; j < kLanes; ++j)
      a[j] = {vre[j], vim[j]};
    Butterfly<static_cast<int>(kLanes)>(d, a);
    OSKEL_FFT_UNROLL
    for (std::size_t k = 0; k < kLanes; ++k)
      batch.Store(d, k, a[k]);
  }
}

// B-point transforms along every batch of L rows, turned into vectors over the
// rows: batch rows k1 .. k1 + L - 1 give bins k1 + A k2, k2 = 0 .. B - 1.
template <class D, class Out>
HWY_NOINLINE void RowPass(D d, const RealFftPlan& plan, const float* re, const float* im,
                          const Out& out, float* temp0, float* temp1) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  if (plan.columns == kLanes) return SingleTileRowPass(d, plan, re, im, out);
  for (std::size_t first = 0; first < plan.rows; first += kLanes) {
    Out batch = out;
    batch.offset = first;
    hn::Vec<D> vre[kLanes];
    hn::Vec<D> vim[kLanes];
    const RowsOut tiles{temp0};
    for (std::size_t column = 0; column < plan.columns; column += kLanes) {
      LoadTransposedTile(d, plan, re, im, first, column, vre, vim);
      OSKEL_FFT_UNROLL
      for (std::size_t j = 0; j < kLanes; ++j)
        tiles.Store(d, column + j, {vre[j], vim[j]});
    }
    RunStages(d, plan.rowStages, RowsIn{temp0}, batch, temp1, temp0);
  }
}

// Bins k .. k + L - 1 and M - k - L + 1 .. M - k of the real spectrum, written
// from zk = Z[k ..] and zm = Z[M - k - j] in lane j (mirror: M - k - L + 1).
template <class D>
HWY_INLINE void SplitBins(D d, const RealFftPlan& plan, std::size_t k, std::size_t mirror, Cx<D> zk,
                          Cx<D> zm, float* dst) {
  const auto vhalf = hn::Set(d, 0.5f);
  const auto sr = hn::Add(zk.re, zm.re);
  const auto dr = hn::Sub(zk.re, zm.re);
  const auto si = hn::Add(zk.im, zm.im);
  const auto di = hn::Sub(zk.im, zm.im);
  const auto hr = hn::LoadU(d, plan.splitRe + k - 1);
  const auto hi = hn::LoadU(d, plan.splitIm + k - 1);
  const auto rotatedRe = hn::MulAdd(hr, si, hn::Mul(hi, dr));
  const auto rotatedIm = hn::MulSub(hi, si, hn::Mul(hr, dr));
  const auto evenRe = hn::Mul(vhalf, sr);
  const auto evenIm = hn::Mul(vhalf, di);
  StorePairs(d, hn::Add(evenRe, rotatedRe), hn::Add(evenIm, rotatedIm), dst + 2 * k);
  StorePairsReversed(d, hn::Sub(evenRe, rotatedRe), hn::Sub(rotatedIm, evenIm), dst + 2 * mirror);
}

// Bins 0 and M, from the sums of the even and of the odd samples.
HWY_INLINE void SplitEnds(std::size_t half, float dc, float nyquist, float* dst) {
  dst[0] = dc + nyquist;
  dst[1] = 0.0f;
  dst[2 * half] = dc - nyquist;
  dst[2 * half + 1] = 0.0f;
}

// Forward: the spectrum Z of the points z[n] = x[2n] + i x[2n+1] gives bin k of
// the real spectrum as E + W^k O, with E = (Z[k] + conj Z[M-k]) / 2 the spectrum
// of the even samples and O = (Z[k] - conj Z[M-k]) / 2i that of the odd ones.
// Bins k and M - k come from the same pair and are made together.
template <class D>
HWY_NOINLINE void SplitForward(D d, const RealFftPlan& plan, const float* zRe, const float* zIm,
                               float* dst) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  const std::size_t half = plan.half;
  const float dc = zRe[0];
  const float nyquist = zIm[0];
  for (std::size_t k = 1; k <= half / 2; k += kLanes) {
    const std::size_t mirror = half - k - kLanes + 1;
    const Cx<D> zk{hn::LoadU(d, zRe + k), hn::LoadU(d, zIm + k)};
    const Cx<D> zm{hn::Reverse(d, hn::LoadU(d, zRe + mirror)),
                   hn::Reverse(d, hn::LoadU(d, zIm + mirror))};
    SplitBins(d, plan, k, mirror, zk, zm, dst);
  }
  SplitEnds(half, dc, nyquist, dst);
}

// Inverse of SplitForward, with the 1/N of the inverse folded in: Z into two
// arrays.
template <class D>
HWY_NOINLINE void SplitInverse(D d, const RealFftPlan& plan, const float* src, float* zRe,
                               float* zIm) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  const std::size_t half = plan.half;
  const float scale = 1.0f / static_cast<float>(2 * half);
  const float dc = src[0];
  const float nyquist = src[2 * half];
  const auto vscale = hn::Set(d, scale);
  const auto vscale2 = hn::Set(d, 2.0f * scale);  // the table holds W^k / 2
  for (std::size_t k = 1; k <= half / 2; k += kLanes) {
    const std::size_t mirror = half - k - kLanes + 1;
    hn::Vec<D> xkr, xki, xmr, xmi;
    hn::LoadInterleaved2(d, src + 2 * k, xkr, xki);
    LoadPairsReversed(d, src + 2 * mirror, xmr, xmi);
    const auto sr = hn::Add(xkr, xmr);
    const auto dr = hn::Sub(xkr, xmr);
    const auto si = hn::Add(xki, xmi);
    const auto di = hn::Sub(xki, xmi);
    const auto hr = hn::LoadU(d, plan.splitRe + k - 1);
    const auto hi = hn::LoadU(d, plan.splitIm + k - 1);
    const auto evenRe = hn::Mul(vscale, sr);
    const auto evenIm = hn::Mul(vscale, di);
    const auto oddRe = hn::Mul(vscale2, hn::MulAdd(dr, hr, hn::Mul(si, hi)));
    const auto oddIm = hn::Mul(vscale2, hn::MulSub(si, hr, hn::Mul(dr, hi)));
    // Z[k] = E + i O and Z[M-k] = conj E + i conj O.
    hn::StoreU(hn::Sub(evenRe, oddIm), d, zRe + k);
    hn::StoreU(hn::Add(evenIm, oddRe), d, zIm + k);
    hn::StoreU(hn::Reverse(d, hn::Add(evenRe, oddIm)), d, zRe + mirror);
    hn::StoreU(hn::Reverse(d, hn::Sub(oddRe, evenIm)), d, zIm + mirror);
  }
  zRe[0] = scale * (dc + nyquist);
  zIm[0] = scale * (dc - nyquist);
}

// ---- Whole transforms. Scratch holds two buffers of M points, as real and
// imaginary arrays, and the two sub-transform buffers.

struct Scratch {
  float* base;
  const std::size_t* offsets;
  float* Re(int which) const { return At(which == 0 ? RealFftPlan::kRe0 : RealFftPlan::kRe1); }
  float* Im(int which) const { return At(which == 0 ? RealFftPlan::kIm0 : RealFftPlan::kIm1); }
  float* Temp(int which) const {
    return At(which == 0 ? RealFftPlan::kTemp0 : RealFftPlan::kTemp1);
  }
  float* At(RealFftPlan::Array array) const { return base + offsets[array]; }
};

Scratch ScratchOf(const RealFftPlan& plan, float* base) {
  return {base, plan.arrayOffsets};
}

// Transforms small enough that the column transform is one butterfly and the
// row transform one tile per batch: from the loads of the rows to the spectrum
// everything stays in registers. z[v] receives bins L v .. L v + L - 1.
template <std::size_t kRows, class D, class In>
HWY_INLINE void SmallTransform(D d, const RealFftPlan& plan, const In& in, Cx<D>* z) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  static_assert(kRows >= kLanes);
  Cx<D> a[kRows];
  OSKEL_FFT_UNROLL
  for (std::size_t r = 0; r < kRows; ++r)
    a[r] = in.Load(d, r);
  Butterfly<kRows>(d, a);
  OSKEL_FFT_UNROLL
  for (std::size_t k1 = 1; k1 < kRows; ++k1) {
    const float* lane = plan.laneRoots + k1 * 2 * kLanes;
    a[k1] = Rotate(a[k1], hn::LoadU(d, lane), hn::LoadU(d, lane + kLanes));
  }
  OSKEL_FFT_UNROLL
  for (std::size_t first = 0; first < kRows; first += kLanes) {
    hn::Vec<D> vre[kLanes];
    hn::Vec<D> vim[kLanes];
    OSKEL_FFT_UNROLL
    for (std::size_t j = 0; j < kLanes; ++j) {
      vre[j] = a[first + j].re;
      vim[j] = a[first + j].im;
    }
    Transpose(d, vre);
    Transpose(d, vim);
    Cx<D> b[kLanes];
    OSKEL_FFT_UNROLL
    for (std::size_t j = 0; j < kLanes; ++j)
      b[j] = {vre[j], vim[j]};
    Butterfly<static_cast<int>(kLanes)>(d, b);
    // Batch rows first .. first + L - 1 give bins first + j + kRows k2.
    OSKEL_FFT_UNROLL
    for (std::size_t k2 = 0; k2 < kLanes; ++k2)
      z[(first + kRows * k2) / kLanes] = b[k2];
  }
}

template <std::size_t kRows, class D, class In, class Out>
HWY_NOINLINE void SmallPasses(D d, const RealFftPlan& plan, const In& in, const Out& out) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  Cx<D> z[kRows];
  SmallTransform<kRows>(d, plan, in, z);
  OSKEL_FFT_UNROLL
  for (std::size_t first = 0; first < kRows; first += kLanes) {
    Out batch = out;
    batch.offset = first;
    OSKEL_FFT_UNROLL
    for (std::size_t k2 = 0; k2 < kLanes; ++k2)
      batch.Store(d, k2, z[(first + kRows * k2) / kLanes]);
  }
}

// [a[1], .., a[L - 1], b[0]]: the L lanes that follow lane 0 of a, into b.
template <class D>
HWY_INLINE hn::Vec<D> NextLanes(D d, hn::Vec<D> a, hn::Vec<D> b) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  if constexpr (kFullAvx512<D>) {
    alignas(64) static constexpr int kNext[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                                  9, 10, 11, 12, 13, 14, 15, 16};
    return hn::Vec<D>{Permute2(a.raw, b.raw, kNext)};
  }
#endif
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  alignas(64) static constexpr int kRotate16[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                                    9, 10, 11, 12, 13, 14, 15, 0};
  alignas(32) static constexpr int kRotate8[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  alignas(16) static constexpr int kRotate4[4] = {1, 2, 3, 0};
  const int* rotate = kLanes == 4 ? kRotate4 : kLanes == 8 ? kRotate8 : kRotate16;
  const auto indices = hn::SetTableIndices(d, rotate);
  return hn::IfThenElse(hn::FirstN(d, kLanes - 1), hn::TableLookupLanes(a, indices),
                        hn::TableLookupLanes(b, indices));
}

// The split of a spectrum held in registers, w[v] = Z[W v .. W v + W - 1] for
// v < kVectors: SplitForward's group k = W g + 1 is the lanes after lane 0 of
// w[g], and its mirrors from M - k - W + 1 = W (kVectors - 1 - g) on are
// w[kVectors - 1 - g].
template <std::size_t kVectors, class D>
HWY_INLINE void SplitRegisters(D d, const RealFftPlan& plan, const Cx<D>* w, float* dst) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  const float dc = hn::GetLane(w[0].re);
  const float nyquist = hn::GetLane(w[0].im);
  OSKEL_FFT_UNROLL
  for (std::size_t g = 0; g < kVectors / 2; ++g) {
    const Cx<D> zk{NextLanes(d, w[g].re, w[g + 1].re), NextLanes(d, w[g].im, w[g + 1].im)};
    const Cx<D> zm{hn::Reverse(d, w[kVectors - 1 - g].re), hn::Reverse(d, w[kVectors - 1 - g].im)};
    SplitBins(d, plan, kLanes * g + 1, kLanes * (kVectors - 1 - g), zk, zm, dst);
  }
  SplitEnds(plan.half, dc, nyquist, dst);
}

// The forward transform of a small plan: SmallTransform, then the split of the
// spectra of the even and odd samples straight from the registers, in vectors
// of twice the lanes where the plan's split pass has them.
template <std::size_t kRows, std::size_t kSplitLanes, class D, class In>
HWY_NOINLINE void SmallForward(D d, const RealFftPlan& plan, const In& in, float* dst) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  Cx<D> z[kRows];
  SmallTransform<kRows>(d, plan, in, z);
  if constexpr (kSplitLanes >= 2 * kLanes) {
    const hn::Twice<D> wide;
    Cx<hn::Twice<D> > w[kRows / 2];
    OSKEL_FFT_UNROLL
    for (std::size_t v = 0; v < kRows / 2; ++v)
      w[v] = {hn::Combine(wide, z[2 * v + 1].re, z[2 * v].re),
              hn::Combine(wide, z[2 * v + 1].im, z[2 * v].im)};
    SplitRegisters<kRows / 2>(wide, plan, w, dst);
  } else {
    SplitRegisters<kRows>(d, plan, z, dst);
  }
}

// The column and row passes from `in` to `out`, in registers where they fit.
// Plans use narrower vectors than the instruction set's only for transforms that
// fit, so the passes through the buffers exist at full width alone.
template <class D, class In, class Out>
HWY_INLINE void ComplexPasses(D d, const RealFftPlan& plan, const In& in, const Out& out,
                              const Scratch& s) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  if (plan.columns == kLanes) {
    switch (plan.rows) {
      case 4:
        if constexpr (kLanes <= 4) return SmallPasses<4>(d, plan, in, out);
        break;
      case 8:
        if constexpr (kLanes <= 8) return SmallPasses<8>(d, plan, in, out);
        break;
      case 16:
        if constexpr (kLanes >= 8) return SmallPasses<16>(d, plan, in, out);
        break;
      default:
        break;
    }
  }
  if constexpr (kLanes == kTargetLanes) {
    ColumnPass(d, plan, in, s.Re(0), s.Im(0), s.Temp(0), s.Temp(1));
    RowPass(d, plan, s.Re(0), s.Im(0), out, s.Temp(0), s.Temp(1));
  } else {
    HWY_ASSERT(false);  // MakeRealFftPlan gives no such plan
  }
}

template <std::size_t kLanes, std::size_t kSplitLanes>
void ForwardWith(const RealFftPlan& plan, const float* src, float* dst, float* base) {
  const Tag<kLanes> d;
  const ColumnPairsIn in{src, plan.columns, 0};
  if (plan.columns == kLanes) {
    switch (plan.rows) {
      case 4:
        if constexpr (kLanes <= 4) return SmallForward<4, kSplitLanes>(d, plan, in, dst);
        break;
      case 8:
        if constexpr (kLanes <= 8) return SmallForward<8, kSplitLanes>(d, plan, in, dst);
        break;
      case 16:
        if constexpr (kLanes >= 8) return SmallForward<16, kSplitLanes>(d, plan, in, dst);
        break;
      default:
        break;
    }
  }
  const Scratch s = ScratchOf(plan, base);
  ComplexPasses(d, plan, in, ColumnSplitOut{s.Re(1), s.Im(1), plan.rows, 0}, s);
  SplitForward(Tag<kSplitLanes>(), plan, s.Re(1), s.Im(1), dst);
}

template <std::size_t kLanes, std::size_t kSplitLanes>
void InverseWith(const RealFftPlan& plan, const float* src, float* dst, float* base) {
  const Scratch s = ScratchOf(plan, base);
  // Z goes in with its parts swapped, so that the forward passes invert it.
  SplitInverse(Tag<kSplitLanes>(), plan, src, s.Im(1), s.Re(1));
  ComplexPasses(Tag<kLanes>(), plan, ColumnSplitIn{s.Re(1), s.Im(1), plan.columns, 0},
                ColumnSwappedPairsOut{dst, plan.rows, 0}, s);
}

template <bool kForward, std::size_t kLanes, std::size_t kSplitLanes>
RealFftKernel KernelFor() {
  if constexpr (kLanes > kTargetLanes || kSplitLanes > kTargetLanes) {
    return nullptr;
  } else if constexpr (kForward) {
    return &ForwardWith<kLanes, kSplitLanes>;
  } else {
    return &InverseWith<kLanes, kSplitLanes>;
  }
}

template <bool kForward, std::size_t kLanes>
RealFftKernel KernelFor(std::size_t splitLanes) {
  switch (splitLanes) {
    case 4:
      return KernelFor<kForward, kLanes, 4>();
    case 8:
      return KernelFor<kForward, kLanes, 8>();
    default:
      return KernelFor<kForward, kLanes, 16>();
  }
}

template <bool kForward>
RealFftKernel KernelFor(const RealFftPlan& plan) {
  switch (plan.lanes) {
    case 4:
      return KernelFor<kForward, 4>(plan.splitLanes);
    case 8:
      return KernelFor<kForward, 8>(plan.splitLanes);
    default:
      return KernelFor<kForward, 16>(plan.splitLanes);
  }
}

RealFftKernel SelectKernel(const RealFftPlan& plan, bool forward) {
  return forward ? KernelFor<true>(plan) : KernelFor<false>(plan);
}

RealFftKernels TargetKernels() {
  return {kTargetLanes, &SelectKernel};
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace IPP::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP::detail {

HWY_EXPORT(TargetKernels);

RealFftKernels ChooseRealFftKernels() {
  return HWY_DYNAMIC_DISPATCH(TargetKernels)();
}

}  // namespace IPP::detail
#endif
