// The reassignment kernels on every instruction set, against their contracts.
#include "dsp/analysis/reassignment_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "tests/support/every_target.h"

namespace DSP::reassignment {
namespace {

class ReassignmentKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, ReassignmentKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

float Uniform(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state / 2147483648.0 - 1.0);
}

// Every count from 0 to past two of the widest vectors, with values on both
// sides of the floor and on it: what is handed out is the row less its values
// below the floor, and the row is empty afterwards, neither touched past count.
TEST_P(ReassignmentKernels, TakeRowHandsOutAboveTheFloorAndEmptiesTheRow) {
  constexpr float kFloor = 1e-25f;
  constexpr std::size_t kLongest = 40;
  for (std::size_t count = 0; count <= kLongest; ++count) {
    std::vector<float> row(kLongest + 1), out(kLongest + 1, -1.0f);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = i % 3 == 0 ? 3e-26f : (i % 3 == 1 ? kFloor : static_cast<float>(i));
    const std::vector<float> before = row;
    TakeRow(count, row.data(), out.data(), kFloor);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(out[i], before[i] < kFloor ? 0.0f : before[i]) << "count " << count << " at " << i;
      ASSERT_EQ(row[i], 0.0f) << "count " << count << " at " << i;
    }
    EXPECT_EQ(out[count], -1.0f) << "wrote past " << count;
    EXPECT_EQ(row[count], before[count]) << "emptied past " << count;
  }
}

// Bin counts of 2^k + 1 from a 16- to a 256-point transform, so that the last
// vector is cut short: each bin's power is shared out between its own cell of
// the current row and its four moved cells, nothing is lost or made, and the
// cells after the row's last bin keep their bits (-0 among them, which adding
// even a zero would turn into +0).
TEST_P(ReassignmentKernels, EveryBinsPowerStaysOrMovesAndTheRowEndsAtItsLastBin) {
  constexpr int kRows = 21;
  constexpr int kRow = 20;  // the last row: idle cells follow it
  constexpr float kNextCells[] = {7.0f, -0.0f};
  for (const int bins : {9, 17, 33, 65, 129}) {
    const auto padded = static_cast<int>(PaddedBinCount(static_cast<std::size_t>(bins)));
    for (const bool ownTimeSpectrum : {false, true}) {
      std::uint32_t state = 5;
      std::vector<float> x(2 * padded, 0.0f), xd(2 * padded, 0.0f), xt(2 * padded, 0.0f);
      for (int i = 0; i < 2 * bins; ++i) {
        x[i] = Uniform(state);
        xd[i] = 4.0f * Uniform(state);
        xt[i] = 0.5f * Uniform(state);
      }
      x[6] = x[7] = 0.0f;  // a bin without power

      HopConstants hop;
      hop.bins = bins;
      hop.paddedBins = padded;
      hop.currentRow = kRow;
      hop.gridRows = kRows;
      hop.idleCells = kRows * bins;
      hop.timeScale = 0.4f;
      hop.freqReach = 6.0f;
      hop.timeReach = 4.0f;
      hop.frameReach = 10.0f;
      hop.powerFloor = 1e-30f;
      hop.moveFloor = 1e-16f;
      hop.mirrorOffset = 1e-12f;

      std::vector<float> grid(kRows * bins + 4 * padded, 0.0f);
      float* row = grid.data() + kRow * bins;
      for (std::size_t i = kRow * bins + bins; i < grid.size(); ++i)
        grid[i] = kNextCells[i % 2];
      std::vector<float> earlyLower(padded), earlyUpper(padded), lateLower(padded),
          lateUpper(padded);
      std::vector<std::int32_t> earlyIndex(padded), lateIndex(padded);
      const BinMoves moves{row,
                           earlyIndex.data(),
                           lateIndex.data(),
                           earlyLower.data(),
                           earlyUpper.data(),
                           lateLower.data(),
                           lateUpper.data()};
      ComputeBinMoves(x.data(), xd.data(), ownTimeSpectrum ? xt.data() : xd.data(), hop, moves);

      for (int j = 0; j < bins; ++j) {
        const double power = static_cast<double>(x[2 * j]) * x[2 * j] +
                             static_cast<double>(x[2 * j + 1]) * x[2 * j + 1];
        const double shared = static_cast<double>(row[j]) + earlyLower[j] + earlyUpper[j] +
                              lateLower[j] + lateUpper[j];
        ASSERT_NEAR(shared, power, 1e-6 * power) << bins << " bins, at " << j;
      }
      for (std::size_t i = kRow * bins + bins; i < grid.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(grid[i]),
                  std::bit_cast<std::uint32_t>(kNextCells[i % 2]))
            << bins << " bins: cell " << i << " after the row";
    }
  }
}

// Where each bin's power goes, against the analyser's per-bin steps evaluated
// in long double. The reference says what the exact arithmetic gives and how
// far the kernel's rounding may carry it from there; the kernel's cell indices
// must match exactly and its weights and stay within that reach.
using Real = long double;

// Constants of the steps, single precision like every constant of a hop.
constexpr Real kGuard = 1e-15f;                    // keeps the power's reciprocal finite
constexpr Real kFadeEnd = 1.1f;                    // no move beyond this spread
constexpr Real kFadeWidth = 0.10000002384185791L;  // 1.1 - 1 in single precision
// Unit roundoff of a single-precision result.
constexpr Real kSingleRoundoff = std::numeric_limits<float>::epsilon() / 2;

int WrapRow(int r, int rows) {
  return (r % rows + rows) % rows;
}

// Whether a value the kernel computes to within `error` of its exact value
// lies on the same side of `edge`; a value computed exactly always does.
bool Clear(Real value, Real edge, Real error) {
  return error == 0 || std::abs(value - edge) > error;
}
// The same for the whole number below the value.
bool ClearOfWhole(Real value, Real error) {
  return error == 0 || std::abs(value - std::round(value)) > error;
}

// One bin's moves as the kernel lays them out, and how far rounding may take
// the kernel from them.
struct Expected {
  bool moves = false;
  Real fade = 0;  // 0 up to spread 1, 1 from spread 1.1 on
  Real stay = 0;  // added to the bin's own cell of the current row
  std::int32_t earlyIndex = 0;
  std::int32_t lateIndex = 0;
  Real weights[4] = {};  // early lower, early upper, late lower, late upper
  Real weightBound = 0;
  Real stayBound = 0;
  // Every decision the bin takes lies further from its threshold than the
  // kernel's rounding reaches, so the kernel must take the same.
  bool decisive = true;
};

// The bounds are first order in the kernel's unit roundoff e (every operation
// rounds to within e of its exact result, the division included); they grow by
// a thousandth to cover the higher orders, which are smaller by a factor of
// about 100e.
template <class T>
Expected ExpectedMoves(const T* x, const T* xd, const T* y, int j, const HopConstants& hop,
                       Real rowBefore) {
  const Real e = std::numeric_limits<T>::epsilon() / 2;
  // The double kernel rounds its results once more, to single precision.
  const Real store = std::is_same_v<T, float> ? 0 : kSingleRoundoff;
  const std::complex<Real> plain(x[2 * j], x[2 * j + 1]);
  const std::complex<Real> freq(xd[2 * j], xd[2 * j + 1]);
  const std::complex<Real> time(y[2 * j], y[2 * j + 1]);
  const int bins = hop.bins;
  Expected out;

  const Real reSquared = plain.real() * plain.real();
  const Real imSquared = plain.imag() * plain.imag();
  Real power = reSquared + imSquared;
  // Squares and sum that are numbers of T leave the kernel nothing to round.
  const bool exactPower =
      Real(T(reSquared)) == reSquared && Real(T(imSquared)) == imSquared && Real(T(power)) == power;
  const Real powerError = exactPower ? 0 : 2 * e * power;
  out.decisive =
      Clear(power, hop.powerFloor, powerError) && Clear(power, hop.moveFloor, powerError);
  if (power < hop.powerFloor) power = 0;

  const Real inverse = 1 / (power + kGuard);
  const Real freqOffset = (freq.imag() * plain.real() - plain.imag() * freq.real()) * inverse;
  const Real timeOffset =
      (time.imag() * plain.imag() + time.real() * plain.real()) * inverse * hop.timeScale;
  const Real freqRatio = freqOffset / hop.freqReach;
  const Real timeRatio = timeOffset / hop.timeReach;
  const Real freqTerm = freqRatio * freqRatio * freqRatio * freqRatio;
  const Real timeTerm = timeRatio * timeRatio * timeRatio * timeRatio;
  const Real spread = freqTerm + timeTerm;
  out.fade = spread <= 1 ? 0 : (spread >= kFadeEnd ? 1 : (spread - 1) / kFadeWidth);
  const Real moved = (1 - out.fade) * power;

  const Real unfolded = j + freqOffset;
  Real bin = unfolded;
  if (bin <= 0) {
    bin = hop.mirrorOffset - bin;
  } else if (bin > bins - 1) {
    bin = 2 * (bins - 1) - bin;
  }

  // Each offset's numerator errs by e|X||Xd| (or e|X||Y|) for its products
  // and by e of itself; the power's reciprocal by 4e (2e from the power, e for
  // the guard's add, e for the division); each product after that by e.
  const Real freqSize = std::abs(plain) * std::abs(freq) * inverse;  // |K| at most
  const Real timeSize = std::abs(plain) * std::abs(time) * inverse * hop.timeScale;
  const Real freqError = e * (freqSize + 6 * std::abs(freqOffset));
  const Real timeError = e * (timeSize + 7 * std::abs(timeOffset));
  // j + K rounds by e of itself at most, and by |K| at most as j is exact; a
  // fold rounds once more.
  const Real sumError = freqError + std::min(e * std::abs(unfolded), std::abs(freqOffset));
  const Real binError = sumError + (bin != unfolded ? e * bin : 0);
  // A fourth power errs by 4|r|^3 times its ratio's error (the offset's over
  // the reach, and 2e for the reach's reciprocal and the product) and by 3e
  // for its two squarings; the sum adds e.
  const Real spreadError = 4 * std::pow(std::abs(freqRatio), 3) * freqError / hop.freqReach +
                           4 * std::pow(std::abs(timeRatio), 3) * timeError / hop.timeReach +
                           11 * e * (freqTerm + timeTerm) + e * spread;
  // Inside the fade the spread's error is divided by the width, and the width's
  // reciprocal and the product add 2e; the clamps only shrink errors.
  const Real fadeError = spread + spreadError > 1 ? spreadError / kFadeWidth + 2 * e * out.fade : 0;
  // What moves: the fade's error in the power, and 4e of itself (the power,
  // the complement 1 - R, the product).
  const Real movedError = power * fadeError + 4 * e * moved;
  out.decisive = out.decisive && Clear(spread, kFadeEnd, spreadError) &&
                 Clear(std::abs(timeOffset) + 0.5L, hop.frameReach,
                       timeError + e * (std::abs(timeOffset) + 0.5L));

  out.moves =
      power >= hop.moveFloor && spread <= kFadeEnd && std::abs(timeOffset) + 0.5L < hop.frameReach;
  constexpr Real kHigherOrders = 1.001L;
  if (!out.moves) {
    // All of the power stays; the bin's two pairs of idle cells get zeros,
    // which no rounding touches.
    out.earlyIndex = hop.idleCells + 2 * j;
    out.lateIndex = hop.idleCells + 2 * hop.paddedBins + 2 * j;
    out.stay = power;
    out.stayBound = kHigherOrders *
                    (powerError + store * power + kSingleRoundoff * std::abs(rowBefore + power));
    return out;
  }
  out.decisive = out.decisive && Clear(unfolded, 0, sumError) && ClearOfWhole(bin, binError) &&
                 ClearOfWhole(timeOffset, timeError);

  // The bilinear split over bins b0, b0 + 1 and rows y0, y1.
  const Real lowerBin = std::max(std::floor(bin), Real(0));
  const Real earlyStep = std::floor(timeOffset);
  const int early = WrapRow(hop.currentRow + static_cast<int>(earlyStep), hop.gridRows);
  const int late = WrapRow(early + 1, hop.gridRows);
  const Real lowerPart = (lowerBin + 1 - bin) * moved;
  const Real upperPart = (bin - lowerBin) * moved;
  const Real earlyShare = earlyStep + 1 - timeOffset;
  const Real lateShare = timeOffset - earlyStep;
  struct Cell {
    int row;
    int bin;
    Real weight;
  };
  std::vector<Cell> cells = {{early, static_cast<int>(lowerBin), lowerPart * earlyShare},
                             {late, static_cast<int>(lowerBin), lowerPart * lateShare}};
  if (lowerBin + 1 < bins) {
    cells.push_back({early, static_cast<int>(lowerBin) + 1, upperPart * earlyShare});
    cells.push_back({late, static_cast<int>(lowerBin) + 1, upperPart * lateShare});
  }
  // The kernel names each row's cells as a pair of neighbours that starts two
  // bins below the top at the latest, so both of its cells are in the row.
  const int first = std::min(static_cast<int>(lowerBin), bins - 2);
  out.earlyIndex = early * bins + first;
  out.lateIndex = late * bins + first;
  for (const Cell& cell : cells)
    out.weights[(cell.row == early ? 0 : 2) + cell.bin - first] += cell.weight;
  out.stay = power - moved;

  // A weight's two shares err by the bin's and the time's error and 3e (the
  // two complements, the fraction of a negative time), what moves by its
  // error, the two products by e each, and the double kernel's store once
  // more. What stays errs by the power's and the move's errors, e for their
  // difference, the store, and the single-precision add to the row.
  out.weightBound = kHigherOrders *
                    (moved * (binError + timeError + 3 * e) + movedError + (2 * e + store) * moved);
  out.stayBound = kHigherOrders * (powerError + movedError + (e + store) * out.stay +
                                   kSingleRoundoff * std::abs(rowBefore + out.stay));
  return out;
}

// Interleaved spectra of padded length: plain, frequency- and time-estimating.
template <class T>
struct Spectra {
  explicit Spectra(int padded)
      : x(2 * static_cast<std::size_t>(padded)), xd(x.size()), y(x.size()) {}
  // Bin j of X, with Xd and Y aimed at the offsets K and O. The offsets come
  // out of the guarded power, so the aim is raised by as much.
  void SetBin(int j, std::complex<Real> plain, Real freqOffset, Real timeOffset, Real timeScale,
              bool ownTimeSpectrum) {
    const Real power = std::norm(plain);
    const Real lift = power > 0 ? (power + kGuard) / power : 1;
    const Real timeFactor = timeOffset / timeScale * lift;
    const std::complex<Real> freqFactor(ownTimeSpectrum ? 0 : timeFactor, freqOffset * lift);
    Store(x, j, plain);
    Store(xd, j, plain * freqFactor);
    if (ownTimeSpectrum) Store(y, j, plain * timeFactor);
  }
  const T* Time(bool ownTimeSpectrum) const { return ownTimeSpectrum ? y.data() : xd.data(); }

  std::vector<T> x, xd, y;

 private:
  static void Store(std::vector<T>& v, int j, std::complex<Real> value) {
    v[2 * j] = static_cast<T>(value.real());
    v[2 * j + 1] = static_cast<T>(value.imag());
  }
};

// Test constants: F = 4, so moves reach 3.5 hops either way over 9 rows; the
// fade starts at 5 bins or 6 hops. Floors that are exact squares (25 * 2^-104
// and 25 * 2^-58, of 3 + 4i times a power of two) let a bin sit on them.
constexpr int kFrames = 4;
constexpr int kRows = 2 * kFrames + 1;
constexpr float kPowerFloor = 25 * 0x1p-104f;
constexpr float kMoveFloor = 25 * 0x1p-58f;

HopConstants TestHop(int bins, int row, bool ownTimeSpectrum, bool singleFloors) {
  HopConstants hop;
  hop.bins = bins;
  hop.paddedBins = static_cast<int>(PaddedBinCount(static_cast<std::size_t>(bins)));
  hop.currentRow = row;
  hop.gridRows = kRows;
  hop.idleCells = kRows * bins;
  hop.timeScale = ownTimeSpectrum ? 1.0f : 0.75f;
  hop.freqReach = 5.0f;
  hop.timeReach = 6.0f;
  hop.frameReach = static_cast<float>(kFrames);
  // The single-precision path's floors and fold offset, or the double path's.
  hop.powerFloor = singleFloors ? kPowerFloor : 0.0f;
  hop.moveFloor = singleFloors ? kMoveFloor : 0.0f;
  hop.mirrorOffset = singleFloors ? 1e-12f : 1e-6f;
  return hop;
}

// The kernel's outputs for one hop, its current row holding `rowBefore` first.
struct KernelMoves {
  std::vector<float> row;
  std::vector<std::int32_t> earlyIndex, lateIndex;
  std::vector<float> earlyLower, earlyUpper, lateLower, lateUpper;
};

template <class T>
KernelMoves RunKernel(const Spectra<T>& s, bool ownTimeSpectrum, const HopConstants& hop,
                      const std::vector<float>& rowBefore) {
  const auto padded = static_cast<std::size_t>(hop.paddedBins);
  KernelMoves m;
  m.row = rowBefore;
  m.row.resize(padded, 0.0f);
  for (std::vector<float>* v : {&m.earlyLower, &m.earlyUpper, &m.lateLower, &m.lateUpper})
    v->resize(padded);
  m.earlyIndex.resize(padded);
  m.lateIndex.resize(padded);
  ComputeBinMoves(s.x.data(), s.xd.data(), s.Time(ownTimeSpectrum), hop,
                  {m.row.data(), m.earlyIndex.data(), m.lateIndex.data(), m.earlyLower.data(),
                   m.earlyUpper.data(), m.lateLower.data(), m.lateUpper.data()});
  return m;
}

// Runs the kernel on one hop and compares every bin with the reference. Bins
// that the kernel's rounding could legitimately decide either way fail the
// test when `everyBin`, and are skipped otherwise; returns how many bins were
// compared.
template <class T>
int CompareHop(const Spectra<T>& s, bool ownTimeSpectrum, const HopConstants& hop,
               const std::vector<float>& rowBefore, bool everyBin) {
  const KernelMoves got = RunKernel(s, ownTimeSpectrum, hop, rowBefore);
  const T* y = s.Time(ownTimeSpectrum);
  int compared = 0;
  for (int j = 0; j < hop.bins; ++j) {
    const Expected want = ExpectedMoves(s.x.data(), s.xd.data(), y, j, hop, rowBefore[j]);
    if (!want.decisive) {
      EXPECT_FALSE(everyBin) << "bin " << j << " lies within rounding of a threshold";
      continue;
    }
    ++compared;
    EXPECT_EQ(got.earlyIndex[j], want.earlyIndex) << "bin " << j;
    EXPECT_EQ(got.lateIndex[j], want.lateIndex) << "bin " << j;
    const float weights[4] = {got.earlyLower[j], got.earlyUpper[j], got.lateLower[j],
                              got.lateUpper[j]};
    for (int k = 0; k < 4; ++k) {
      EXPECT_LE(std::abs(weights[k] - want.weights[k]), want.weightBound)
          << "bin " << j << ", weight " << k << ": " << weights[k] << " for " << want.weights[k];
    }
    EXPECT_LE(std::abs(got.row[j] - (rowBefore[j] + want.stay)), want.stayBound)
        << "bin " << j << " stays " << got.row[j] - rowBefore[j] << " for " << want.stay;
  }
  return compared;
}

enum class Outcome { kStays, kMoves, kFades };

struct MoveCase {
  const char* what;
  int bin;
  int row;
  double scale;       // the bin is scale * (3 + 4i), of power 25 scale^2
  double freqOffset;  // K aimed at, bins
  double timeOffset;  // O aimed at, hops
  bool ownTimeSpectrum;
  bool singleFloors;
  Outcome outcome;
};

constexpr int kCaseBins = 33;
constexpr int kTop = kCaseBins - 1;
constexpr double kJustUnder = 1 - 0x1p-10;
constexpr double kJustOver = 1 + 0x1p-10;

// With a bin of power 1 (scale 0.2) unless the case is about the power. The
// spread is (K / 5)^4 + (O / 6)^4.
constexpr MoveCase kMoveCases[] = {
    {"a steady partial keeps its bin and row", 12, 4, 0.2, 0, 0, false, true, Outcome::kMoves},
    {"higher and later", 12, 4, 0.2, 0.37, 0.61, false, true, Outcome::kMoves},
    {"lower and earlier", 12, 4, 0.2, -2.3, -1.25, false, true, Outcome::kMoves},
    {"a strong bin", 17, 4, 1e3, 1.45, -0.35, false, true, Outcome::kMoves},
    {"own time spectrum, steady frequency", 20, 4, 0.2, 0, 1.4, true, true, Outcome::kMoves},
    {"own time spectrum, both offsets", 20, 4, 0.2, 1.2, -2.7, true, true, Outcome::kMoves},
    // The fold at bin 0.
    {"below bin 0, folded back", 0, 4, 0.2, -0.3, 0.2, false, true, Outcome::kMoves},
    {"from bin 1 below 0, folded back", 1, 4, 0.2, -1.6, 0.2, false, true, Outcome::kMoves},
    {"bin 0 steady: just above 0", 0, 4, 0.2, 0, 0, false, true, Outcome::kMoves},
    {"bin 0 steady, the double path's offset", 0, 4, 0.2, 0, 0, false, false, Outcome::kMoves},
    {"bin 0 upwards, not folded", 0, 4, 0.2, 0.4, -0.3, false, true, Outcome::kMoves},
    {"bin 0 a hair upwards, below half the double path's offset: not folded", 0, 4, 0.2, 2e-7, 0.3,
     false, false, Outcome::kMoves},
    // The fold at the top.
    {"top bin steady: the pair ends at the top", kTop, 4, 0.2, 0, 0.35, true, true,
     Outcome::kMoves},
    {"above the top, folded back", kTop, 4, 0.2, 0.3, 0.1, false, true, Outcome::kMoves},
    {"from below the top past it", kTop - 1, 4, 0.2, 1.7, -0.2, false, true, Outcome::kMoves},
    {"just under the top, not folded", kTop - 1, 4, 0.2, 0.6, 0.2, false, true, Outcome::kMoves},
    // Rows wrapping at both ends of the grid.
    {"row 0, later: no wrap", 7, 0, 0.2, 0.2, 0.45, false, true, Outcome::kMoves},
    {"earlier than row 0: the last row, then 0", 7, 0, 0.2, 0.2, -0.4, false, true,
     Outcome::kMoves},
    {"far earlier than row 0", 7, 0, 0.2, 0.2, -3.2, false, true, Outcome::kMoves},
    {"from row 1 back past row 0", 7, 1, 0.2, 0.2, -1.5, false, true, Outcome::kMoves},
    {"last row, later: then row 0", 7, kRows - 1, 0.2, 0.2, 0.3, false, true, Outcome::kMoves},
    {"one row past the last: row 0", 7, kRows - 1, 0.2, 0.2, 1.3, false, true, Outcome::kMoves},
    {"far later than the last row", 7, kRows - 1, 0.2, 0.2, 2.6, false, true, Outcome::kMoves},
    {"last row, earlier", 7, kRows - 1, 0.2, 0.2, -0.7, false, true, Outcome::kMoves},
    // The frame reach: |O| + 0.5 < 4.
    {"just inside the reach, later", 9, 4, 0.2, 0.5, 3.49, false, true, Outcome::kMoves},
    {"just beyond the reach, later", 9, 4, 0.2, 0.5, 3.51, false, true, Outcome::kStays},
    {"just inside the reach, earlier", 9, 4, 0.2, 0.5, -3.49, false, true, Outcome::kMoves},
    {"just beyond the reach, earlier", 9, 4, 0.2, 0.5, -3.51, true, true, Outcome::kStays},
    // Spreads around the fade.
    {"spread 0.98, before the fade", 14, 4, 0.2, 4.9747, 0.5, false, true, Outcome::kMoves},
    {"spread 1.02", 14, 4, 0.2, 5.0247, 0.5, false, true, Outcome::kFades},
    {"spread 1.05, lower", 14, 4, 0.2, -5.0614, 0.5, false, true, Outcome::kFades},
    {"spread 1.09", 14, 4, 0.2, 5.1089, 0.5, false, true, Outcome::kFades},
    {"spread 1.12, beyond the fade", 14, 4, 0.2, 5.1436, 0.5, false, true, Outcome::kStays},
    {"spread 1.04 from both offsets", 14, 4, 0.2, 4.95, 3.2, false, true, Outcome::kFades},
    {"spread 1.07 from both, earlier", 14, 4, 0.2, 4.95, -3.45, false, true, Outcome::kFades},
    {"spread 1.01, own time spectrum", 14, 4, 0.2, -4.9, 3.3, true, true, Outcome::kFades},
    // Powers around the floors.
    {"silent", 5, 4, 0, 0, 0, false, true, Outcome::kStays},
    {"silent without floors: nothing moves", 5, 4, 0, 0, 0, false, false, Outcome::kMoves},
    {"under the power floor: 0", 5, 4, 0x1p-52 * kJustUnder, 0.8, 0.3, false, true,
     Outcome::kStays},
    {"on the power floor", 5, 4, 0x1p-52, 0.8, 0.3, false, true, Outcome::kStays},
    {"over the power floor", 5, 4, 0x1p-52 * kJustOver, 0.8, 0.3, false, true, Outcome::kStays},
    {"under the move floor", 5, 4, 0x1p-29 * kJustUnder, 0.8, 0.3, false, true, Outcome::kStays},
    {"on the move floor", 5, 4, 0x1p-29, 0.8, 0.3, false, true, Outcome::kMoves},
    {"over the move floor", 5, 4, 0x1p-29 * kJustOver, 0.8, 0.3, false, true, Outcome::kMoves},
    {"under both floors, without them", 5, 4, 0x1p-60, 0.8, 0.3, false, false, Outcome::kMoves},
};

template <class T>
void CompareCase(const MoveCase& c) {
  const HopConstants hop = TestHop(kCaseBins, c.row, c.ownTimeSpectrum, c.singleFloors);
  Spectra<T> s(hop.paddedBins);
  const std::complex<Real> plain = static_cast<Real>(c.scale) * std::complex<Real>(3, 4);
  s.SetBin(c.bin, plain, c.freqOffset, c.timeOffset, hop.timeScale, c.ownTimeSpectrum);
  // The row already holds half of the bin's power from earlier hops.
  std::vector<float> rowBefore(kCaseBins, 0.0f);
  rowBefore[c.bin] = static_cast<float>(std::norm(plain) / 2);

  const Expected want = ExpectedMoves(s.x.data(), s.xd.data(), s.Time(c.ownTimeSpectrum), c.bin,
                                      hop, rowBefore[c.bin]);
  const Outcome outcome =
      !want.moves ? Outcome::kStays : (want.fade > 0 ? Outcome::kFades : Outcome::kMoves);
  EXPECT_EQ(outcome, c.outcome) << "the case does not show what it names";
  CompareHop(s, c.ownTimeSpectrum, hop, rowBefore, true);
}

// One bin per hop, the others silent: folds at both ends, rows wrapping both
// ways, offsets on either side of the frame reach, spreads before, in and
// beyond the fade, powers under, on and over both floors, on both overloads.
TEST_P(ReassignmentKernels, BinMovesMatchTheExactStepsAtEveryEdge) {
  for (const MoveCase& c : kMoveCases) {
    SCOPED_TRACE(c.what);
    {
      SCOPED_TRACE("float");
      CompareCase<float>(c);
    }
    {
      SCOPED_TRACE("double");
      CompareCase<double>(c);
    }
  }
}

// Offsets exactly on the frame reach, |O| + 0.5 = F, where the comparison with
// an exact reference cannot tell the kernel's rounding from a tie: a power of
// 2^16 leaves no trace of the guard in its reciprocal, so O = 3.5 exactly on
// both overloads, and the power stays whole, in its own cell.
template <class T>
void ExpectTieStays(Real timeOffset) {
  constexpr int kBin = 9;
  const HopConstants hop = TestHop(kCaseBins, kFrames, true, true);
  Spectra<T> s(hop.paddedBins);
  s.x[2 * kBin] = T(256);
  s.y[2 * kBin] = static_cast<T>(256 * timeOffset);
  std::vector<float> rowBefore(kCaseBins, 0.0f);
  rowBefore[kBin] = 3.0f;
  const KernelMoves got = RunKernel(s, true, hop, rowBefore);
  EXPECT_EQ(got.row[kBin], 65539.0f);
  EXPECT_EQ(got.earlyIndex[kBin], hop.idleCells + 2 * kBin);
  EXPECT_EQ(got.lateIndex[kBin], hop.idleCells + 2 * hop.paddedBins + 2 * kBin);
  for (const std::vector<float>* w :
       {&got.earlyLower, &got.earlyUpper, &got.lateLower, &got.lateUpper})
    EXPECT_EQ((*w)[kBin], 0.0f);
}

TEST_P(ReassignmentKernels, AnOffsetExactlyOnTheFrameReachKeepsItsPower) {
  for (const Real timeOffset : {kFrames - 0.5L, 0.5L - kFrames}) {
    SCOPED_TRACE(testing::Message() << "offset " << timeOffset);
    ExpectTieStays<float>(timeOffset);
    ExpectTieStays<double>(timeOffset);
  }
}

template <class T>
void CompareRandomHops() {
  int compared = 0;
  int total = 0;
  for (const int bins : {9, 33, 129}) {
    for (const int row : {0, kFrames, kRows - 1}) {
      for (const bool ownTimeSpectrum : {false, true}) {
        for (const bool singleFloors : {true, false}) {
          const HopConstants hop = TestHop(bins, row, ownTimeSpectrum, singleFloors);
          Spectra<T> s(hop.paddedBins);
          std::vector<float> rowBefore(static_cast<std::size_t>(bins));
          std::uint32_t state = static_cast<std::uint32_t>(bins * 131 + row * 7 + ownTimeSpectrum);
          for (int j = 0; j < bins; ++j) {
            const Real power = std::pow(Real(10), -9 + 11 * Real(Uniform(state)));
            const Real phase = 3.14159L * Uniform(state);
            const Real freqOffset = 1.3L * hop.freqReach * Uniform(state);
            const Real timeOffset = 1.3L * kFrames * Uniform(state);
            s.SetBin(j, std::polar(std::sqrt(power), phase), freqOffset, timeOffset, hop.timeScale,
                     ownTimeSpectrum);
            rowBefore[j] = static_cast<float>(power / 2);
          }
          SCOPED_TRACE(testing::Message()
                       << bins << " bins, row " << row << (ownTimeSpectrum ? ", own time" : "")
                       << (singleFloors ? "" : ", no floors"));
          compared += CompareHop(s, ownTimeSpectrum, hop, rowBefore, false);
          total += bins;
        }
      }
    }
  }
  // Only bins within rounding of a threshold go unchecked: hardly any.
  EXPECT_GE(compared, total - total / 100);
}

// Random bins in every lane of every vector, the last one cut short, with
// offsets that fold, fade, reach past the frames and cross rows: the same
// comparison, bin by bin.
TEST_P(ReassignmentKernels, BinMovesMatchTheExactStepsOnRandomSpectra) {
  {
    SCOPED_TRACE("float");
    CompareRandomHops<float>();
  }
  {
    SCOPED_TRACE("double");
    CompareRandomHops<double>();
  }
}

}  // namespace
}  // namespace DSP::reassignment
