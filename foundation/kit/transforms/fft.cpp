/*
 * Puts each kind of data behind its own state struct, a thin wrapper round a transform object
 * built for one order. A caller makes a state, asks for the work buffer size, runs forward or
 * inverse calls against the const state, then frees it. Real kinds hand their arrays to a real
 * transform, the 16-bit kind by way of doubles, while complex kinds all go through
 * ComplexState::Run, with small lambdas hiding the data layout. Intermediate values live in the
 * work buffer and not in the state, so two calls running at once must not share a buffer.
 */
#include "foundation/kit/transforms/fft.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "foundation/kit/transforms/plain_fft.h"
#include "foundation/kit/transforms/real_float_fft.h"
#include "foundation/kit/transforms/work_space.h"

namespace IPP {

using detail::ComplexFftPlain;
using detail::RealFftPlain;
using detail::Split;
using detail::WorkSpace;

// Unlike the other states this one has no ScratchBytes: its transform object reports a byte count
// and takes the raw buffer itself, so the float functions neither build a WorkSpace nor use the
// GetBufSize template.
struct FFTState_Float {
  explicit FFTState_Float(int order) : fft(order) {}
  detail::RealFloatFft fft;
};

struct FFTState_Double {
  explicit FFTState_Double(int order) : fft(order) {}
  std::size_t ScratchBytes() const { return fft.ScratchElements() * sizeof(double); }
  RealFftPlain<double> fft;
};

// The 16-bit transform converts to double, transforms, then scales and rounds:
// its scratch is the N + 2 doubles of data followed by the double scratch.
struct FFTState_Short {
  explicit FFTState_Short(int order) : fft(order) {}
  // This is also the offset at which the transform's own scratch begins. With 8 points the data
  // take 10 doubles, room for bins 0 to 4, and scratch starts at element 10.
  std::size_t DataElements() const { return fft.Points() + 2; }
  std::size_t ScratchBytes() const {
    return (DataElements() + fft.ScratchElements()) * sizeof(double);
  }
  RealFftPlain<double> fft;
};

// Complex kinds copy the points into split scratch, transform there and copy the
// spectrum out, so any layout and in-place use go through one transform.
template <typename T>
struct ComplexState {
  explicit ComplexState(int order) : fft(order) {}
  // Two complex arrays of N points, each split into real and imaginary halves, make 4N values. For
  // 8 float points that is 128 bytes; at order 27 it is 4 * 2^27 * 4 = 2^31 bytes, which no longer
  // fits an int, so callers are told 0.
  std::size_t ScratchBytes() const { return 4 * fft.Points() * sizeof(T); }

  // read(i, re, im) gives point i; write(i, re, im) takes bin i.
  template <class Read, class Write>
  void Run(bool inverse, std::uint8_t* buffer, Read read, Write write) const {
    const std::size_t n = fft.Points();
    // Must stay in scope until the last write, since scratch, a and b point into the block it
    // provides.
    const WorkSpace work(buffer, ScratchBytes());
    T* scratch = work.As<T>();
    const Split<T> a{scratch, scratch + n};
    const Split<T> b{scratch + 2 * n, scratch + 3 * n};
    // The inverse is the forward transform with real and imaginary parts
    // exchanged on the way in and on the way out.
    const Split<T> in = inverse ? Split<T>{a.im, a.re} : a;
    // Every point is read before the first bin is written, which lets source and destination be
    // the same array. Take the inverse of {0, 4, 0, 0}: point 1 is stored as 4i, the forward
    // transform gives 4i * -i = 4 in bin 1, and exchanging back and scaling by 1/4 gives i, which
    // is exp(+2 pi i / 4).
    for (std::size_t i = 0; i < n; ++i)
      read(i, in.re[i], in.im[i]);
    // The result lies where the returned Split points, so the code below reads z and does not
    // assume a or b.
    const Split<T> z = fft.Transform(a, b);
    const Split<T> out = inverse ? Split<T>{z.im, z.re} : z;
    // N is a power of two, so 1/N is exact in float as well as in double.
    const T scale = inverse ? static_cast<T>(1.0 / static_cast<double>(n)) : T(1);
    for (std::size_t i = 0; i < n; ++i)
      write(i, scale * out.re[i], scale * out.im[i]);
  }

  ComplexFftPlain<T> fft;
};

// The complex states are distinct structs and not aliases, so a state made for interleaved data
// cannot be passed to a two-array function of the same element type.
struct FFTState_Complex_Float : ComplexState<float> {
  using ComplexState::ComplexState;
};
struct FFTState_Complex_Float_Deinterleaved : ComplexState<float> {
  using ComplexState::ComplexState;
};
struct FFTState_Complex_Double : ComplexState<double> {
  using ComplexState::ComplexState;
};
struct FFTState_Complex_Double_Deinterleaved : ComplexState<double> {
  using ComplexState::ComplexState;
};

namespace {

// Ownership passes to the caller, who gives the state back to the matching Free. *setUp is
// assigned only after construction succeeds, so a caller that wants to detect a refused order must
// set its pointer to null first.
template <class State>
void InitAlloc(State** setUp, int order) {
  assert(setUp != nullptr);
  if (order < 0 || order > kMaxFFTOrder) return;
  *setUp = std::make_unique<State>(order).release();
}

template <class State>
void GetBufSize(const State* setUp, int* bytes) {
  assert(setUp != nullptr && bytes != nullptr);
  *bytes = WorkSpace::ReportedBytes(setUp->ScratchBytes());
}

// Adopting the pointer destroys the state on return; null is accepted and does nothing.
template <class State>
void Free(State* setUp) {
  std::unique_ptr<State> owned(setUp);
}

// T is deduced through the base class, so a concrete state binds without a cast. The reader's re
// and im are references into scratch, already exchanged for an inverse, so the lambdas need not
// know the direction.
template <typename T>
void RunInterleaved(const ComplexState<T>& state, bool inverse, const std::complex<T>* src,
                    std::complex<T>* dst, std::uint8_t* buffer) {
  assert(src != nullptr && dst != nullptr);
  state.Run(
      inverse, buffer,
      [src](std::size_t i, T& re, T& im) {
        re = src[i].real();
        im = src[i].imag();
      },
      [dst](std::size_t i, T re, T im) {
        dst[i] = {re, im};
      });
}

// Because Run finishes reading before it writes, a destination array may be either source array,
// but dstRe and dstIm must be separate.
template <typename T>
void RunDeinterleaved(const ComplexState<T>& state, bool inverse, const T* srcRe, const T* srcIm,
                      T* dstRe, T* dstIm, std::uint8_t* buffer) {
  assert(srcRe != nullptr && srcIm != nullptr && dstRe != nullptr && dstIm != nullptr);
  state.Run(
      inverse, buffer,
      [srcRe, srcIm](std::size_t i, T& re, T& im) {
        re = srcRe[i];
        im = srcIm[i];
      },
      [dstRe, dstIm](std::size_t i, T re, T im) {
        dstRe[i] = re;
        dstIm[i] = im;
      });
}

// A negative scale enlarges the value. In the default rounding mode, scale 1 turns 5 into 2.5 and
// then 2, and 7 into 3.5 and then 4. The clamp must precede the cast, because converting a double
// outside the 16-bit range is undefined; 40000 at scale 0 gives 32767.
std::int16_t RoundToShort(double value, int scale) {
  const double scaled = std::nearbyint(std::ldexp(value, -scale));
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// The packed spectrum of N points has N + 2 values, but a one-point transform has
// the single bin 0.
std::size_t PackedValues(std::size_t points) {
  // With one point, bins 0 and N/2 coincide, and points + 2 would count 3 values where a single
  // bin has 2. For 8 points the result is 10.
  return points == 1 ? 2 : points + 2;
}

}  // namespace

// ---- Real floats.

void FFTInitAlloc_Float(FFTState_Float** setUp, int order) {
  InitAlloc(setUp, order);
}

void FFTGetBufSize_Float(const FFTState_Float* setUp, int* bytes) {
  assert(setUp != nullptr && bytes != nullptr);
  *bytes = WorkSpace::ReportedBytes(setUp->fft.ScratchBytes());
}

void FFTForward_Float(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  setUp->fft.Forward(src, dst, buffer);
}

void FFTInverse_Float(const float* src, float* dst, const FFTState_Float* setUp,
                      std::uint8_t* buffer) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  setUp->fft.Inverse(src, dst, buffer);
}

void FFTFree_Float(FFTState_Float* setUp) {
  Free(setUp);
}

// ---- Real doubles.

void FFTInitAlloc_Double(FFTState_Double** setUp, int order) {
  InitAlloc(setUp, order);
}

void FFTGetBufSize_Double(const FFTState_Double* setUp, int* bytes) {
  GetBufSize(setUp, bytes);
}

void FFTForward_Double(const double* src, double* dst, const FFTState_Double* setUp,
                       std::uint8_t* buffer) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  const WorkSpace work(buffer, setUp->ScratchBytes());
  setUp->fft.Forward(src, dst, work.As<double>());
}

void FFTInverse_Double(const double* src, double* dst, const FFTState_Double* setUp,
                       std::uint8_t* buffer) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  const WorkSpace work(buffer, setUp->ScratchBytes());
  setUp->fft.Inverse(src, dst, work.As<double>());
}

void FFTFree_Double(FFTState_Double* setUp) {
  Free(setUp);
}

// ---- Real 16-bit integers.

void FFTInitAlloc_Short(FFTState_Short** setUp, int order) {
  InitAlloc(setUp, order);
}

void FFTGetBufSize_Short(const FFTState_Short* setUp, int* bytes) {
  GetBufSize(setUp, bytes);
}

void FFTForward_Short(const std::int16_t* src, std::int16_t* dst, const FFTState_Short* setUp,
                      std::uint8_t* buffer, int scale) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  const WorkSpace work(buffer, setUp->ScratchBytes());
  double* data = work.As<double>();
  const std::size_t points = setUp->fft.Points();
  // The whole source is widened into the buffer before dst is written, so the two may be the same
  // array. The transform then runs in place on data, its scratch starting just past the N + 2
  // doubles so that they do not overlap.
  std::copy(src, src + points, data);
  setUp->fft.Forward(data, data, data + setUp->DataElements());
  const std::size_t values = PackedValues(points);
  for (std::size_t i = 0; i < values; ++i)
    dst[i] = RoundToShort(data[i], scale);
}

void FFTInverse_Short(const std::int16_t* src, std::int16_t* dst, const FFTState_Short* setUp,
                      std::uint8_t* buffer, int scale) {
  assert(setUp != nullptr && src != nullptr && dst != nullptr);
  const WorkSpace work(buffer, setUp->ScratchBytes());
  double* data = work.As<double>();
  const std::size_t points = setUp->fft.Points();
  // The input is a packed spectrum, so N + 2 values are copied and not N, or 2 when N is 1.
  std::copy(src, src + PackedValues(points), data);
  setUp->fft.Inverse(data, data, data + setUp->DataElements());
  // The division by N has already happened in double, so each sample is rounded to 16 bits only
  // once, after scale is applied.
  for (std::size_t i = 0; i < points; ++i)
    dst[i] = RoundToShort(data[i], scale);
}

void FFTFree_Short(FFTState_Short* setUp) {
  Free(setUp);
}

// ---- Interleaved complex.

void FFTInitAlloc_Complex_Float(FFTState_Complex_Float** setUp, int order) {
  InitAlloc(setUp, order);
}
void FFTGetBufSize_Complex_Float(const FFTState_Complex_Float* setUp, int* bytes) {
  GetBufSize(setUp, bytes);
}
void FFTForward_Complex_Float(const ComplexFloat* src, ComplexFloat* dst,
                              const FFTState_Complex_Float* setUp, std::uint8_t* buffer) {
  // The state is dereferenced in the call below, so it is checked here; the array pointers are
  // checked inside RunInterleaved.
  assert(setUp != nullptr);
  RunInterleaved(*setUp, false, src, dst, buffer);
}
void FFTInverse_Complex_Float(const ComplexFloat* src, ComplexFloat* dst,
                              const FFTState_Complex_Float* setUp, std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunInterleaved(*setUp, true, src, dst, buffer);
}
void FFTFree_Complex_Float(FFTState_Complex_Float* setUp) {
  Free(setUp);
}

void FFTInitAlloc_Complex_Double(FFTState_Complex_Double** setUp, int order) {
  InitAlloc(setUp, order);
}
// Scratch is 32 bytes a point here against 16 for floats, so the size stops fitting an int one
// order sooner, at order 26.
void FFTGetBufSize_Complex_Double(const FFTState_Complex_Double* setUp, int* bytes) {
  GetBufSize(setUp, bytes);
}
void FFTForward_Complex_Double(const ComplexDouble* src, ComplexDouble* dst,
                               const FFTState_Complex_Double* setUp, std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunInterleaved(*setUp, false, src, dst, buffer);
}
void FFTInverse_Complex_Double(const ComplexDouble* src, ComplexDouble* dst,
                               const FFTState_Complex_Double* setUp, std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunInterleaved(*setUp, true, src, dst, buffer);
}
void FFTFree_Complex_Double(FFTState_Complex_Double* setUp) {
  Free(setUp);
}

// ---- Complex as two arrays.

void FFTInitAlloc_Complex_Float_Deinterleaved(FFTState_Complex_Float_Deinterleaved** setUp,
                                              int order) {
  InitAlloc(setUp, order);
}
void FFTGetBufSize_Complex_Float_Deinterleaved(const FFTState_Complex_Float_Deinterleaved* setUp,
                                               int* bytes) {
  GetBufSize(setUp, bytes);
}
void FFTForward_Complex_Float_Deinterleaved(const float* srcRe, const float* srcIm, float* dstRe,
                                            float* dstIm,
                                            const FFTState_Complex_Float_Deinterleaved* setUp,
                                            std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunDeinterleaved(*setUp, false, srcRe, srcIm, dstRe, dstIm, buffer);
}
void FFTInverse_Complex_Float_Deinterleaved(const float* srcRe, const float* srcIm, float* dstRe,
                                            float* dstIm,
                                            const FFTState_Complex_Float_Deinterleaved* setUp,
                                            std::uint8_t* buffer) {
  assert(setUp != nullptr);
  // Arrays are passed in plain real, imaginary order for the inverse too; Run does the exchange,
  // and swapping them here as well would undo it.
  RunDeinterleaved(*setUp, true, srcRe, srcIm, dstRe, dstIm, buffer);
}
void FFTFree_Complex_Float_Deinterleaved(FFTState_Complex_Float_Deinterleaved* setUp) {
  Free(setUp);
}

void FFTInitAlloc_Complex_Double_Deinterleaved(FFTState_Complex_Double_Deinterleaved** setUp,
                                               int order) {
  InitAlloc(setUp, order);
}
void FFTGetBufSize_Complex_Double_Deinterleaved(const FFTState_Complex_Double_Deinterleaved* setUp,
                                                int* bytes) {
  GetBufSize(setUp, bytes);
}
void FFTForward_Complex_Double_Deinterleaved(const double* srcRe, const double* srcIm,
                                             double* dstRe, double* dstIm,
                                             const FFTState_Complex_Double_Deinterleaved* setUp,
                                             std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunDeinterleaved(*setUp, false, srcRe, srcIm, dstRe, dstIm, buffer);
}
void FFTInverse_Complex_Double_Deinterleaved(const double* srcRe, const double* srcIm,
                                             double* dstRe, double* dstIm,
                                             const FFTState_Complex_Double_Deinterleaved* setUp,
                                             std::uint8_t* buffer) {
  assert(setUp != nullptr);
  RunDeinterleaved(*setUp, true, srcRe, srcIm, dstRe, dstIm, buffer);
}
// Deletion goes by the static type, as the states have no virtual destructor, so a state must come
// back to the Free of its own kind.
void FFTFree_Complex_Double_Deinterleaved(FFTState_Complex_Double_Deinterleaved* setUp) {
  Free(setUp);
}

}  // namespace IPP
