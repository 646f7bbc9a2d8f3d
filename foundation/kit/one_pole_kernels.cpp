// The one-pole passes of one_pole_passes.h, compiled for every instruction set
// that Highway targets; the first call picks the best one the processor runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "foundation/kit/one_pole_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cassert>
#include <cstddef>

#include "foundation/kit/one_pole_passes.h"

HWY_BEFORE_NAMESPACE();
namespace IPP::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The most lanes of float any target here has: the tables below hold two
// vectors of them.
constexpr std::size_t kMaxLanes = HWY_LANES(float);

// Taps of one block of lanes, for a pass whose step is c and decay a = 1 - c.
// Column k (the weight of the block's element k in each lane) is a vector
// loaded from an offset into `forward` or `backward`, whose other half is zero.
struct BlockTaps {
  HWY_ALIGN float forward[2 * kMaxLanes];    // [lanes + t] = c a^t, zero below
  HWY_ALIGN float backward[2 * kMaxLanes];   // [t] = c a^(lanes - 1 - t), zero above
  HWY_ALIGN float forwardDecay[kMaxLanes];   // [j] = a^(j + 1)
  HWY_ALIGN float backwardDecay[kMaxLanes];  // [j] = a^(lanes - j)
  float blockDecay = 0.0f;                   // a^lanes
};

void FillTaps(std::size_t lanes, float coefficient, BlockTaps& taps) {
  const double decay = 1.0 - static_cast<double>(coefficient);
  double power = 1.0;  // decay^t
  for (std::size_t t = 0; t < lanes; ++t) {
    taps.forward[t] = 0.0f;
    taps.forward[lanes + t] = static_cast<float>(coefficient * power);
    taps.backward[lanes - 1 - t] = static_cast<float>(coefficient * power);
    taps.backward[lanes + t] = 0.0f;
    power *= decay;
    taps.forwardDecay[t] = static_cast<float>(power);
    taps.backwardDecay[lanes - 1 - t] = static_cast<float>(power);
  }
  taps.blockDecay = static_cast<float>(power);
}

// The lanes' weighted sum of the block x[0 .. lanes) for the columns loaded
// from `table` at offset columnAt(k). Four partial sums keep the additions
// from waiting on one another.
template <class D, class ColumnAt>
HWY_INLINE hn::Vec<D> BlockSum(D d, const float* x, const float* table, ColumnAt columnAt) {
  const std::size_t lanes = hn::Lanes(d);
  auto sum0 = hn::Zero(d);
  auto sum1 = hn::Zero(d);
  auto sum2 = hn::Zero(d);
  auto sum3 = hn::Zero(d);
  for (std::size_t k = 0; k + 4 <= lanes; k += 4) {
    sum0 = hn::MulAdd(hn::LoadU(d, table + columnAt(k)), hn::Set(d, x[k]), sum0);
    sum1 = hn::MulAdd(hn::LoadU(d, table + columnAt(k + 1)), hn::Set(d, x[k + 1]), sum1);
    sum2 = hn::MulAdd(hn::LoadU(d, table + columnAt(k + 2)), hn::Set(d, x[k + 2]), sum2);
    sum3 = hn::MulAdd(hn::LoadU(d, table + columnAt(k + 3)), hn::Set(d, x[k + 3]), sum3);
  }
  for (std::size_t k = lanes & ~std::size_t{3}; k < lanes; ++k)
    sum0 = hn::MulAdd(hn::LoadU(d, table + columnAt(k)), hn::Set(d, x[k]), sum0);
  return hn::Add(hn::Add(sum0, sum1), hn::Add(sum2, sum3));
}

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
  const hn::CappedTag<float, 1> one;
  const std::size_t lanes = hn::Lanes(d);
  assert(lanes <= kMaxLanes);
  // Blocks of one lane would gain nothing, and the rounded decay a would
  // then set the level a small step c settles at.
  if (lanes == 1) {
    SequentialPasses(count, coefficient, passes, y);
    return;
  }
  BlockTaps taps;
  FillTaps(lanes, coefficient, taps);
  const auto forwardDecay = hn::Load(d, taps.forwardDecay);
  const auto backwardDecay = hn::Load(d, taps.backwardDecay);
  const auto blockDecay = hn::Set(one, taps.blockDecay);
  const auto forwardColumn = [lanes](std::size_t k) { return lanes - k; };
  const auto backwardColumn = [lanes](std::size_t k) { return lanes - 1 - k; };

  for (int pass = 0; pass < passes; ++pass) {
    // Forward. The value carried to the next block is its last lane, formed
    // by the same fused step on one lane so that it waits on nothing else.
    std::size_t i = 1;
    auto previous = hn::Set(one, y[0]);
    for (; i + lanes <= count; i += lanes) {
      const auto sum = BlockSum(d, y + i, taps.forward, forwardColumn);
      const float last = hn::GetLane(hn::Reverse(d, sum));
      hn::StoreU(hn::MulAdd(forwardDecay, hn::Set(d, hn::GetLane(previous)), sum), d, y + i);
      previous = hn::MulAdd(blockDecay, previous, hn::Set(one, last));
    }
    for (; i < count; ++i)
      y[i] = y[i - 1] + coefficient * (y[i] - y[i - 1]);

    // Backward, blocks ending at `end` (exclusive) and carrying their first lane.
    std::size_t end = count - 1;
    previous = hn::Set(one, y[end]);
    for (; end >= lanes; end -= lanes) {
      float* block = y + end - lanes;
      const auto sum = BlockSum(d, block, taps.backward, backwardColumn);
      const float first = hn::GetLane(sum);
      hn::StoreU(hn::MulAdd(backwardDecay, hn::Set(d, hn::GetLane(previous)), sum), d, block);
      previous = hn::MulAdd(blockDecay, previous, hn::Set(one, first));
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
