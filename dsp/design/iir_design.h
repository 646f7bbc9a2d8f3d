#pragma once

#include "dsp/design/biquad_coefficients.h"

namespace DSP {

// Digital section designs. Rates and frequencies in Hz, gains in dB, q and
// the shelf slope positive; results are z-domain taps with a0 = 1. A
// frequency above half the rate gives the pass-through record (silence for
// the high-pass), so that a filter meant for a higher rate does no harm.

BiquadCoefficients DesignLowPass(double sampleRate, double frequency, double q);
// Above half the rate: silence {0, 0, 0, 1, 0, 0}, whose b0 of 0 the kit's
// biquad cascades refuse.
BiquadCoefficients DesignHighPass(double sampleRate, double frequency, double q);
// Unit gain at the centre frequency.
BiquadCoefficients DesignBandPass(double sampleRate, double frequency, double q);
// gainDb at the centre; a gain of 0 dB is the pass-through record.
BiquadCoefficients DesignPeaking(double sampleRate, double frequency, double gainDb, double q);
// The shelves reach gainDb at `frequency` and a plateau of twice gainDb (low
// shelf below it, high shelf above it).
BiquadCoefficients DesignLowShelf(double sampleRate, double frequency, double gainDb, double slope);
BiquadCoefficients DesignHighShelf(double sampleRate, double frequency, double gainDb,
                                   double slope);

// First-order sections, -3 dB at the cutoff when prewarped (without prewarp
// the analog cutoff is mapped by the plain bilinear transform). A cutoff
// above half the rate gives pass-through (silence for the high-pass); one at
// or below 0 gives silence (pass-through for the high-pass).
FirstOrderCoefficients DesignFirstOrderLowPass(double sampleRate, double cutoff, bool prewarp);
FirstOrderCoefficients DesignFirstOrderHighPass(double sampleRate, double cutoff, bool prewarp);

// The Q of a shelf of the given slope and gain (gain as 10^(gainDb/20)).
double ShelfSlopeToQ(double slope, double gainDb);
// x^2 (1 + c^2) / (x^2 (1 - c)^2 + c) with c = 10^(gainDb/20), clamped to [0, 1].
double GainRatioClamped(double x, double gainDb);

// A chain of `count` second-order all-pass sections spread over a spectrum of
// n bins (bins 0 to n/2 of a transform of 2n - 2 points): each section takes
// a run of bins of equal weight (spectrum value plus a common offset), with
// its poles at the run's centre angle and nearer the unit circle the
// narrower the run. A section that gets no bins is exactly 1.
void DesignAllpassChain(const float* spectrum, unsigned n, unsigned count,
                        BiquadCoefficients* sections);

}  // namespace DSP
