#include "foundation/kit/transforms/real_fft_plan.h"

#include <algorithm>
#include <complex>

#include "foundation/kit/transforms/unit_root.h"

namespace IPP::detail {
namespace {

// Tables start on a 64-byte boundary so that full-width loads never straddle lines.
constexpr std::size_t kTableAlignFloats = 16;

// The largest inner transform whose rows are a single tile, chosen by measurement.
constexpr std::size_t kMaxSingleTileHalf = std::size_t{1} << 12;

std::size_t Padded(std::size_t floats) {
  return (floats + kTableAlignFloats - 1) / kTableAlignFloats * kTableAlignFloats;
}

int Log2(std::size_t n) {
  int bits = 0;
  while ((std::size_t{1} << bits) < n)
    ++bits;
  return bits;
}

// Radix-8 stages, behind one or two radix-4 stages where log2 n is not a
// multiple of 3. n is at least 4.
std::vector<int> Radices(std::size_t n) {
  int bits = Log2(n);
  std::vector<int> radices;
  if (bits % 3 == 1) {
    radices = {4, 4};
    bits -= 4;
  } else if (bits % 3 == 2) {
    radices = {4};
    bits -= 2;
  }
  for (; bits > 0; bits -= 3)
    radices.push_back(8);
  return radices;
}

std::size_t StageFloats(std::size_t n) {
  std::size_t floats = 0;
  for (int radix : Radices(n)) {
    floats += Padded(n / radix * 2 * (radix - 1));
    n /= radix;
  }
  return floats;
}

// The stages of an n-point transform down the lanes, their tables from `table`.
std::vector<RealFftStage> MakeStages(std::size_t n, float*& table) {
  std::vector<RealFftStage> stages;
  std::size_t length = n;
  std::size_t stride = 1;
  for (int radix : Radices(n)) {
    const std::size_t span = length / radix;
    stages.push_back({radix, stride, span, table});
    float* roots = table;
    for (std::size_t p = 0; p < span; ++p) {
      for (int r = 1; r < radix; ++r) {
        const std::complex<double> w =
            UnitRoot(static_cast<double>(p * r) / static_cast<double>(length));
        *roots++ = static_cast<float>(w.real());
        *roots++ = static_cast<float>(w.imag());
      }
    }
    table += Padded(span * 2 * (radix - 1));
    length = span;
    stride *= radix;
  }
  return stages;
}

}  // namespace

std::unique_ptr<RealFftPlan> MakeRealFftPlan(int order, std::size_t maxLanes) {
  if (order < kMinVectorOrder || order > kMaxVectorOrder || maxLanes < 4) return nullptr;
  auto plan = std::make_unique<RealFftPlan>();
  const std::size_t points = std::size_t{1} << order;
  const std::size_t half = points / 2;
  std::size_t lanes = std::min<std::size_t>(maxLanes, 16);
  while (lanes * lanes > half)
    lanes /= 2;
  // Up to kMaxSingleTileHalf points the rows are one tile wide, so the row
  // transform is a single butterfly in registers; beyond, B = L 2^floor(log2(M /
  // L^2) / 2) and A = M / B >= B, both as near sqrt(M) as multiples of L allow,
  // which keeps the sub-transforms small.
  const std::size_t columns =
      half <= kMaxSingleTileHalf ? lanes : lanes << (Log2(half / (lanes * lanes)) / 2);
  plan->half = half;
  plan->lanes = lanes;
  plan->columns = columns;
  plan->rows = half / columns;
  plan->splitLanes = std::min<std::size_t>(maxLanes, half / 2);

  const std::size_t subFloats = 2 * std::max(plan->rows, columns) * lanes;
  constexpr std::size_t kSkewFloats = 80;
  std::size_t offset = 0;
  for (int array = 0; array < RealFftPlan::kArrays; ++array) {
    plan->arrayOffsets[array] = offset;
    offset += (array < RealFftPlan::kTemp0 ? half : subFloats) + kSkewFloats;
  }
  plan->arrayOffsets[RealFftPlan::kArrays] = offset;

  const std::size_t rows = plan->rows;
  const std::size_t groups = columns / lanes;
  const std::size_t laneFloats = Padded(rows * 2 * lanes);
  const std::size_t groupFloats = Padded(groups * rows * 2);
  const std::size_t splitFloats = Padded(half / 2);
  plan->storage.assign(
      StageFloats(rows) + StageFloats(columns) + laneFloats + groupFloats + 2 * splitFloats, 0.0f);
  float* table = plan->storage.data();
  plan->columnStages = MakeStages(rows, table);
  plan->rowStages = MakeStages(columns, table);

  const double m = static_cast<double>(half);
  for (std::size_t k1 = 0; k1 < rows; ++k1) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const std::complex<double> w = UnitRoot(static_cast<double>(lane * k1) / m);
      table[k1 * 2 * lanes + lane] = static_cast<float>(w.real());
      table[k1 * 2 * lanes + lanes + lane] = static_cast<float>(w.imag());
    }
  }
  plan->laneRoots = table;
  table += laneFloats;
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k1 = 0; k1 < rows; ++k1) {
      const std::complex<double> w = UnitRoot(static_cast<double>(g * lanes * k1 % half) / m);
      table[(g * rows + k1) * 2] = static_cast<float>(w.real());
      table[(g * rows + k1) * 2 + 1] = static_cast<float>(w.imag());
    }
  }
  plan->groupRoots = table;
  table += groupFloats;

  for (std::size_t k = 1; k <= half / 2; ++k) {
    const std::complex<double> w =
        0.5 * UnitRoot(static_cast<double>(k) / static_cast<double>(points));
    table[k - 1] = static_cast<float>(w.real());
    table[splitFloats + k - 1] = static_cast<float>(w.imag());
  }
  plan->splitRe = table;
  plan->splitIm = table + splitFloats;
  return plan;
}

}  // namespace IPP::detail
