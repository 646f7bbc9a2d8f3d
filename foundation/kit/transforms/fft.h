#pragma once

#include <cstdint>

#include "foundation/kit/vector_ops.h"

// Fast Fourier transforms of the signal-processing kit, one family per kind of
// data. Every set-up has N = 2^order points, order 0 to kMaxFFTOrder; the
// forward transform is unscaled, X[k] = sum x[n] exp(-2 pi i n k / N), and the
// inverse is divided by N. Real spectra are packed in N + 2 values: bin k
// (k = 0 .. N/2) at 2k (real part) and 2k + 1 (imaginary part); the imaginary
// parts of bins 0 and N/2 are written as 0 and never read. Complex kinds
// transform all N bins.
//
// Arguments keep the kit's order: data, then set-up, then work buffer. A failed
// InitAlloc (order outside 0 .. kMaxFFTOrder) leaves the set-up pointer as it
// was. A set-up is read-only once made, so any number of threads may transform
// with it at once, each with its own work buffer. The work buffer holds
// GetBufSize bytes and may start at any address; 0 bytes means none is needed.
// With a null work buffer a transform takes a temporary block of its own on every
// call; GetBufSize also reports 0 where the size does not fit an int. Source and
// destination may be the same array. A set-up is released by the Free form of its
// own kind.
namespace IPP {

inline constexpr int kMaxFFTOrder = 30;

struct FFTState_Short;                         // real 16-bit integers, packed spectrum
struct FFTState_Float;                         // real floats, packed spectrum
struct FFTState_Complex_Float;                 // interleaved complex floats
struct FFTState_Complex_Float_Deinterleaved;   // complex floats as two arrays
struct FFTState_Double;                        // real doubles, packed spectrum
struct FFTState_Complex_Double;                // interleaved complex doubles
struct FFTState_Complex_Double_Deinterleaved;  // complex doubles as two arrays

// ---- Real floats: N samples <-> N + 2 packed values.
void FFTInitAlloc_Float(FFTState_Float** setUp, int order);
void FFTGetBufSize_Float(const FFTState_Float* setUp, int* bytes);
void FFTForward_Float(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer);
void FFTInverse_Float(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer);
void FFTFree_Float(FFTState_Float* setUp);

// ---- Real doubles.
void FFTInitAlloc_Double(FFTState_Double** setUp, int order);
void FFTGetBufSize_Double(const FFTState_Double* setUp, int* bytes);
void FFTForward_Double(const double* src, double* dst, const FFTState_Double* setUp,
                       std::uint8_t* buffer);
void FFTInverse_Double(const double* src, double* dst, const FFTState_Double* setUp,
                       std::uint8_t* buffer);
void FFTFree_Double(FFTState_Double* setUp);

// ---- Real 16-bit integers. Results are multiplied by 2^(-scale), rounded to the
// nearest integer (ties to even) and saturated; the arithmetic is in double.
void FFTInitAlloc_Short(FFTState_Short** setUp, int order);
void FFTGetBufSize_Short(const FFTState_Short* setUp, int* bytes);
void FFTForward_Short(const std::int16_t* src, std::int16_t* dst, const FFTState_Short* setUp,
                      std::uint8_t* buffer, int scale);
void FFTInverse_Short(const std::int16_t* src, std::int16_t* dst, const FFTState_Short* setUp,
                      std::uint8_t* buffer, int scale);
void FFTFree_Short(FFTState_Short* setUp);

// ---- Interleaved complex floats and doubles: N points in, N points out.
void FFTInitAlloc_Complex_Float(FFTState_Complex_Float** setUp, int order);
void FFTGetBufSize_Complex_Float(const FFTState_Complex_Float* setUp, int* bytes);
void FFTForward_Complex_Float(const ComplexFloat* src, ComplexFloat* dst,
                              const FFTState_Complex_Float* setUp, std::uint8_t* buffer);
void FFTInverse_Complex_Float(const ComplexFloat* src, ComplexFloat* dst,
                              const FFTState_Complex_Float* setUp, std::uint8_t* buffer);
void FFTFree_Complex_Float(FFTState_Complex_Float* setUp);

void FFTInitAlloc_Complex_Double(FFTState_Complex_Double** setUp, int order);
void FFTGetBufSize_Complex_Double(const FFTState_Complex_Double* setUp, int* bytes);
void FFTForward_Complex_Double(const ComplexDouble* src, ComplexDouble* dst,
                               const FFTState_Complex_Double* setUp, std::uint8_t* buffer);
void FFTInverse_Complex_Double(const ComplexDouble* src, ComplexDouble* dst,
                               const FFTState_Complex_Double* setUp, std::uint8_t* buffer);
void FFTFree_Complex_Double(FFTState_Complex_Double* setUp);

// ---- Complex data as separate real and imaginary arrays.
void FFTInitAlloc_Complex_Float_Deinterleaved(FFTState_Complex_Float_Deinterleaved** setUp,
                                              int order);
void FFTGetBufSize_Complex_Float_Deinterleaved(const FFTState_Complex_Float_Deinterleaved* setUp,
                                               int* bytes);
void FFTForward_Complex_Float_Deinterleaved(const float* srcRe, const float* srcIm, float* dstRe,
                                            float* dstIm,
                                            const FFTState_Complex_Float_Deinterleaved* setUp,
                                            std::uint8_t* buffer);
void FFTInverse_Complex_Float_Deinterleaved(const float* srcRe, const float* srcIm, float* dstRe,
                                            float* dstIm,
                                            const FFTState_Complex_Float_Deinterleaved* setUp,
                                            std::uint8_t* buffer);
void FFTFree_Complex_Float_Deinterleaved(FFTState_Complex_Float_Deinterleaved* setUp);

void FFTInitAlloc_Complex_Double_Deinterleaved(FFTState_Complex_Double_Deinterleaved** setUp,
                                               int order);
void FFTGetBufSize_Complex_Double_Deinterleaved(const FFTState_Complex_Double_Deinterleaved* setUp,
                                                int* bytes);
void FFTForward_Complex_Double_Deinterleaved(const double* srcRe, const double* srcIm,
                                             double* dstRe, double* dstIm,
                                             const FFTState_Complex_Double_Deinterleaved* setUp,
                                             std::uint8_t* buffer);
void FFTInverse_Complex_Double_Deinterleaved(const double* srcRe, const double* srcIm,
                                             double* dstRe, double* dstIm,
                                             const FFTState_Complex_Double_Deinterleaved* setUp,
                                             std::uint8_t* buffer);
void FFTFree_Complex_Double_Deinterleaved(FFTState_Complex_Double_Deinterleaved* setUp);

}  // namespace IPP
