#include "foundation/math/design_helpers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <numbers>

#include "foundation/math/bessel.h"

namespace DSP {
namespace {

// Point k of the Kaiser kernel of n/2 + 1 points behind the KBD window.
double KbdKernel(int k, int n, float alpha) {
  const double x = 4.0 * k / n - 1.0;
  return BesselI0(std::numbers::pi * alpha * std::sqrt(1.0 - x * x));
}

}  // namespace

void KbdWindow(float* out, int n, float alpha) {
  assert(n >= 0 && n % 2 == 0);
  const int half = n / 2;
  if (half == 0) return;
  double total = 0.0;
  for (int k = 0; k <= half; ++k)
    total += KbdKernel(k, n, alpha);
  double running = 0.0;
  for (int j = 0; j < half; ++j) {
    running += KbdKernel(j, n, alpha);
    const float value = static_cast<float>(std::sqrt(running / total));
    out[j] = value;
    out[n - 1 - j] = value;
  }
}

void HannSmooth(const double* src, double* dst, unsigned n, unsigned halfWidth) {
  const unsigned h = n < 3 ? 0 : std::min(halfWidth, n / 2 - 1);
  // A single-point average would weigh its sample by 2; it is a copy instead.
  if (h == 0) {
    for (unsigned i = 0; i < n; ++i)
      dst[i] = src[i];
    return;
  }

  const long last = static_cast<long>(n) - 1;
  // Index j of the signal mirrored at both ends: src[-k] = src[k] and
  // src[n - 1 + k] = src[n - k]. Valid for the h <= n/2 - 1 used here.
  const auto at = [&](long j) {
    if (j < 0) return src[-j];
    if (j > last) return src[2 * last + 1 - j];
    return src[j];
  };

  // Sliding sums over the window centred on i: plain, and weighted by
  // e^(i theta k) for k = -h .. h, whose real part is the cosine-weighted sum.
  const long width = 2 * static_cast<long>(h) + 1;
  const double theta = 2.0 * std::numbers::pi / static_cast<double>(width);
  const std::complex<double> stepBack = std::polar(1.0, -theta);
  const std::complex<double> edgeWeight = std::polar(1.0, -theta * static_cast<double>(h));
  const long half = static_cast<long>(h);

  double plain = 0.0;
  std::complex<double> rotating = 0.0;
  for (long k = -half; k <= half; ++k) {
    plain += at(k);
    rotating += at(k) * std::polar(1.0, theta * static_cast<double>(k));
  }
  for (long i = 0; i <= last; ++i) {
    dst[i] = (plain + rotating.real()) / static_cast<double>(width);
    // Slide by one: sample i - h leaves, i + h + 1 enters at weight
    // e^(i theta (h + 1)) = e^(-i theta h), and every weight steps back by theta.
    const double leaving = at(i - half);
    const double entering = at(i + half + 1);
    plain += entering - leaving;
    rotating = stepBack * (rotating + (entering - leaving) * edgeWeight);
  }
}

}  // namespace DSP
