#pragma once

// One-pole smoothing along an array, run a vector of elements at a time.
namespace IPP {

// Smooths srcDst[0 .. count) along its index by `passes` pairs of one-pole
// passes: forward y[i] = y[i-1] + c (y[i] - y[i-1]) for i = 1 .. count - 1,
// then backward y[i] = y[i+1] + c (y[i] - y[i+1]) for i = count - 2 .. 0.
//
// Run one element after another the recurrence is bound by the latency of
// its arithmetic, so the elements are taken in one of two other orders, with
// a = 1 - c:
//  - An array is cut into as many stretches as four vectors have lanes where
//    that gives stretches of 16 to 1024 elements. The stretches run side by
//    side, each from its own first element. As the
//    recurrence is linear, an element then only lacks a^(k + 1) times the
//    offset of the value carried into its stretch from that first element,
//    k steps before it; the offsets follow from stretch to stretch and are
//    added on the next pass. This needs count floats of scratch.
//  - Shorter arrays go a vector at a time, each from the value before it:
//    y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k], the
//    block's own sum formed in registers by doubling steps.
// Either result differs from the sequential recurrence by single-precision
// rounding alone: for data of one sign it lies as close to the exact
// recurrence as the sequential one does in float, or within a part in 10^6.
// count >= 1, 0 < c <= 1, passes >= 0; scratch holds count floats apart from
// srcDst.
void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst,
                                  float* scratch);

}  // namespace IPP
