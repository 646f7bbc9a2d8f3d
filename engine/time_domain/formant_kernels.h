#pragma once

// Per-bin steps of the formant stage, each a vector of bins at a time on the
// best instruction set of the processor. Counts may be 0; arrays are valid for
// the bins named. Complex spectra are interleaved (re, im) float pairs.
namespace vmOskel_v1_2::formant_kernels {

// gains[i] = 1 + amount (g - 1) with g = sqrt(max(envelope[source[i]], 1e-12)
// / max(envelope[i], 1e-12)) limited to [0.01, 40]: the quotient in double
// rounded to float, the root and the rest in float. source[i] >= 0 indexes
// envelope.
void EnvelopeGains(unsigned count, const float* envelope, const int* source, float amount,
                   float* gains);

// *energyIn = the sum of power[i], *energyOut = the sum of gains[i]² power[i],
// both in single precision in an order of the kernel's choosing.
void Energies(unsigned count, const float* power, const float* gains, float* energyIn,
              float* energyOut);

// state[i] += coefficient (target[i] - state[i]), in float.
void FollowGains(unsigned count, const float* target, float coefficient, float* state);

// Both parts of pair i times gains[i].
void ScalePairs(unsigned count, const float* gains, float* pairs);

}  // namespace vmOskel_v1_2::formant_kernels
