/*
 * Two independent ways to compute the same even function: a fixed-cost ratio of polynomials in x
 * squared, and a power series that stops once its terms are small.
 */
#include "foundation/math/bessel.h"

#include <array>

namespace DSP {

double BesselI0(double x) {
  if (x == 0.0) return 1.0;

  // I0(x) = -N(x^2) / D(x^2), numerator of degree 14, denominator of degree 3.
  static constexpr std::array<long double, 15> kNumerator = {
      1440482982.27235L,     356644482.244025L,     21641557.2361227L,    571661.130563785L,
      8307.92541809429L,     75.4337328948189L,     0.463076284721L,      0.00202591084143397L,
      6.54858370096785e-06L, 1.60224679395361e-08L, 3.0093112711296e-11L, 4.35125971262668e-14L,
      4.794402575483e-17L,   3.80715242345326e-20L, 2.10580722890567e-23L};

  const long double square = static_cast<long double>(x) * x;
  long double numerator = 0.0L;
  for (auto it = kNumerator.rbegin(); it != kNumerator.rend(); ++it) {
    // Horner's rule needs the highest coefficient first, while the table starts with the constant,
    // hence the reverse walk.
    numerator = numerator * square + *it;
  }
  const long double denominator =
      square * (square * (square - 3076.46912682801L) + 3476263.32405882L) - 1440482982.27235L;
  return static_cast<double>(-numerator / denominator);
}

double BesselI0Series(double x) {
  // I0(x) = sum over k of ((x/2)^k / k!)^2.
  constexpr int kMaxTerms = 49;
  constexpr double kRelativeStop = 1e-10;
  const double half = x / 2.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k <= kMaxTerms; ++k) {
    // Each term comes from the one before, with no factorials: x = 2 gives 1, 1/2, 1/6, and a sum
    // of about 2.2778 after k = 3.
    term = term * half / k;
    const double squared = term * term;
    sum += squared;
    if (squared < kRelativeStop * sum) break;
  }
  return sum;
}

}  // namespace DSP
