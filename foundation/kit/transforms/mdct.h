#pragma once

// Modified discrete cosine transforms of the signal-processing kit. A set-up
// has a length L of 12, 36 or a power of two of at least 32; with N = L / 2
//   forward: X[k] = sum_{n < L} x[n] cos(pi / N (n + 1/2 + N/2)(k + 1/2)),  k < N,
//   inverse: y[n] = (2 / N) sum_{k < N} X[k] cos(pi / N (n + 1/2 + N/2)(k + 1/2)),  n < L.
// With that scale, consecutive frames N samples apart, windowed before the
// forward and after the inverse transform by a window w with
// w[n]^2 + w[n + N]^2 = 1 (the sine window, say), overlap-add back to the signal. Transforms take a
// temporary block of their own on every call; GetBufSize reports its size. src and dst must be
// distinct arrays.
namespace IPP {

struct MDCTState_Forward;
struct MDCTState_Inverse;

// Other lengths create nothing; the set-up pointer is left as it was.
void MDCTInitAlloc_Forward(MDCTState_Forward** setUp, int length);
void MDCTInitAlloc_Inverse(MDCTState_Inverse** setUp, int length);
void MDCTGetBufSize_Forward(const MDCTState_Forward* setUp, int* bytes);
void MDCTGetBufSize_Inverse(const MDCTState_Inverse* setUp, int* bytes);
// length samples to length / 2 coefficients.
void MDCTForward_Float(const float* src, float* dst, const MDCTState_Forward* setUp);
// length / 2 coefficients to length samples.
void MDCTInverse_Float(const float* src, float* dst, const MDCTState_Inverse* setUp);
void MDCTFree_Forward(MDCTState_Forward* setUp);
void MDCTFree_Inverse(MDCTState_Inverse* setUp);

}  // namespace IPP
