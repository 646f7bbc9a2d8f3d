#pragma once

// One-pole smoothing along an array, run a vector of elements at a time.
namespace IPP {

// Smooths srcDst[0 .. count) along its index by `passes` pairs of one-pole
// passes: forward y[i] = y[i-1] + c (y[i] - y[i-1]) for i = 1 .. count - 1,
// then backward y[i] = y[i+1] + c (y[i] - y[i+1]) for i = count - 2 .. 0.
//
// Run one element after another the recurrence is bound by the latency of
// its arithmetic. Here a vector of elements follows from the value before
// them at once, y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k]
// with a = 1 - c, the block's own sum formed in registers by doubling steps.
// The result differs from the sequential recurrence by single-precision
// rounding alone: for data of one sign it lies as close to the exact
// recurrence as the sequential one does in float, or within a part in 10^6.
// count >= 1, 0 < c <= 1, passes >= 0.
void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst);

}  // namespace IPP
