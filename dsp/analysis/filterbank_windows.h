#pragma once

namespace DSP {

// Windows that the oversampled filterbank offers beside Hann. Both fill out[0 .. n).

// Kaiser-Bessel-derived window of even length n and parameter alpha, with its
// running sums and square roots kept in double precision. Its halves are power
// complementary (out[j]^2 + out[j + n/2]^2 = 1), so it reconstructs at a hop of n/2.
void KbdWindowDouble(double* out, int n, double alpha);

// Blackman window 0.42 - 0.5 cos(2 pi (i + 0.5) / n) + 0.08 cos(4 pi (i + 0.5) / n),
// sampled at half-sample offsets so that it has no zero end points.
void BlackmanWindow(float* out, int n);

}  // namespace DSP
