#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace IPP::detail {

// exp(-2 pi i t) for t in [0, 1). The angle is first folded into [0, pi/4], where
// the sine and cosine of a double are accurate to the last bit, so every root of
// unity comes out as exact as a double allows whatever its place on the circle.
inline std::complex<double> UnitRoot(double t) {
  bool conjugate = false;
  if (t > 0.5) {
    t = 1.0 - t;
    conjugate = true;
  }
  // From here sin(2 pi t) >= 0; only the cosine changes sign across pi/2.
  bool mirrorHalf = false;
  if (t > 0.25) {
    t = 0.5 - t;
    mirrorHalf = true;
  }
  double c;
  double s;
  if (t > 0.125) {
    const double angle = 2.0 * std::numbers::pi * (0.25 - t);
    c = std::sin(angle);
    s = std::cos(angle);
  } else {
    const double angle = 2.0 * std::numbers::pi * t;
    c = std::cos(angle);
    s = std::sin(angle);
  }
  if (mirrorHalf) c = -c;
  return conjugate ? std::complex<double>(c, s) : std::complex<double>(c, -s);
}

// The n = 2^order roots exp(-2 pi i j / n), j in [0, n), held as the product of
// two tables of about sqrt(n) entries each, so that a set-up of any order holds
// only kilobytes. A lookup costs one complex product in double precision.
class UnitRootTable {
 public:
  explicit UnitRootTable(int order)
      : shift_(order / 2),
        mask_((std::size_t{1} << shift_) - 1),
        fine_(std::size_t{1} << shift_),
        coarse_(std::size_t{1} << (order - shift_)) {
    const double points = std::ldexp(1.0, order);
    for (std::size_t j = 0; j < fine_.size(); ++j)
      fine_[j] = UnitRoot(static_cast<double>(j) / points);
    for (std::size_t j = 0; j < coarse_.size(); ++j)
      coarse_[j] = UnitRoot(static_cast<double>(j << shift_) / points);
  }

  // exp(-2 pi i j / n); j must be below n.
  std::complex<double> operator()(std::size_t j) const {
    return coarse_[j >> shift_] * fine_[j & mask_];
  }

 private:
  int shift_;
  std::size_t mask_;
  std::vector<std::complex<double>> fine_;
  std::vector<std::complex<double>> coarse_;
};

}  // namespace IPP::detail
