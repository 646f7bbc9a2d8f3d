#pragma once

#include <cassert>
#include <complex>
#include <cstddef>
#include <utility>

#include "foundation/kit/transforms/unit_root.h"

namespace IPP::detail {

// Complex data held as separate real and imaginary arrays.
template <typename T>
struct Split {
  T* re;
  T* im;
};

// Forward complex DFT of 2^order points on split arrays, written as plain loops:
// a Stockham transform of radix-4 stages (and one radix-2 stage for odd orders)
// that ends in natural order without a reordering pass. It serves the double,
// complex and 16-bit kinds, and small or very large real float transforms. The
// roots of unity are looked up per butterfly group from a table of about
// sqrt(points) entries, so a set-up stays small at every order. Read-only once
// made; callers bring the scratch.
template <typename T>
class ComplexFftPlain {
 public:
  explicit ComplexFftPlain(int order) : order_(order), roots_(order) {}

  std::size_t Points() const { return std::size_t{1} << order_; }

  // Transforms the points in a, which is used up; b is scratch of the same size.
  // Returns the one of the two that holds the spectrum.
  Split<T> Transform(Split<T> a, Split<T> b) const {
    std::size_t length = Points();
    std::size_t stride = 1;
    Split<T> in = a;
    Split<T> out = b;
    if (order_ % 2 == 1) {
      Radix2Stage(length, stride, in, out);
      length /= 2;
      stride *= 2;
      std::swap(in, out);
    }
    for (; length > 1; length /= 4, stride *= 4) {
      Radix4Stage(length, stride, in, out);
      std::swap(in, out);
    }
    return in;
  }

 private:
  using Complex = std::complex<T>;

  // exp(-2 pi i e / length) for a stage of the given length.
  Complex Root(std::size_t e, std::size_t length) const {
    const std::complex<double> w = roots_(e * (Points() / length));
    return Complex(static_cast<T>(w.real()), static_cast<T>(w.imag()));
  }

  static Complex Load(Split<T> x, std::size_t i) { return Complex(x.re[i], x.im[i]); }
  static void Store(Split<T> y, std::size_t i, Complex v) {
    y.re[i] = v.real();
    y.im[i] = v.imag();
  }
  // Plain complex product; std::complex's operator* adds infinity handling that
  // costs more than the butterfly itself.
  static Complex Mul(Complex a, Complex b) {
    return Complex(a.real() * b.real() - a.imag() * b.imag(),
                   a.real() * b.imag() + a.imag() * b.real());
  }

  // One stage on sub-transforms of the given length, interleaved with the given
  // stride: element q + stride * p of each sub-transform.
  void Radix2Stage(std::size_t length, std::size_t stride, Split<T> x, Split<T> y) const {
    const std::size_t quarter = length / 2;
    for (std::size_t p = 0; p < quarter; ++p) {
      const Complex w = Root(p, length);
      for (std::size_t q = 0; q < stride; ++q) {
        const Complex a = Load(x, q + stride * p);
        const Complex b = Load(x, q + stride * (p + quarter));
        Store(y, q + stride * (2 * p), a + b);
        Store(y, q + stride * (2 * p + 1), Mul(a - b, w));
      }
    }
  }

  void Radix4Stage(std::size_t length, std::size_t stride, Split<T> x, Split<T> y) const {
    const std::size_t quarter = length / 4;
    for (std::size_t p = 0; p < quarter; ++p) {
      const Complex w1 = Root(p, length);
      const Complex w2 = Root(2 * p, length);
      const Complex w3 = Root(3 * p, length);
      for (std::size_t q = 0; q < stride; ++q) {
        const Complex a = Load(x, q + stride * p);
        const Complex b = Load(x, q + stride * (p + quarter));
        const Complex c = Load(x, q + stride * (p + 2 * quarter));
        const Complex d = Load(x, q + stride * (p + 3 * quarter));
        const Complex apc = a + c;
        const Complex amc = a - c;
        const Complex bpd = b + d;
        // -i (b - d): the quarter-turn of the forward transform.
        const Complex bmd = b - d;
        const Complex turned(bmd.imag(), -bmd.real());
        Store(y, q + stride * (4 * p), apc + bpd);
        Store(y, q + stride * (4 * p + 1), Mul(amc + turned, w1));
        Store(y, q + stride * (4 * p + 2), Mul(apc - bpd, w2));
        Store(y, q + stride * (4 * p + 3), Mul(amc - turned, w3));
      }
    }
  }

  int order_;
  UnitRootTable roots_;
};

// Real DFT of N = 2^order points in the packed layout of N + 2 values (bin k at
// 2k and 2k + 1, k = 0 .. N/2), forward unscaled and inverse divided by N. The N
// samples are taken as N/2 complex points, transformed by ComplexFftPlain and
// separated into the spectrum of the even and the odd samples; the inverse runs
// the same steps backwards, using the complex forward transform with real and
// imaginary parts exchanged.
template <typename T>
class RealFftPlain {
 public:
  explicit RealFftPlain(int order)
      : order_(order), half_(order > 0 ? order - 1 : 0), roots_(order) {}

  std::size_t Points() const { return std::size_t{1} << order_; }
  // Elements of T that a transform needs as scratch.
  std::size_t ScratchElements() const { return order_ == 0 ? 0 : 2 * Points(); }

  // src: N samples; dst: N + 2 values. src and dst may be the same array.
  void Forward(const T* src, T* dst, T* scratch) const {
    if (order_ == 0) {
      dst[0] = src[0];
      dst[1] = 0;
      return;
    }
    const std::size_t half = Points() / 2;
    const Split<T> a{scratch, scratch + half};
    const Split<T> b{scratch + 2 * half, scratch + 3 * half};
    for (std::size_t n = 0; n < half; ++n) {
      a.re[n] = src[2 * n];
      a.im[n] = src[2 * n + 1];
    }
    const Split<T> z = half_.Transform(a, b);
    dst[0] = z.re[0] + z.im[0];
    dst[1] = 0;
    dst[2 * half] = z.re[0] - z.im[0];
    dst[2 * half + 1] = 0;
    for (std::size_t k = 1; k <= half / 2; ++k) {
      const std::size_t m = half - k;
      // Z[k] and Z[N/2 - k] give the spectra of the even samples, E = (sr, di)/2,
      // and of the odd ones, O = (si, -dr)/2; bin k is E + W^k O.
      const T sr = z.re[k] + z.re[m];
      const T dr = z.re[k] - z.re[m];
      const T si = z.im[k] + z.im[m];
      const T di = z.im[k] - z.im[m];
      const std::complex<double> w = roots_(k);
      const T hr = static_cast<T>(0.5 * w.real());
      const T hi = static_cast<T>(0.5 * w.imag());
      const T rotatedRe = hr * si + hi * dr;
      const T rotatedIm = hi * si - hr * dr;
      dst[2 * k] = T(0.5) * sr + rotatedRe;
      dst[2 * k + 1] = T(0.5) * di + rotatedIm;
      dst[2 * m] = T(0.5) * sr - rotatedRe;
      dst[2 * m + 1] = rotatedIm - T(0.5) * di;
    }
  }

  // src: N + 2 values (the imaginary parts of bins 0 and N/2 are not read);
  // dst: N samples. src and dst may be the same array.
  void Inverse(const T* src, T* dst, T* scratch) const {
    if (order_ == 0) {
      dst[0] = src[0];
      return;
    }
    const std::size_t half = Points() / 2;
    const T scale = static_cast<T>(1.0 / static_cast<double>(Points()));
    // The complex transform runs forward on swapped parts, which makes it the
    // inverse: the real part of each point goes into the imaginary array.
    const Split<T> a{scratch, scratch + half};
    const Split<T> b{scratch + 2 * half, scratch + 3 * half};
    const Split<T> swapped{a.im, a.re};
    swapped.re[0] = scale * (src[0] + src[2 * half]);
    swapped.im[0] = scale * (src[0] - src[2 * half]);
    for (std::size_t k = 1; k <= half / 2; ++k) {
      const std::size_t m = half - k;
      const T sr = src[2 * k] + src[2 * m];
      const T dr = src[2 * k] - src[2 * m];
      const T si = src[2 * k + 1] + src[2 * m + 1];
      const T di = src[2 * k + 1] - src[2 * m + 1];
      const std::complex<double> w = roots_(k);
      const T wr = static_cast<T>(w.real());
      const T wi = static_cast<T>(w.imag());
      // E = (X[k] + conj X[N/2 - k]) / 2 and O = (X[k] - conj X[N/2 - k]) conj(W^k) / 2,
      // both with the 1/N of the inverse folded in; Z[k] = E + i O.
      const T evenRe = scale * sr;
      const T evenIm = scale * di;
      const T oddRe = scale * (dr * wr + si * wi);
      const T oddIm = scale * (si * wr - dr * wi);
      swapped.re[k] = evenRe - oddIm;
      swapped.im[k] = evenIm + oddRe;
      swapped.re[m] = evenRe + oddIm;
      swapped.im[m] = oddRe - evenIm;
    }
    const Split<T> z = half_.Transform(a, b);
    // z is in the swapped frame: its imaginary array holds the real parts.
    for (std::size_t n = 0; n < half; ++n) {
      dst[2 * n] = z.im[n];
      dst[2 * n + 1] = z.re[n];
    }
  }

 private:
  int order_;
  ComplexFftPlain<T> half_;
  UnitRootTable roots_;
};

}  // namespace IPP::detail
