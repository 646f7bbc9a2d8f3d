#pragma once

// One-pole smoothing along an array, run a vector of elements at a time.
namespace IPP {

// Smooths srcDst[0 .. count) along its index by `passes` pairs of one-pole
// passes: forward y[i] = y[i-1] + c (y[i] - y[i-1]) for i = 1 .. count - 1,
// then backward y[i] = y[i+1] + c (y[i] - y[i+1]) for i = count - 2 .. 0.
//
// Run one element after another the recurrence is bound by the latency of
// its arithmetic, so the elements are taken in another order, with a = 1 - c:
//  - Where that gives stretches of 16 to 1024 elements, the array is cut into
//    as many stretches as four vectors have lanes. They run side by side,
//    each from its own first element. As the recurrence is linear, an element
//    then lacks only a^(k + 1) times the offset of the value carried into its
//    stretch from that first element, k steps before it; the offsets follow
//    from stretch to stretch and are added on the next pass, or as the
//    stretches are written back. This takes count floats of scratch.
//  - Other arrays go a vector at a time, each from the value before it:
//    y[i+j] = a^(j+1) y[i-1] + sum over k <= j of c a^(j-k) x[i+k], the
//    block's own sum formed in registers by doubling steps. (Processors
//    without vectors run the recurrence as written.)
// Either way the result differs from the sequential recurrence by
// single-precision rounding alone, but that rounding may weigh more: for data
// of one sign the relative error stays within 1/c times the larger of the
// sequential recurrence's in float and a part in 10^6. Where a stretch starts
// on a spike or a steep rise, its own values exceed the result by up to 1/c,
// and so does their rounding; and a vector step weighs by a rounded a, which
// moves the level that a constant input settles at by up to 2^-24 / c. The
// offsets' weights underflow for data whose magnitudes span more than about
// 2^120.
// count >= 1, 0 < c <= 1, passes >= 0; scratch holds count floats apart from
// srcDst.
void OnePoleForwardBackward_Float(int count, float coefficient, int passes, float* srcDst,
                                  float* scratch);

}  // namespace IPP
