#pragma once

#include "dsp/design/biquad_coefficients.h"

namespace DSP {

// Analog (s-domain) prototypes, H(s) = (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2),
// not normalised. Frequencies in Hz, gains in dB.

BiquadCoefficients AnalogLowPass(double frequency, double q);
BiquadCoefficients AnalogHighPass(double frequency, double q);
// gainDb at `frequency`, unity far from it.
BiquadCoefficients AnalogPeaking(double frequency, double gainDb, double q);
// gainDb at `frequency` and a plateau of twice gainDb (below it for the low
// shelf, above it for the high shelf), shaped by a slope.
BiquadCoefficients AnalogLowShelf(double frequency, double gainDb, double slope);
BiquadCoefficients AnalogHighShelf(double frequency, double gainDb, double slope);
// The same shelves shaped by a Q. A gain of exactly 0 dB is the identity;
// very low gains are floored (the low shelf at -400 dB, the high shelf at
// -200 dB) so that the coefficients stay finite.
BiquadCoefficients AnalogLowShelfQ(double frequency, double gainDb, double q);
BiquadCoefficients AnalogHighShelfQ(double frequency, double gainDb, double q);

// Digital taps (the IIRCascade layout, 2 (order + 1) values, a0 = 1) of an
// analog section of order 1, 2 or 4 (coefficients of s^0 up to s^order, then
// the same for the denominator). With prewarp the analog `frequency` lands
// exactly on the same digital frequency; without, the plain bilinear
// transform applies. Another order writes nothing.
void BilinearTransform(double* taps, const double* analog, unsigned order, double sampleRate,
                       double frequency, bool prewarp);

// |H(j 2 pi f)| of an analog section.
double AnalogMagnitude(const BiquadCoefficients& section, double frequency);

}  // namespace DSP
