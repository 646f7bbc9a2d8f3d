// The one-pole passes of one_pole_passes.h, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/one_pole_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "foundation/kit/one_pole_passes.h"
#include "foundation/kit/one_pole_scan-inl.h"
#include "foundation/kit/transpose-inl.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SequentialPasses(std::size_t count, float coefficient, int passes, float* y) {
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 1; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);
    for (std::size_t i = count - 1; i-- > 0;)
      y[i] = y[i + 1] + coefficient * (y[i] - y[i + 1]);
  }
}

// The passes with the scan of one_pole_scan-inl.h, a block of lanes at a time.
void ScannedPasses(std::size_t count, float coefficient, int passes, float* y) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  assert(lanes <= kMaxScanLanes);
  ScanTables forward;
  ScanTables backward;
  FillScanTables(lanes, coefficient, true, forward);
  FillScanTables(lanes, coefficient, false, backward);
  const OnePoleScan<decltype(d)> forwardScan(d, coefficient, forward);
  const OnePoleScan<decltype(d)> backwardScan(d, coefficient, backward);

  for (int pass = 0; pass < passes; ++pass) {
    // Forward, in place from sample 1 on.
    std::size_t i = 1;
    auto carried = hn::Set(d, y[0]);
    for (; i + lanes <= count; i += lanes)
      carried = forwardScan.Step(d, y + i, y + i, carried);
    for (; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);

    // Backward, blocks ending at `end` (exclusive) and carrying their first lane.
    std::size_t end = count - 1;
    carried = hn::Set(d, y[end]);
    for (; end >= lanes; end -= lanes)
      carried = backwardScan.Step(d, y + end - lanes, y + end - lanes, carried);
    for (; end-- > 0;)
      y[end] = y[end + 1] + coefficient * (y[end] - y[end + 1]);
  }
}

// ---- The passes in stretches.
//
// The first S T elements, S = kStretchVectors vectors of lanes and
// T = (count - 1) / S, are dealt into S stretches of T consecutive elements:
// stretch j is lane j of the rows of the scratch, row t holding element
// j T + t of every stretch. A pass runs the recurrence down all stretches at
// once, each from its own first element, so that the chains of the stretches
// overlap. The recurrence being linear, an element's value is then its
// stretch's own value plus a^(k + 1) times the offset of the value carried
// into the stretch from the stretch's first element, k steps before it. For
// smooth data that offset is small, which keeps the rounding close to that of
// one long chain. The values carried in follow from one stretch's end to the
// next; each pass's correction is added as the next pass reads the rows, the
// last pass's as the rows are dealt back. The elements after the stretches,
// the last of them at least, take the recurrence one after another.

// Vectors of stretches side by side: enough chains to hide the latency of a
// step, few enough that the values carried from stretch to stretch stay few.
constexpr std::size_t kStretchVectors = 4;
// Stretches shorter than this gain too little over the scan; longer ones than
// kLongestStretch would not fit the tables of weights on the stack.
constexpr std::size_t kShortestStretch = 16;
constexpr std::size_t kLongestStretch = 1024;
constexpr std::size_t kMostStretches = kStretchVectors * kMaxScanLanes;

// Where the stretches lie, and the correction a pass leaves for the next to
// add: the weight of the offset at each row (in the direction of that pass)
// and each stretch's offset.
struct Stretches {
  std::size_t stretchCount = 0;  // S
  std::size_t length = 0;        // T
  const float* pendingWeights = nullptr;
  HWY_ALIGN float pendingOffsets[kMostStretches] = {};
};

// The stretches' elements into rows (stretch j, element t to rows[t S + j]),
// a tile of L stretches by L rows at a time; the rows past the last whole
// tile one element at a time.
template <class D>
void DealIntoRows(D d, const float* y, std::size_t stretches, std::size_t length, float* rows) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  std::size_t tiled = 0;
  if constexpr (kLanes >= 4) {
    tiled = length / kLanes * kLanes;
    for (std::size_t j = 0; j < stretches; j += kLanes) {
      for (std::size_t t = 0; t < tiled; t += kLanes) {
        hn::Vec<D> tile[kLanes];
        for (std::size_t i = 0; i < kLanes; ++i)
          tile[i] = hn::LoadU(d, y + (j + i) * length + t);
        Transpose(d, tile);
        for (std::size_t r = 0; r < kLanes; ++r)
          hn::StoreU(tile[r], d, rows + (t + r) * stretches + j);
      }
    }
  }
  for (std::size_t j = 0; j < stretches; ++j) {
    for (std::size_t t = tiled; t < length; ++t)
      rows[t * stretches + j] = y[j * length + t];
  }
}

// Back into place, with the last pass's correction.
template <class D>
void DealOutOfRows(D d, const float* rows, const Stretches& stretches, float* y) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  const std::size_t rowLength = stretches.stretchCount;
  const std::size_t length = stretches.length;
  const float* weights = stretches.pendingWeights;
  const float* offsets = stretches.pendingOffsets;
  std::size_t tiled = 0;
  if constexpr (kLanes >= 4) {
    tiled = length / kLanes * kLanes;
    for (std::size_t j = 0; j < rowLength; j += kLanes) {
      const auto offset = hn::LoadU(d, offsets + j);
      for (std::size_t t = 0; t < tiled; t += kLanes) {
        hn::Vec<D> tile[kLanes];
        for (std::size_t r = 0; r < kLanes; ++r) {
          tile[r] = hn::MulAdd(hn::Set(d, weights[t + r]), offset,
                               hn::LoadU(d, rows + (t + r) * rowLength + j));
        }
        Transpose(d, tile);
        for (std::size_t i = 0; i < kLanes; ++i)
          hn::StoreU(tile[i], d, y + (j + i) * length + t);
      }
    }
  }
  for (std::size_t j = 0; j < rowLength; ++j) {
    for (std::size_t t = tiled; t < length; ++t)
      y[j * length + t] = rows[t * rowLength + j] + weights[t] * offsets[j];
  }
}

// One pass down the rows: each row first takes the correction the pass
// before left, then the recurrence. Leaves each stretch's first element in
// starts and its own value at its far end in ends.
template <class D>
void RunStretches(D d, float coefficient, bool forward, const Stretches& stretches, float* rows,
                  float* starts, float* ends) {
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t length = stretches.length;
  const std::size_t rowLength = stretches.stretchCount;
  const float* weights = stretches.pendingWeights;
  const auto step = hn::Set(d, coefficient);
  hn::Vec<D> offset[kStretchVectors];
  hn::Vec<D> value[kStretchVectors];
  const std::size_t first = forward ? 0 : length - 1;
  for (std::size_t v = 0; v < kStretchVectors; ++v) {
    offset[v] = hn::LoadU(d, stretches.pendingOffsets + v * lanes);
    float* at = rows + first * rowLength + v * lanes;
    value[v] = hn::MulAdd(hn::Set(d, weights[first]), offset[v], hn::LoadU(d, at));
    hn::StoreU(value[v], d, at);
    hn::StoreU(value[v], d, starts + v * lanes);
  }
  for (std::size_t s = 1; s < length; ++s) {
    const std::size_t t = forward ? s : length - 1 - s;
    float* row = rows + t * rowLength;
    const auto weight = hn::Set(d, weights[t]);
    for (std::size_t v = 0; v < kStretchVectors; ++v) {
      const auto corrected = hn::MulAdd(weight, offset[v], hn::LoadU(d, row + v * lanes));
      value[v] = hn::MulAdd(step, hn::Sub(corrected, value[v]), value[v]);
      hn::StoreU(value[v], d, row + v * lanes);
    }
  }
  for (std::size_t v = 0; v < kStretchVectors; ++v)
    hn::StoreU(value[v], d, ends + v * lanes);
}

// The offset of the value carried into each stretch (forward: from the
// stretch before it; backward: from the one after) from the stretch's first
// element, from what is carried into the first stretch of the pass; returns
// the true value at the far end of the last.
float CarryAcross(bool forward, float blockDecay, float carriedIn, const float* starts,
                  const float* ends, Stretches& stretches) {
  // What leaves stretch j is ends[j] + a^T (carried in - starts[j]); the part
  // that does not depend on what is carried in comes first, so that the chain
  // from stretch to stretch is one fused step.
  HWY_ALIGN float own[kMostStretches];
  for (std::size_t j = 0; j < stretches.stretchCount; ++j)
    own[j] = ends[j] - blockDecay * starts[j];
  float value = carriedIn;
  for (std::size_t i = 0; i < stretches.stretchCount; ++i) {
    const std::size_t j = forward ? i : stretches.stretchCount - 1 - i;
    stretches.pendingOffsets[j] = value - starts[j];
    value = own[j] + blockDecay * value;
  }
  return value;
}

void StretchedPasses(std::size_t count, float coefficient, int passes, float* y, float* rows) {
  const hn::ScalableTag<float> d;
  Stretches stretches;
  stretches.stretchCount = kStretchVectors * hn::Lanes(d);
  stretches.length = (count - 1) / stretches.stretchCount;
  const std::size_t length = stretches.length;
  const std::size_t covered = stretches.stretchCount * length;
  assert(stretches.stretchCount <= kMostStretches);
  assert(length >= kShortestStretch && length <= kLongestStretch);

  // The weight of a stretch's offset at its row t: forward a^(t + 1),
  // backward a^(T - t).
  HWY_ALIGN float forwardWeights[kLongestStretch];
  HWY_ALIGN float backwardWeights[kLongestStretch];
  const double stepDecay = 1.0 - static_cast<double>(coefficient);  // a
  double decay = 1.0;
  for (std::size_t k = 0; k < length; ++k) {
    decay *= stepDecay;
    forwardWeights[k] = static_cast<float>(decay);
    backwardWeights[length - 1 - k] = static_cast<float>(decay);
  }
  const auto blockDecay = static_cast<float>(decay);  // a^T, across a whole stretch
  HWY_ALIGN float starts[kMostStretches];
  HWY_ALIGN float ends[kMostStretches];

  DealIntoRows(d, y, stretches.stretchCount, length, rows);
  // The rows hold the true values before the first pass: all offsets are 0.
  stretches.pendingWeights = forwardWeights;
  for (int pass = 0; pass < passes; ++pass) {
    // A forward pass leaves element 0 as it is: it is what the first stretch
    // starts from, so that stretch's offset is exactly 0.
    RunStretches(d, coefficient, true, stretches, rows, starts, ends);
    float last = CarryAcross(true, blockDecay, starts[0], starts, ends, stretches);
    stretches.pendingWeights = forwardWeights;
    for (std::size_t i = covered; i < count; ++i) {
      y[i] = last + coefficient * (y[i] - last);
      last = y[i];
    }

    RunStretches(d, coefficient, false, stretches, rows, starts, ends);
    float next = y[count - 1];
    for (std::size_t i = count - 1; i-- > covered;) {
      y[i] = next + coefficient * (y[i] - next);
      next = y[i];
    }
    CarryAcross(false, blockDecay, next, starts, ends, stretches);
    stretches.pendingWeights = backwardWeights;
  }
  DealOutOfRows(d, rows, stretches, y);
}

void OnePolePassesKernel(std::size_t count, float coefficient, int passes, float* y,
                         float* scratch) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  // Blocks of one lane would gain nothing, and the rounded decay a would
  // then set the level a small step c settles at.
  if (lanes == 1 || passes == 0) {
    SequentialPasses(count, coefficient, passes, y);
    return;
  }
  const std::size_t length = (count - 1) / (kStretchVectors * lanes);
  if (length >= kShortestStretch && length <= kLongestStretch) {
    StretchedPasses(count, coefficient, passes, y, scratch);
  } else {
    ScannedPasses(count, coefficient, passes, y);
  }
}

}  // namespace IPP::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace IPP {
namespace kernels {
HWY_EXPORT(OnePolePassesKernel);
}  // namespace kernels

void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst,
                                  float* scratch) {
  assert(count >= 1 && coefficient > 0.0f && coefficient <= 1.0f && passes >= 0);
  HWY_DYNAMIC_DISPATCH(kernels::OnePolePassesKernel)
  (static_cast<std::size_t>(count), coefficient, passes, srcDst, scratch);
}

}  // namespace IPP
#endif  // HWY_ONCE
