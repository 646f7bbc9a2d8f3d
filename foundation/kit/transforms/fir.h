#pragma once

#include <cstdint>

// FIR filters of the signal-processing kit, on floats or doubles, with taps in
// direct order: y[n] = sum_k h[k] x[n - k].
//
// A multi-rate filter upsamples by U, filters and downsamples by D: input x[n]
// sits at position U n + upPhase of the upsampled signal (zeros between), and
// output y[j] is the filtered upsampled signal at position D j + downPhase
// (0 <= upPhase < U, 0 <= downPhase < D). A single-rate filter is the case
// U = D = 1. Filtering `count` iterations reads count * D samples and writes
// count * U; single-rate filters read and write count samples.
//
// The delay line holds the last ceil((tapsLength - 1) / U) input samples, the
// oldest first; a null delay line means zeros. Single-rate and multi-rate states
// are one type; the MR forms of get, set and free are the same operations.
namespace IPP {

struct FIRState_Float;
struct FIRState_Double;

// tapsLength <= 0 creates nothing; the state pointer is left as it was.
void FIRInitAlloc_Float(FIRState_Float** state, const float* taps, int tapsLength,
                        const float* delayLine);
void FIRInitAlloc_Double(FIRState_Double** state, const double* taps, int tapsLength,
                         const double* delayLine);
// Factors <= 0, phases outside their range or tapsLength <= 0 create nothing.
void FIRMRInitAlloc_Float(FIRState_Float** state, int upFactor, int downFactor, const float* taps,
                          int tapsLength, const float* delayLine, int upPhase, int downPhase);
void FIRMRInitAlloc_Double(FIRState_Double** state, int upFactor, int downFactor,
                           const double* taps, int tapsLength, const double* delayLine, int upPhase,
                           int downPhase);
// The same in caller memory of FIRMRGetStateSize_Float bytes (any alignment),
// with a zero delay line; the memory must outlive the state, and
// FIRMRFree_Float of such a state releases nothing but the state itself.
void FIRMRInit_Float(FIRState_Float** state, int upFactor, int downFactor, const float* taps,
                     int tapsLength, int upPhase, int downPhase, std::uint8_t* buffer);
// Bytes FIRMRInit_Float needs; 0 for arguments it refuses.
int FIRMRGetStateSize_Float(int tapsLength, int upFactor, int downFactor);

// New taps of the same length.
void FIRSetTaps_Float(FIRState_Float* state, const float* taps);
void FIRSetTaps_Double(FIRState_Double* state, const double* taps);

void FIRGetDelayLine_Float(const FIRState_Float* state, float* dst);
void FIRGetDelayLine_Double(const FIRState_Double* state, double* dst);
void FIRMRGetDelayLine_Float(const FIRState_Float* state, float* dst);
void FIRSetDelayLine_Float(FIRState_Float* state, const float* src);
void FIRSetDelayLine_Double(FIRState_Double* state, const double* src);
void FIRMRSetDelayLine_Float(FIRState_Float* state, const float* src);

// One output of a single-rate filter.
float FIRFilterOne_Float(float x, FIRState_Float* state);
double FIRFilterOne_Double(double x, FIRState_Double* state);
// count iterations; count <= 0 writes nothing. The in-place forms need room
// for the longer of input and output.
void FIRFilter_Float(int count, const float* src, float* dst, FIRState_Float* state);
void FIRFilter_Double(int count, const double* src, double* dst, FIRState_Double* state);
void FIRFilterInPlace_Float(int count, float* srcDst, FIRState_Float* state);
void FIRFilterInPlace_Double(int count, double* srcDst, FIRState_Double* state);
// The in-place filter when src == dst, otherwise the out-of-place one.
void FIRFilterAuto_Float(const float* src, float* dst, int count, FIRState_Float* state);
void FIRFilterAuto_Double(const double* src, double* dst, int count, FIRState_Double* state);

void FIRFree_Float(FIRState_Float* state);
void FIRFree_Double(FIRState_Double* state);
void FIRMRFree_Float(FIRState_Float* state);
void FIRMRFree_Double(FIRState_Double* state);

}  // namespace IPP
