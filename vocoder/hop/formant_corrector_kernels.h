#pragma once

// Per-bin steps of the vocoder's formant correction, each a vector of bins at
// a time on the best instruction set of the processor. Counts may be 0.
namespace vmOskel_v1_2::formant_corrector_kernels {

// levels[i] = 20 log10(magnitude[i]) as DSP::AmpToDb forms it: the natural
// logarithm in double precision rounded to float, times 20 / ln 10 in float;
// magnitudes below 1e-20 give -400. The logarithm rounds to the same float as
// std::log but for values within about 10^-15 of a rounding boundary.
void LevelsDb(unsigned count, const float* magnitude, float* levels);

// gains[i] = 10^(amount d / 20) as DSP::DbToAmp forms it, for the level
// difference d = levels[source[i]] - levels[i] limited to [-40, 20] dB (the
// difference, its limits and the product by amount in float).
// source[i] >= 0 indexes levels.
void LevelGains(unsigned count, const float* levels, const int* source, float amount, float* gains);

// *energy = the sum of magnitude[i]^2 and *corrected = the sum of
// (magnitude[i] gains[i])^2, both in single precision in an order of the
// kernel's choosing.
void Energies(unsigned count, const float* magnitude, const float* gains, float* energy,
              float* corrected);

}  // namespace vmOskel_v1_2::formant_corrector_kernels
