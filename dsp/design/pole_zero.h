#pragma once

#include <complex>
#include <span>
#include <vector>

#include "dsp/design/biquad_coefficients.h"

namespace DSP {

// Evaluation of a filter given by its poles and zeros, and the roots of a
// digital biquad.

// Product of |z - zero| over product of |z - pole|; empty lists give 1.
double PoleZeroMagnitude(std::complex<double> z, std::span<const std::complex<double>> poles,
                         std::span<const std::complex<double>> zeros);

// Sum over zeros minus sum over poles of atan(Im(z - root) / Re(z - root)).
// The one-argument arc tangent does not resolve the quadrant: a root to the
// right of z is off by pi. Kept as its users expect it.
double PoleZeroPhase(std::complex<double> z, std::span<const std::complex<double>> poles,
                     std::span<const std::complex<double>> zeros);

// The two roots of a0 z^2 + a1 z + a2 (poles) and of b0 z^2 + b1 z + b2
// (zeros); both lists are resized to two.
void BiquadRoots(const BiquadCoefficients& section, std::vector<std::complex<double>>& poles,
                 std::vector<std::complex<double>>& zeros);

}  // namespace DSP
