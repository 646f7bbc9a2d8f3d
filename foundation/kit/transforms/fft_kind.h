#pragma once

#include <cstdint>

#include "foundation/kit/transforms/fft.h"

namespace IPP {

// The kit's real transform families by set-up type, so that one owner template
// serves the float, double and 16-bit kinds.
template <class State>
struct RealFFTKind;

template <>
struct RealFFTKind<FFTState_Float> {
  using Sample = float;
  static void InitAlloc(FFTState_Float** spec, int order) { FFTInitAlloc_Float(spec, order); }
  static void GetBufSize(const FFTState_Float* spec, int* bytes) {
    FFTGetBufSize_Float(spec, bytes);
  }
  static void Free(FFTState_Float* spec) { FFTFree_Float(spec); }
  static void Forward(const float* src, float* dst, const FFTState_Float* spec,
                      std::uint8_t* buffer) {
    FFTForward_Float(src, dst, spec, buffer);
  }
  static void Inverse(const float* src, float* dst, const FFTState_Float* spec,
                      std::uint8_t* buffer) {
    FFTInverse_Float(src, dst, spec, buffer);
  }
};

template <>
struct RealFFTKind<FFTState_Double> {
  using Sample = double;
  static void InitAlloc(FFTState_Double** spec, int order) { FFTInitAlloc_Double(spec, order); }
  static void GetBufSize(const FFTState_Double* spec, int* bytes) {
    FFTGetBufSize_Double(spec, bytes);
  }
  static void Free(FFTState_Double* spec) { FFTFree_Double(spec); }
  static void Forward(const double* src, double* dst, const FFTState_Double* spec,
                      std::uint8_t* buffer) {
    FFTForward_Double(src, dst, spec, buffer);
  }
  static void Inverse(const double* src, double* dst, const FFTState_Double* spec,
                      std::uint8_t* buffer) {
    FFTInverse_Double(src, dst, spec, buffer);
  }
};

template <>
struct RealFFTKind<FFTState_Short> {
  using Sample = std::int16_t;
  static void InitAlloc(FFTState_Short** spec, int order) { FFTInitAlloc_Short(spec, order); }
  static void GetBufSize(const FFTState_Short* spec, int* bytes) {
    FFTGetBufSize_Short(spec, bytes);
  }
  static void Free(FFTState_Short* spec) { FFTFree_Short(spec); }
};

}  // namespace IPP
