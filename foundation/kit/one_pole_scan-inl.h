// The one-pole recurrence y[i] = y[i-1] + c (x[i] - y[i-1]) a block of lanes
// at a time: y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k]
// with a = 1 - c, the block's own sum formed in registers, so the chain from
// block to block is one fused step. The sum is scanned within each 128-bit
// part of the vector by lane shifts first, which cost little, and then across
// the parts by lane lookups. Included once per instruction set by a kernel
// file, after hwy/foreach_target.h.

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

// The most lanes of float any target here has, the lanes of a 128-bit part,
// and the most steps across parts that a vector takes (16 lanes, four parts).
inline constexpr std::size_t kMaxScanLanes = HWY_LANES(float);
inline constexpr std::size_t kPartLanes = 4;
inline constexpr std::size_t kMaxScanSteps = 2;

// What one direction of a pass with step c and decay a = 1 - c needs for a
// vector of lanes. Within each part, the scan moves every lane's partial sum
// one lane onward and then two, adding it times a and a^2. Step s across the
// parts then adds to every lane of a part the value at lane `from`, the edge
// lane of the part 2^s parts before it (forward; after it, backward), times
// a^(distance from lane from). That lane holds by then the sum over the 2^s
// parts that end at its own, so the parts' sums double as the lanes' do.
// Lanes with no such part, and the rows of steps a vector does not take,
// read their own lane with weight 0.
struct ScanTables {
  HWY_ALIGN std::int32_t source[kMaxScanSteps][kMaxScanLanes];
  HWY_ALIGN float weight[kMaxScanSteps][kMaxScanLanes];
  HWY_ALIGN float carryDecay[kMaxScanLanes];   // a^(lanes from the value carried in)
  HWY_ALIGN std::int32_t edge[kMaxScanLanes];  // every lane names the lane carried out
  float decay = 1.0f;                          // a
  float decaySquared = 1.0f;                   // a^2
  float blockDecay = 1.0f;                     // a^lanes, the decay across a whole block
  bool forward = true;
  std::size_t steps = 0;  // steps across parts
};

// lanes: one part or a whole number of parts.
inline void FillScanTables(std::size_t lanes, float coefficient, bool forward, ScanTables& tables) {
  assert(lanes <= kMaxScanLanes && (lanes <= kPartLanes || lanes % kPartLanes == 0));
  // power[k] = a^k, k <= lanes.
  double power[kMaxScanLanes + 1];
  power[0] = 1.0;
  for (std::size_t k = 1; k <= lanes; ++k)
    power[k] = power[k - 1] * (1.0 - static_cast<double>(coefficient));
  for (std::size_t step = 0; step < kMaxScanSteps; ++step) {
    for (std::size_t j = 0; j < kMaxScanLanes; ++j) {
      tables.source[step][j] = static_cast<std::int32_t>(j);
      tables.weight[step][j] = 0.0f;
    }
  }
  tables.steps = 0;
  for (std::size_t shift = kPartLanes; shift < lanes; shift *= 2, ++tables.steps) {
    assert(tables.steps < kMaxScanSteps);
    for (std::size_t j = 0; j < lanes; ++j) {
      const std::size_t part = j / kPartLanes * kPartLanes;  // the part's first lane
      const bool reads = forward ? part >= shift : part + shift < lanes;
      // The last lane of the part `shift` lanes before, the first of the one after.
      const std::size_t from = forward ? part - shift + kPartLanes - 1 : part + shift;
      tables.source[tables.steps][j] = static_cast<std::int32_t>(reads ? from : j);
      const std::size_t distance = reads ? (forward ? j - from : from - j) : 0;
      tables.weight[tables.steps][j] = reads ? static_cast<float>(power[distance]) : 0.0f;
    }
  }
  for (std::size_t j = 0; j < lanes; ++j) {
    tables.carryDecay[j] = static_cast<float>(power[forward ? j + 1 : lanes - j]);
    tables.edge[j] = static_cast<std::int32_t>(forward ? lanes - 1 : 0);
  }
  const double decay = 1.0 - static_cast<double>(coefficient);
  tables.decay = static_cast<float>(decay);
  tables.decaySquared = static_cast<float>(decay * decay);
  tables.blockDecay = static_cast<float>(power[lanes]);
  tables.forward = forward;
}

// One direction of a pass held in registers: the scan's steps and the carry
// from block to block.
template <class D>
struct OnePoleScan {
  using Indices =
      decltype(hwy::HWY_NAMESPACE::SetTableIndices(D(), static_cast<const std::int32_t*>(nullptr)));

  OnePoleScan(D d, float coefficient, const ScanTables& tables)
      : step(hwy::HWY_NAMESPACE::Set(d, coefficient)),
        decay(hwy::HWY_NAMESPACE::Set(d, tables.decay)),
        decaySquared(hwy::HWY_NAMESPACE::Set(d, tables.decaySquared)),
        forward(tables.forward),
        steps(tables.steps),
        source0(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[0])),
        source1(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.source[steps > 1 ? 1 : 0])),
        weight0(hwy::HWY_NAMESPACE::Load(d, tables.weight[0])),
        weight1(hwy::HWY_NAMESPACE::Load(d, tables.weight[steps > 1 ? 1 : 0])),
        carryDecay(hwy::HWY_NAMESPACE::Load(d, tables.carryDecay)),
        blockDecay(hwy::HWY_NAMESPACE::Set(d, tables.blockDecay)),
        edge(hwy::HWY_NAMESPACE::SetTableIndices(d, tables.edge)) {}

  // The block's own part of the recurrence, the sum over its elements k of
  // c a^(distance from k) x[k] in every lane.
  HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> Block(D d, const float* x) const {
    namespace hn = hwy::HWY_NAMESPACE;
    auto sum = hn::Mul(hn::LoadU(d, x), step);
#if HWY_TARGET != HWY_SCALAR  // one lane has no neighbours
    // Shifted lanes that leave a part bring in zeros.
    if (forward) {
      sum = hn::MulAdd(hn::ShiftLeftLanes<1>(d, sum), decay, sum);
      sum = hn::MulAdd(hn::ShiftLeftLanes<2>(d, sum), decaySquared, sum);
    } else {
      sum = hn::MulAdd(hn::ShiftRightLanes<1>(d, sum), decay, sum);
      sum = hn::MulAdd(hn::ShiftRightLanes<2>(d, sum), decaySquared, sum);
    }
#endif
    if (steps > 0) sum = hn::MulAdd(hn::TableLookupLanes(sum, source0), weight0, sum);
    if (steps > 1) sum = hn::MulAdd(hn::TableLookupLanes(sum, source1), weight1, sum);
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
  hwy::HWY_NAMESPACE::Vec<D> decay;
  hwy::HWY_NAMESPACE::Vec<D> decaySquared;
  bool forward;
  std::size_t steps;
  Indices source0, source1;
  hwy::HWY_NAMESPACE::Vec<D> weight0, weight1;
  hwy::HWY_NAMESPACE::Vec<D> carryDecay;
  hwy::HWY_NAMESPACE::Vec<D> blockDecay;
  Indices edge;
};

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
