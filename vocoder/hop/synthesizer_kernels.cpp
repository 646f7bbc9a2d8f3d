// The synthesizer's kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/synthesizer_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "foundation/kit/for_each_vector-inl.h"
#include "vocoder/hop/synthesizer_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The most lanes of float any target here has, and the most doubling steps
// that a block of them takes (16 lanes).
constexpr std::size_t kMaxLanes = HWY_LANES(float);
constexpr std::size_t kMaxSteps = 4;

// What one direction of the low-pass with step c and decay a = 1 - c needs
// for a block of lanes. Step s of the scan moves every lane's partial sum
// 2^s lanes onward (lane j reads lane j - 2^s going forward, j + 2^s going
// backward) and adds it times a^(2^s); lanes with nothing to read there have
// weight 0.
struct ScanTables {
  HWY_ALIGN std::int32_t source[kMaxSteps][kMaxLanes];
  HWY_ALIGN float weight[kMaxSteps][kMaxLanes];
  HWY_ALIGN float carryDecay[kMaxLanes];   // a^(lanes from the value carried in)
  HWY_ALIGN std::int32_t edge[kMaxLanes];  // every lane names the lane carried out
  float blockDecay = 1.0f;                 // a^lanes, the decay across a whole block
  std::size_t steps = 0;
};

void FillTables(std::size_t lanes, float coefficient, bool forward, ScanTables& tables) {
  // power[k] = a^k, k <= lanes.
  double power[kMaxLanes + 1];
  power[0] = 1.0;
  for (std::size_t k = 1; k <= lanes; ++k)
    power[k] = power[k - 1] * (1.0 - static_cast<double>(coefficient));
  tables.steps = 0;
  for (std::size_t shift = 1; shift < lanes; shift *= 2, ++tables.steps) {
    assert(tables.steps < kMaxSteps);
    const auto weight = static_cast<float>(power[shift]);
    for (std::size_t j = 0; j < lanes; ++j) {
      const bool reads = forward ? j >= shift : j + shift < lanes;
      const std::size_t from = forward ? j - shift : j + shift;
      tables.source[tables.steps][j] = static_cast<std::int32_t>(reads ? from : j);
      tables.weight[tables.steps][j] = reads ? weight : 0.0f;
    }
  }
  for (std::size_t j = 0; j < lanes; ++j) {
    tables.carryDecay[j] = static_cast<float>(power[forward ? j + 1 : lanes - j]);
    tables.edge[j] = static_cast<std::int32_t>(forward ? lanes - 1 : 0);
  }
  tables.blockDecay = static_cast<float>(power[lanes]);
}

// One direction of the low-pass held in registers: the scan's steps (up to
// four, enough for 16 lanes) and the carry from block to block.
template <class D>
struct Pass {
  using Indices = decltype(hn::SetTableIndices(D(), static_cast<const std::int32_t*>(nullptr)));
  Pass(D d, float coefficient, const ScanTables& tables)
      : step(hn::Set(d, coefficient)),
        steps(tables.steps),
        source0(hn::SetTableIndices(d, tables.source[0])),
        source1(hn::SetTableIndices(d, tables.source[steps > 1 ? 1 : 0])),
        source2(hn::SetTableIndices(d, tables.source[steps > 2 ? 2 : 0])),
        source3(hn::SetTableIndices(d, tables.source[steps > 3 ? 3 : 0])),
        weight0(hn::Load(d, tables.weight[0])),
        weight1(hn::Load(d, tables.weight[steps > 1 ? 1 : 0])),
        weight2(hn::Load(d, tables.weight[steps > 2 ? 2 : 0])),
        weight3(hn::Load(d, tables.weight[steps > 3 ? 3 : 0])),
        carryDecay(hn::Load(d, tables.carryDecay)),
        blockDecay(hn::Set(d, tables.blockDecay)),
        edge(hn::SetTableIndices(d, tables.edge)) {}

  // The block's own part of the recurrence, the sum over its elements k of
  // c a^(distance from k) x[k] in every lane.
  HWY_INLINE hn::Vec<D> Block(D d, const float* x) const {
    auto sum = hn::Mul(hn::LoadU(d, x), step);
    sum = hn::MulAdd(hn::TableLookupLanes(sum, source0), weight0, sum);
    if (steps > 1) sum = hn::MulAdd(hn::TableLookupLanes(sum, source1), weight1, sum);
    if (steps > 2) sum = hn::MulAdd(hn::TableLookupLanes(sum, source2), weight2, sum);
    if (steps > 3) sum = hn::MulAdd(hn::TableLookupLanes(sum, source3), weight3, sum);
    return sum;
  }

  // Filters the block at x into y and returns the value carried on, in every
  // lane. The carry is formed by the same fused step as the block's edge
  // lane, from the block's own part, so that it waits on nothing but the
  // value carried in.
  HWY_INLINE hn::Vec<D> Step(D d, const float* x, float* y, hn::Vec<D> carried) const {
    const auto sum = Block(d, x);
    hn::StoreU(hn::MulAdd(carryDecay, carried, sum), d, y);
    return hn::MulAdd(blockDecay, carried, hn::TableLookupLanes(sum, edge));
  }

  hn::Vec<D> step;
  std::size_t steps;
  Indices source0, source1, source2, source3;
  hn::Vec<D> weight0, weight1, weight2, weight3;
  hn::Vec<D> carryDecay;
  hn::Vec<D> blockDecay;
  Indices edge;
};

// y[i] = y[i-1] + c (x[i] - y[i-1]) for i < count, y[-1] = before; returns
// y[count - 1] (before when count is 0).
template <class D>
float Forward(D d, const Pass<D>& pass, float coefficient, const float* x, float* y,
              std::size_t count, float before) {
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  if (lanes > 1 && count >= lanes) {
    auto carried = hn::Set(d, before);
    for (; i + lanes <= count; i += lanes)
      carried = pass.Step(d, x + i, y + i, carried);
    before = hn::GetLane(carried);
  }
  for (; i < count; ++i) {
    before = before + coefficient * (x[i] - before);
    y[i] = before;
  }
  return before;
}

// y[i] = y[i+1] + c (y[i] - y[i+1]) for i = count - 1 down to 0, in place,
// y[count] = after.
template <class D>
void Backward(D d, const Pass<D>& pass, float coefficient, float* y, std::size_t count,
              float after) {
  const std::size_t lanes = hn::Lanes(d);
  std::size_t end = count;
  if (lanes > 1 && count >= lanes) {
    auto carried = hn::Set(d, after);
    for (; end >= lanes; end -= lanes)
      carried = pass.Step(d, y + end - lanes, y + end - lanes, carried);
    after = hn::GetLane(carried);
  }
  while (end-- > 0) {
    after = after + coefficient * (y[end] - after);
    y[end] = after;
  }
}

// rest[i] = centred[i] - low[i] for i < count.
void Subtract(std::size_t count, const float* centred, const float* low, float* rest) {
  IPP::kernels::HWY_NAMESPACE::ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Sub(hn::LoadU(d, centred + i), hn::LoadU(d, low + i)), d, rest + i);
  });
}

void SplitLowPartKernel(const LowSplit& split) {
  using D = hn::ScalableTag<float>;
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  assert(lanes <= kMaxLanes);
  const std::size_t size = split.size;
  const std::size_t half = size / 2;
  const float c = split.coefficient;
  ScanTables forwardTables{};
  ScanTables backwardTables{};
  FillTables(lanes, c, true, forwardTables);
  FillTables(lanes, c, false, backwardTables);
  const Pass<D> forward(d, c, forwardTables);
  const Pass<D> backward(d, c, backwardTables);
  // The chain starts at rest on the first sample (low[0] = centred[0]); the
  // backward chain likewise on the last, so both passes cover whole blocks.
  float previous = split.frame[half];
  previous = Forward(d, forward, c, split.frame + half, split.low, half, previous);
  previous = Forward(d, forward, c, split.frame, split.low + half, size - half, previous);
  Backward(d, backward, c, split.low + split.first, size - split.first, previous);
  Subtract(half - split.first, split.frame + half + split.first, split.low + split.first,
           split.rest + split.first);
  Subtract(half - split.first, split.frame, split.low + half, split.rest + half);
}

}  // namespace vmOskel_v1_2::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::kernels {

HWY_EXPORT(SplitLowPartKernel);

void SplitLowPart(const LowSplit& split) {
  assert(split.size >= 2 && split.size % 2 == 0 && split.first <= split.size / 2);
  assert(split.coefficient > 0.0f && split.coefficient <= 1.0f);
  HWY_DYNAMIC_DISPATCH(SplitLowPartKernel)(split);
}

}  // namespace vmOskel_v1_2::kernels
#endif  // HWY_ONCE
