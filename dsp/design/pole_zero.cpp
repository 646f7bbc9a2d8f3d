/*
 * Solves a biquad's two quadratics for its poles and zeros, and evaluates such root lists at a
 * point z, with zeros and poles going through the same helper before they are combined as a
 * quotient or a difference.
 */
#include "dsp/design/pole_zero.h"

#include <cmath>

namespace DSP {
namespace {

using Complex = std::complex<double>;

// std::norm gives the squared distance, so no factor needs a square root; PoleZeroMagnitude takes
// a single one of the whole quotient.
double ProductOfSquaredDistances(Complex z, std::span<const Complex> roots) {
  double product = 1.0;
  for (const Complex root : roots) {
    product *= std::norm(z - root);
  }
  return product;
}

double SumOfAngles(Complex z, std::span<const Complex> roots) {
  double sum = 0.0;
  for (const Complex root : roots) {
    const Complex d = z - root;
    sum += std::atan(d.imag() / d.real());
  }
  return sum;
}

// Both roots of lead z^2 + middle z + last.
void QuadraticRoots(double lead, double middle, double last, std::vector<Complex>& roots) {
  roots.resize(2);
  const double discriminant = middle * middle - 4.0 * lead * last;
  // Divided by 2 * lead, this is the imaginary part of a conjugate pair or the real offset from
  // the midpoint. For z^2 - 3z + 2 the discriminant is 1 and the roots are 2 and 1; for z^2 + 1 it
  // is -4, giving i and -i.
  const double r = std::sqrt(std::abs(discriminant));
  if (discriminant < 0.0) {
    roots[0] = {-middle / (2.0 * lead), r / (2.0 * lead)};
    roots[1] = {-middle / (2.0 * lead), -r / (2.0 * lead)};
  } else {
    roots[0] = {(r - middle) / (2.0 * lead), 0.0};
    roots[1] = {(-middle - r) / (2.0 * lead), 0.0};
  }
}

}  // namespace

double PoleZeroMagnitude(Complex z, std::span<const Complex> poles,
                         std::span<const Complex> zeros) {
  return std::sqrt(ProductOfSquaredDistances(z, zeros) / ProductOfSquaredDistances(z, poles));
}

double PoleZeroPhase(Complex z, std::span<const Complex> poles, std::span<const Complex> zeros) {
  return SumOfAngles(z, zeros) - SumOfAngles(z, poles);
}

void BiquadRoots(const BiquadCoefficients& section, std::vector<Complex>& poles,
                 std::vector<Complex>& zeros) {
  QuadraticRoots(section.a0, section.a1, section.a2, poles);
  QuadraticRoots(section.b0, section.b1, section.b2, zeros);
}

}  // namespace DSP
