#pragma once

namespace DSP {

// Windows and smoothers for filter design and other set-up work; nothing on
// the audio path calls them.

// Kaiser-Bessel-derived window of even length n and parameter alpha: the
// square root of the running sum of a Kaiser kernel of n/2 + 1 points,
// mirrored. Its halves are power complementary: out[j]^2 + out[j + n/2]^2 = 1.
void KbdWindow(float* out, int n, float alpha);

// Raised-cosine moving average of n doubles: dst[i] averages src[i - h .. i + h]
// with weights (1 + cos(2 pi k / (2h + 1))) / (2h + 1), which sum to 1, where
// h = min(halfWidth, n/2 - 1). The ends are mirrored (the first sample is not
// repeated, the last is). With n < 3 or no width dst is a copy of src.
// src and dst must not overlap. Constant cost per output.
void HannSmooth(const double* src, double* dst, unsigned n, unsigned halfWidth);

}  // namespace DSP
