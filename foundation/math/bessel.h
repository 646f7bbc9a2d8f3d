#pragma once

namespace DSP {

// Modified Bessel function of the first kind, order 0, from a rational
// approximation evaluated in extended precision. Accurate to about 1e-14
// relative for |x| <= 15, which covers every Kaiser parameter the engine uses.
double BesselI0(double x);

// The same function summed from its power series; slower, and only as accurate
// as its stopping rule (terms below 1e-10 of the running sum).
double BesselI0Series(double x);

}  // namespace DSP
