#pragma once

// IIR filters of the signal-processing kit, on floats or doubles. A filter is
// either one section of any order P, with taps b0 .. bP, a0 .. aP, or a cascade
// of biquad sections, with six taps b0, b1, b2, a0, a1, a2 per section. Every
// section's taps are stored divided by its a0 and give
//   y[n] = sum_k b_k x[n - k] - sum_{k >= 1} a_k y[n - k];
// sections run in order. A filter refuses taps whose a0 is 0 and, for a biquad
// section, whose b0 is 0: InitAlloc then creates nothing and SetTaps keeps the
// old taps. The delay line holds P values (2 per biquad section), the state of a
// transposed direct form: the part of the next outputs that the past inputs and
// outputs already make up. A null delay line means zeros.
namespace IPP {

struct IIRState_Float;
struct IIRState_Double;

// order < 0 or a refused tap creates nothing; the state pointer is left as it was.
void IIRInitAlloc_Float(IIRState_Float** state, const float* taps, int order,
                        const float* delayLine);
void IIRInitAlloc_Double(IIRState_Double** state, const double* taps, int order,
                         const double* delayLine);
// numBiquads <= 0 or a refused tap creates nothing.
void IIRInitAllocBiquad_Float(IIRState_Float** state, const float* taps, int numBiquads,
                              const float* delayLine);
void IIRInitAllocBiquad_Double(IIRState_Double** state, const double* taps, int numBiquads,
                               const double* delayLine);

// New taps of the same shape.
void IIRSetTaps_Double(IIRState_Double* state, const double* taps);

void IIRGetDelayLine_Float(const IIRState_Float* state, float* dst);
void IIRGetDelayLine_Double(const IIRState_Double* state, double* dst);
void IIRSetDelayLine_Float(IIRState_Float* state, const float* src);
void IIRSetDelayLine_Double(IIRState_Double* state, const double* src);

float IIRFilterOne_Float(float x, IIRState_Float* state);
double IIRFilterOne_Double(double x, IIRState_Double* state);
// count <= 0 writes nothing.
void IIRFilter_Float(int count, const float* src, float* dst, IIRState_Float* state);
void IIRFilter_Double(int count, const double* src, double* dst, IIRState_Double* state);
void IIRFilterInPlace_Float(int count, float* srcDst, IIRState_Float* state);
void IIRFilterInPlace_Double(int count, double* srcDst, IIRState_Double* state);

void IIRFree_Float(IIRState_Float* state);
void IIRFree_Double(IIRState_Double* state);

}  // namespace IPP
