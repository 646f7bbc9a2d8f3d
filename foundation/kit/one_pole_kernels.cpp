// The one-pole passes of one_pole_passes.h, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/one_pole_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "foundation/kit/one_pole_passes.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The most lanes of float any target here has, and the most doubling steps
// that a block of them takes (16 lanes).
constexpr std::size_t kMaxLanes = HWY_LANES(float);
constexpr std::size_t kMaxSteps = 4;

// What one direction of a pass with step c and decay a = 1 - c needs for a
// block of lanes. Step s of the scan moves every lane's partial sum
// shift = 2^s lanes onward (lane j reads lane j - shift going forward,
// j + shift going backward) and adds it times a^shift; lanes with nothing to
// read there have weight 0.
struct ScanTables {
  HWY_ALIGN std::int32_t source[kMaxSteps][kMaxLanes];
  HWY_ALIGN float weight[kMaxSteps][kMaxLanes];
  HWY_ALIGN float carryDecay[kMaxLanes];   // a^(lanes from the value carried in)
  HWY_ALIGN std::int32_t edge[kMaxLanes];  // every lane names the lane carried out
  std::size_t steps = 0;
};

void FillTables(std::size_t lanes, float coefficient, bool forward, ScanTables& tables) {
  const double decay = 1.0 - static_cast<double>(coefficient);
  const auto power = [decay](std::size_t exponent) {
    double value = 1.0;
    for (std::size_t e = 0; e < exponent; ++e)
      value *= decay;
    return value;
  };
  tables.steps = 0;
  for (std::size_t shift = 1; shift < lanes; shift *= 2, ++tables.steps) {
    assert(tables.steps < kMaxSteps);
    const auto weight = static_cast<float>(power(shift));
    for (std::size_t j = 0; j < lanes; ++j) {
      const bool reads = forward ? j >= shift : j + shift < lanes;
      const std::size_t from = forward ? j - shift : j + shift;
      tables.source[tables.steps][j] = static_cast<std::int32_t>(reads ? from : j);
      tables.weight[tables.steps][j] = reads ? weight : 0.0f;
    }
  }
  for (std::size_t j = 0; j < lanes; ++j) {
    tables.carryDecay[j] = static_cast<float>(power(forward ? j + 1 : lanes - j));
    tables.edge[j] = static_cast<std::int32_t>(forward ? lanes - 1 : 0);
  }
}

// The scan's steps held in registers: up to four, enough for 16 lanes.
template <class D>
struct Scan {
  using Indices = decltype(hn::SetTableIndices(D(), static_cast<const std::int32_t*>(nullptr)));
  Scan(D d, float coefficient, const ScanTables& tables)
      : step(hn::Set(d, coefficient)),
        steps(tables.steps),
        source0(hn::SetTableIndices(d, tables.source[0])),
        source1(hn::SetTableIndices(d, tables.source[steps > 1 ? 1 : 0])),
        source2(hn::SetTableIndices(d, tables.source[steps > 2 ? 2 : 0])),
        source3(hn::SetTableIndices(d, tables.source[steps > 3 ? 3 : 0])),
        weight0(hn::Load(d, tables.weight[0])),
        weight1(hn::Load(d, tables.weight[steps > 1 ? 1 : 0])),
        weight2(hn::Load(d, tables.weight[steps > 2 ? 2 : 0])),
        weight3(hn::Load(d, tables.weight[steps > 3 ? 3 : 0])) {}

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

  hn::Vec<D> step;
  std::size_t steps;
  Indices source0, source1, source2, source3;
  hn::Vec<D> weight0, weight1, weight2, weight3;
};

void SequentialPasses(std::size_t count, float coefficient, int passes, float* y) {
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 1; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);
    for (std::size_t i = count - 1; i-- > 0;)
      y[i] = y[i + 1] + coefficient * (y[i] - y[i + 1]);
  }
}

void OnePolePassesKernel(std::size_t count, float coefficient, int passes, float* y) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  assert(lanes <= kMaxLanes);
  // Blocks of one lane would gain nothing, and the rounded decay a would
  // then set the level a small step c settles at.
  if (lanes == 1) {
    SequentialPasses(count, coefficient, passes, y);
    return;
  }
  ScanTables forward;
  ScanTables backward;
  FillTables(lanes, coefficient, true, forward);
  FillTables(lanes, coefficient, false, backward);
  assert(forward.steps >= 1);
  const Scan<decltype(d)> forwardScan(d, coefficient, forward);
  const Scan<decltype(d)> backwardScan(d, coefficient, backward);
  const auto forwardDecay = hn::Load(d, forward.carryDecay);
  const auto backwardDecay = hn::Load(d, backward.carryDecay);
  const auto forwardEdge = hn::SetTableIndices(d, forward.edge);
  const auto backwardEdge = hn::SetTableIndices(d, backward.edge);
  // a^lanes, the decay across a whole block.
  const auto blockDecay = hn::Set(d, forward.carryDecay[lanes - 1]);

  for (int pass = 0; pass < passes; ++pass) {
    // Forward. The value carried to the next block, in every lane, is the
    // block's last lane, formed by the same fused step from the block's own
    // part so that it waits on nothing but the value carried in.
    std::size_t i = 1;
    auto carried = hn::Set(d, y[0]);
    for (; i + lanes <= count; i += lanes) {
      const auto sum = forwardScan.Block(d, y + i);
      hn::StoreU(hn::MulAdd(forwardDecay, carried, sum), d, y + i);
      carried = hn::MulAdd(blockDecay, carried, hn::TableLookupLanes(sum, forwardEdge));
    }
    for (; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);

    // Backward, blocks ending at `end` (exclusive) and carrying their first lane.
    std::size_t end = count - 1;
    carried = hn::Set(d, y[end]);
    for (; end >= lanes; end -= lanes) {
      float* block = y + end - lanes;
      const auto sum = backwardScan.Block(d, block);
      hn::StoreU(hn::MulAdd(backwardDecay, carried, sum), d, block);
      carried = hn::MulAdd(blockDecay, carried, hn::TableLookupLanes(sum, backwardEdge));
    }
    for (; end-- > 0;)
      y[end] = y[end + 1] + coefficient * (y[end] - y[end + 1]);
  }
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP {
namespace kernels {
HWY_EXPORT(OnePolePassesKernel);
}  // namespace kernels

void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst) {
  assert(count >= 1 && coefficient > 0.0f && coefficient <= 1.0f && passes >= 0);
  HWY_DYNAMIC_DISPATCH(kernels::OnePolePassesKernel)
  (static_cast<std::size_t>(count), coefficient, passes, srcDst);
}

}  // namespace IPP
#endif  // HWY_ONCE
