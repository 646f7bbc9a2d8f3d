/*
 * Maps each set-up type to static functions that pass their arguments straight on to the kit's
 * calls for that type, so a template picks the right calls by its State parameter. Nothing is
 * stored here: the owner keeps both the set-up and the work buffer. An owner makes the set-up,
 * asks it for the buffer size, transforms with the two together and frees the set-up last.
 */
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
  static void InitAlloc(FFTState_Float** setUp, int order) { FFTInitAlloc_Float(setUp, order); }
  static void GetBufSize(const FFTState_Float* setUp, int* bytes) {
    FFTGetBufSize_Float(setUp, bytes);
  }
  static void Free(FFTState_Float* setUp) { FFTFree_Float(setUp); }
  static void Forward(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer) {
    FFTForward_Float(src, dst, setUp, buffer);
  }
  static void Inverse(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer) {
    FFTInverse_Float(src, dst, setUp, buffer);
  }
};

template <>
struct RealFFTKind<FFTState_Double> {
  using Sample = double;
  static void InitAlloc(FFTState_Double** setUp, int order) { FFTInitAlloc_Double(setUp, order); }
  static void GetBufSize(const FFTState_Double* setUp, int* bytes) {
    FFTGetBufSize_Double(setUp, bytes);
  }
  static void Free(FFTState_Double* setUp) { FFTFree_Double(setUp); }
  static void Forward(const double* src, double* dst, const FFTState_Double* setUp,
                      std::uint8_t* buffer) {
    FFTForward_Double(src, dst, setUp, buffer);
  }
  static void Inverse(const double* src, double* dst, const FFTState_Double* setUp,
                      std::uint8_t* buffer) {
    FFTInverse_Double(src, dst, setUp, buffer);
  }
};

// The 16-bit kind has creation, buffer size and release but no Forward or Inverse, so a template
// function that calls those two cannot be instantiated with FFTState_Short.
template <>
struct RealFFTKind<FFTState_Short> {
  using Sample = std::int16_t;
  static void InitAlloc(FFTState_Short** setUp, int order) { FFTInitAlloc_Short(setUp, order); }
  static void GetBufSize(const FFTState_Short* setUp, int* bytes) {
    FFTGetBufSize_Short(setUp, bytes);
  }
  static void Free(FFTState_Short* setUp) { FFTFree_Short(setUp); }
};

}  // namespace IPP
