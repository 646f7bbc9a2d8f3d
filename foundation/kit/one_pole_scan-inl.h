// The one-pole recurrence y[i] = y[i-1] + c (x[i] - y[i-1]) a block of lanes
// at a time: y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k]
// with a = 1 - c, the block's own sum formed in registers by doubling steps,
// so the chain from block to block is one fused step. Included once per
// instruction set by a kernel file, after hwy/foreach_target.h.

// Per-target include guard: the file is compiled again for each target.
#if defined(OSKEL_ONE_POLE_SCAN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef OSKEL_ONE_POLE_SCAN_INL_H_
#undef OSKEL_ONE_POLE_SCAN_INL_H_
#else
#define OSKEL_ONE_POLE_SCAN_INL_H_
#endif

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {

// The most lanes of float any target here has, and the most doubling steps
// that a block of them takes (16 lanes).
inline constexpr std::size_t kMaxScanLanes = HWY_LANES(float);
inline constexpr std::size_t kMaxScanSteps = 4;

// What one direction of a pass with step c and decay a = 1 - c needs for a
// block of lanes. Step s of the scan moves every lane's partial sum
// shift = 2^s lanes onward (lane j reads lane j - shift going forward,
// j + shift going backward) and adds it times a^shift; lanes with nothing to
// read there have weight 0.
struct ScanTables {
  HWY_ALIGN std::int32_t source[kMaxScanSteps][kMaxScanLanes];
  HWY_ALIGN float weight[kMaxScanSteps][kMaxScanLanes];
  HWY_ALIGN float carryDecay[kMaxScanLanes];   // a^(lanes from the value carried in)
  HWY_ALIGN std::int32_t edge[kMaxScanLanes];  // every lane names the lane carried out
  float blockDecay = 1.0f;                     // a^lanes, the decay across a whole block
  std::size_t steps = 0;
};

inline void FillScanTables(std::size_t lanes, float coefficient, bool forward, ScanTables& tables) {
  assert(lanes <= kMaxScanLanes);
  // power[k] = a^k, k <= lanes.
  double power[kMaxScanLanes + 1];
  power[0] = 1.0;
  for (std::size_t k = 1; k <= lanes; ++k)
    power[k] = power[k - 1] * (1.0 - static_cast<double>(coefficient));
  tables.steps = 0;
  for (std::size_t shift = 1; shift < lanes; shift *= 2, ++tables.steps) {
    assert(tables.steps < kMaxScanSteps);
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

// One direction of a pass held in registers: the scan's steps (up to four,
// enough for 16 lanes) and the carry from block to block.
template <class D>
struct OnePoleScan {
  using Indices =
      decltype(hwy::HWY_NAMESPACE::SetTableIndices(D(), static_cast<const std::int32_t*>(nullptr)));

  OnePoleScan(D d, float coefficient, const ScanTables& tables)
      : step(hwy::HWY_NAMESPACE::Set(d, coefficient)),
        steps(tables.steps),
        source0(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[0])),
        source1(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[steps > 1 ? 1 : 0])),
        source2(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[steps > 2 ? 2 : 0])),
        source3(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[steps > 3 ? 3 : 0])),
        weight0(hwy::HWY_NAMESPACE::Load(d, tables.weight[0])),
        weight1(hwy::HWY_NAMESPACE::Load(d, tables.weight[steps > 1 ? 1 : 0])),
        weight2(hwy::HWY_NAMESPACE::Load(d, tables.weight[steps > 2 ? 2 : 0])),
        weight3(hwy::HWY_NAMESPACE::Load(d, tables.weight[steps > 3 ? 3 : 0])),
        carryDecay(hwy::HWY_NAMESPACE::Load(d, tables.carryDecay)),
        blockDecay(hwy::HWY_NAMESPACE::Set(d, tables.blockDecay)),
        edge(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.edge)) {}

  // The block's own part of the recurrence, the sum over its elements k of
  // c a^(distance from k) x[k] in every lane.
  HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> Block(D d, const float* x) const {
    namespace hn = hwy::HWY_NAMESPACE;
    auto sum = hn::Mul(hn::LoadU(d, x), step);
    sum = hn::MulAdd(hn::TableLookupLanes(sum, source0), weight0, sum);
    if (steps > 1) sum = hn::MulAdd(hn::TableLookupLanes(sum, source1), weight1, sum);
    if (steps > 2) sum = hn::MulAdd(hn::TableLookupLanes(sum, source2), weight2, sum);
    if (steps > 3) sum = hn::MulAdd(hn::TableLookupLanes(sum, source3), weight3, sum);
    return sum;
  }

  // Filters the block at x into y (which may be x) and returns the value
  // carried on, in every lane. The carry is formed by the same fused step as
  // the block's edge lane, from the block's own part, so that it waits on
  // nothing but the value carried in.
  HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> Step(D d, const float* x, float* y,
                                             hwy::HWY_NAMESPACE::Vec<D> carried) const {
    namespace hn = hwy::HWY_NAMESPACE;
    const auto sum = Block(d, x);
    hn::StoreU(hn::MulAdd(carryDecay, carried, sum), d, y);
    return hn::MulAdd(blockDecay, carried, hn::TableLookupLanes(sum, edge));
  }

  hwy::HWY_NAMESPACE::Vec<D> step;
  std::size_t steps;
  Indices source0, source1, source2, source3;
  hwy::HWY_NAMESPACE::Vec<D> weight0, weight1, weight2, weight3;
  hwy::HWY_NAMESPACE::Vec<D> carryDecay;
  hwy::HWY_NAMESPACE::Vec<D> blockDecay;
  Indices edge;
};

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
