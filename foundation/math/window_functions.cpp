#include "foundation/math/window_functions.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "foundation/math/bessel.h"

namespace DSP {
namespace {

// The scale that gives the window the mean or RMS of 1 that normMode asks
// for, from the sum of its values (or of their squares for the RMS) over n
// points. Rounded to float, as it is applied to float samples.
float NormalisingScale(double sum, int n, int normMode) {
  if (normMode == kWindowNormRms) return static_cast<float>(1.0 / std::sqrt(sum / n));
  return static_cast<float>(1.0 / (sum / n));
}

void Scale(float* data, int n, float scale) {
  for (int i = 0; i < n; ++i)
    data[i] *= scale;
}

template <double (*I0)(double)>
void ApplyKaiser(float* data, int n, double beta, int normMode) {
  assert(n >= 0);
  if (n <= 0) return;
  if (n == 1) return;  // one point: the window is 1 and so is its mean and RMS

  const double gain = 1.0 / I0(beta);
  const double centre = (n - 1) / 2.0;
  const bool squares = normMode == kWindowNormRms;
  double sum = 0.0;
  for (int i = 0; i < (n + 1) / 2; ++i) {
    const double r = (i - centre) / centre;
    const double u = std::max(0.0, 1.0 - r * r);
    const double value = I0(beta * std::sqrt(u)) * gain;
    const double term = squares ? value * value : value;
    const float factor = static_cast<float>(value);
    data[i] *= factor;
    sum += term;
    if (i < n / 2) {  // the middle point of an odd window counts once
      data[n - 1 - i] *= factor;
      sum += term;
    }
  }
  if (normMode != kWindowNormNone) Scale(data, n, NormalisingScale(sum, n, normMode));
}

}  // namespace

void HannPowerWindow(float* out, int n, int normMode, float power) {
  assert(n >= 0);
  constexpr double kPi = static_cast<float>(std::numbers::pi);
  const bool squares = normMode == kWindowNormRms;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const float phase = static_cast<float>((i + 0.5) * 2.0 * kPi / n);
    float value = static_cast<float>((1.0 - std::cos(static_cast<double>(phase))) / 2.0);
    if (power != 1.0f) value = static_cast<float>(std::pow(double{value}, double{power}));
    // Each point of the second half is mirrored into the first, so the window
    // is exactly symmetric; the sum still takes every point as computed.
    if (2 * i >= n - 1) {
      out[i] = value;
      out[n - 1 - i] = value;
    }
    sum += squares ? double{value} * value : double{value};
  }
  if (normMode != kWindowNormNone && n > 0) Scale(out, n, NormalisingScale(sum, n, normMode));
}

void ApplyKaiserWindow(float* data, int n, double beta, int normMode) {
  ApplyKaiser<BesselI0>(data, n, beta, normMode);
}

void ApplyKaiserWindowSeries(float* data, int n, double beta, int normMode) {
  ApplyKaiser<BesselI0Series>(data, n, beta, normMode);
}

}  // namespace DSP
