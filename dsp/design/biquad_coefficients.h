#pragma once

namespace DSP {

// One second-order section, H = (b0 + b1 v + b2 v^2) / (a0 + a1 v + a2 v^2).
// Digital designs fill it with z-domain taps (v = z^-1), normalised so that
// a0 = 1, in the tap layout of IIRCascade; analog designs with s-domain
// coefficients (v = s), not normalised.
struct BiquadCoefficients {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// The first-order counterpart, H = (b0 + b1 v) / (a0 + a1 v), in either domain.
struct FirstOrderCoefficients {
  double b0 = 1.0;
  double b1 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
};

}  // namespace DSP
