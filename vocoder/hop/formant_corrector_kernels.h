#pragma once

// Per-bin steps of the vocoder's formant correction, each a vector of bins at
// a time on the best instruction set of the processor. Counts may be 0.
namespace vmOskel_v1_2::formant_corrector_kernels {

// levels[i] = 20 log10(magnitude[i]) in single precision: log2 of the
// magnitude times 20 log10(2), within 8 2^-24 of the exact level relatively.
// Magnitudes below 1e-20 (zero and negatives too) give -400, as in
// DSP::AmpToDb; +inf and NaN give themselves.
void LevelsDb(unsigned count, const float* magnitude, float* levels);

// gains[i] = 10^(x / 20) in single precision for x = amount d, the float
// product, with the level difference d = levels[source[i]] - levels[i]
// limited to [-40, 20] dB in float, as DSP::DbToAmp is given it: 2 to the
// power x log2(10) / 20, within (3 + 0.15 |x|) 2^-24 of the exact 10^(x / 20)
// relatively. The rounding of the exponent grows with it, as in
// DSP::DbToAmp. source[i] >= 0 indexes levels.
void LevelGains(unsigned count, const float* levels, const int* source, float amount, float* gains);

// *energy = the sum of magnitude[i]^2 and *corrected = the sum of
// (magnitude[i] gains[i])^2, both in single precision in an order of the
// kernel's choosing.
void Energies(unsigned count, const float* magnitude, const float* gains, float* energy,
              float* corrected);

}  // namespace vmOskel_v1_2::formant_corrector_kernels
