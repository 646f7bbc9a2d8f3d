// The onset analysis kernels, compiled once for every instruction set that
// Highway targets; the first call picks the best one the processor runs. The
// elements past the last whole vector run through the same code on one-lane
// vectors, so every count gives the same arithmetic per element.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/analysis/onset/onset_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "engine/analysis/onset/onset_kernels.h"
#include "foundation/kit/for_each_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::onset_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using IPP::kernels::HWY_NAMESPACE::ForEachVector;

// A falling spectrum counts one tenth as much as a rising one.
constexpr double kFallWeight = 0.1;

template <class D>
HWY_INLINE hn::Vec<D> Clean(D d, hn::Vec<D> x) {
  return hn::IfThenElseZero(hn::Le(hn::Abs(x), hn::Set(d, kLargestInput)), x);
}

void MixCleanKernel(std::size_t count, const float* first, const float* second, float* dst) {
  if (second == nullptr) {
    ForEachVector<float>(count, [&](auto d, std::size_t i) {
      hn::StoreU(Clean(d, hn::LoadU(d, first + i)), d, dst + i);
    });
    return;
  }
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    const auto sum = hn::Add(Clean(d, hn::LoadU(d, first + i)), Clean(d, hn::LoadU(d, second + i)));
    hn::StoreU(sum, d, dst + i);
  });
}

// Total of a vector of doubles kept in a running vector sum per lane width;
// the lanes are added at the end.
double BinPowersKernel(std::size_t bins, const float* spectrum, float* power) {
  const hn::ScalableTag<double> full;
  auto total = hn::Zero(full);
  double tail = 0.0;
  ForEachVector<double>(bins, [&](auto d, std::size_t i) {
    const hn::Rebind<float, decltype(d)> df;
    hn::Vec<decltype(df)> re, im;
    hn::LoadInterleaved2(df, spectrum + 2 * i, re, im);
    const auto reD = hn::PromoteTo(d, re);
    const auto imD = hn::PromoteTo(d, im);
    // Both squares of a float are exact in double, so the fused multiply-add
    // rounds the same as a product and a sum.
    const auto p = hn::DemoteTo(df, hn::MulAdd(reD, reD, hn::Mul(imD, imD)));
    hn::StoreU(p, df, power + i);
    if constexpr (hn::MaxLanes(d) == hn::MaxLanes(full)) {
      total = hn::Add(total, hn::PromoteTo(d, p));
    } else {
      tail += hn::GetLane(hn::PromoteTo(d, p));
    }
  });
  return hn::GetLane(hn::SumOfLanes(full, total)) + tail;
}

void EighthRootsKernel(std::size_t count, const float* src, float* dst) {
  ForEachVector<float>(count, [&](auto d, std::size_t i) {
    hn::StoreU(hn::Sqrt(hn::Sqrt(hn::Sqrt(hn::LoadU(d, src + i)))), d, dst + i);
  });
}

double GrowthSumKernel(std::size_t count, const float* const* after, const float* const* before,
                       int rows) {
  assert(rows >= 1 && rows <= 4);
  const hn::ScalableTag<double> full;
  auto total = hn::Zero(full);
  double tail = 0.0;
  ForEachVector<double>(count, [&](auto d, std::size_t i) {
    const hn::Rebind<float, decltype(d)> df;
    auto difference = hn::PromoteTo(d, hn::LoadU(df, after[0] + i));
    for (int r = 1; r < rows; ++r)
      difference = hn::Add(difference, hn::PromoteTo(d, hn::LoadU(df, after[r] + i)));
    for (int r = 0; r < rows; ++r)
      difference = hn::Sub(difference, hn::PromoteTo(d, hn::LoadU(df, before[r] + i)));
    const auto falling = hn::Mul(hn::Set(d, kFallWeight), hn::Abs(difference));
    const auto growth = hn::IfThenElse(hn::Gt(difference, hn::Zero(d)), difference, falling);
    if constexpr (hn::MaxLanes(d) == hn::MaxLanes(full)) {
      total = hn::Add(total, growth);
    } else {
      tail += hn::GetLane(growth);
    }
  });
  return hn::GetLane(hn::SumOfLanes(full, total)) + tail;
}

}  // namespace vmOskel_v1_2::onset_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::onset_kernels {
namespace {

// SmoothAcrossBins for kRows rows. Each pass is a recurrence along the bins,
// bound by the latency of its arithmetic, not by its count: the rows' chains
// run side by side, each carrying its last value in a register rather than
// through memory, and the step is written so that only a product and a sum
// wait for the last value.
template <std::size_t kRows>
void SmoothRows(float* rows, std::size_t stride, std::size_t binCount, const float* weight) {
  std::array<float, kRows> last{};
  for (std::size_t r = 0; r < kRows; ++r)
    last[r] = rows[r * stride];
  for (std::size_t i = 1; i < binCount; ++i) {
    const float pull = weight[i];
    for (std::size_t r = 0; r < kRows; ++r) {
      float& power = rows[r * stride + i];
      last[r] = (power - pull * power) + pull * last[r];
      power = last[r];
    }
  }
  for (std::size_t i = binCount - 1; i-- > 0;) {
    const float pull = weight[i];
    for (std::size_t r = 0; r < kRows; ++r) {
      float& power = rows[r * stride + i];
      last[r] = (power - pull * power) + pull * last[r];
      power = last[r];
    }
  }
}

// Calls body with rowCount (1 to kMostSmoothedRows) as a constant.
template <class Body>
void WithRowCount(std::size_t rowCount, const Body& body) {
  assert(rowCount >= 1 && rowCount <= kMostSmoothedRows);
  static_assert(kMostSmoothedRows == 8);
  switch (rowCount) {
    case 1:
      return body(std::integral_constant<std::size_t, 1>());
    case 2:
      return body(std::integral_constant<std::size_t, 2>());
    case 3:
      return body(std::integral_constant<std::size_t, 3>());
    case 4:
      return body(std::integral_constant<std::size_t, 4>());
    case 5:
      return body(std::integral_constant<std::size_t, 5>());
    case 6:
      return body(std::integral_constant<std::size_t, 6>());
    case 7:
      return body(std::integral_constant<std::size_t, 7>());
    default:
      return body(std::integral_constant<std::size_t, 8>());
  }
}

// SumBands for kRows rows: each band's sums, one chain of additions per row,
// run side by side in registers.
template <std::size_t kRows>
void SumRowBands(std::size_t binCount, std::size_t stride, const float* rows, const int* edges,
                 std::size_t bandCount, std::size_t bandStride, float* bands) {
  for (std::size_t b = 0; b < bandCount; ++b) {
    const auto first = static_cast<std::size_t>(edges[b]);
    const std::size_t end = std::min(static_cast<std::size_t>(edges[b + 1]), binCount);
    std::array<double, kRows> sum{};
    for (std::size_t i = first; i < end; ++i) {
      for (std::size_t r = 0; r < kRows; ++r)
        sum[r] += rows[r * stride + i];
    }
    for (std::size_t r = 0; r < kRows; ++r)
      bands[r * bandStride + b] = static_cast<float>(sum[r]);
  }
}

}  // namespace

HWY_EXPORT(MixCleanKernel);
HWY_EXPORT(BinPowersKernel);
HWY_EXPORT(EighthRootsKernel);
HWY_EXPORT(GrowthSumKernel);

void MixClean(std::size_t count, const float* first, const float* second, float* dst) {
  HWY_DYNAMIC_DISPATCH(MixCleanKernel)(count, first, second, dst);
}
double BinPowers(std::size_t bins, const float* spectrum, float* power) {
  return HWY_DYNAMIC_DISPATCH(BinPowersKernel)(bins, spectrum, power);
}
void EighthRoots(std::size_t count, const float* src, float* dst) {
  HWY_DYNAMIC_DISPATCH(EighthRootsKernel)(count, src, dst);
}
double GrowthSum(std::size_t count, const float* const* after, const float* const* before,
                 int rows) {
  return HWY_DYNAMIC_DISPATCH(GrowthSumKernel)(count, after, before, rows);
}

void SmoothAcrossBins(std::size_t rowCount, std::size_t binCount, std::size_t stride,
                      const float* weight, float* rows) {
  assert(binCount >= 1);
  WithRowCount(rowCount, [&](auto rowsAtOnce) {
    SmoothRows<decltype(rowsAtOnce)::value>(rows, stride, binCount, weight);
  });
}

void SumBands(std::size_t rowCount, std::size_t binCount, std::size_t stride, const float* rows,
              const int* edges, std::size_t bandCount, std::size_t bandStride, float* bands) {
  WithRowCount(rowCount, [&](auto rowsAtOnce) {
    SumRowBands<decltype(rowsAtOnce)::value>(binCount, stride, rows, edges, bandCount, bandStride,
                                             bands);
  });
}

}  // namespace vmOskel_v1_2::onset_kernels
#endif  // HWY_ONCE
