/*
 * Both windows are sampled symmetrically about the middle of the array; the Kaiser-Bessel one
 * computes half its values and mirrors them.
 */
#include "dsp/analysis/filterbank_windows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/math/bessel.h"

namespace DSP {

void KbdWindowDouble(double* out, int n, double alpha) {
  assert(n >= 2 && n % 2 == 0);
  const int half = n / 2;
  // The Kaiser kernel of half + 1 points whose running sums shape the window.
  std::vector<double> running(static_cast<std::size_t>(half) + 1);
  double sum = 0;
  for (int k = 0; k <= half; ++k) {
    // r runs from -1 at k = 0 to 1 at k = half. The clamp below keeps rounding from passing a
    // negative number to the square root.
    const double r = 4.0 * k / n - 1.0;
    sum += BesselI0(std::numbers::pi * alpha * std::sqrt(std::max(0.0, 1.0 - r * r)));
    running[static_cast<std::size_t>(k)] = sum;
  }
  for (int j = 0; j < half; ++j) {
    // The kernel is symmetric, so running[j] + running[half - 1 - j] = sum, which makes the
    // squared halves add to 1.
    const double value = std::sqrt(running[static_cast<std::size_t>(j)] / sum);
    out[j] = value;
    out[n - 1 - j] = value;
  }
}

void BlackmanWindow(float* out, int n) {
  const float a0 = 0.42f;
  const float a2 = 0.08f;
  const double twoPi = 2 * std::numbers::pi;
  for (int i = 0; i < n; ++i) {
    const double phase = twoPi * (i + 0.5) / n;
    const float first = static_cast<float>(std::cos(phase));
    const float second = static_cast<float>(std::cos(2 * phase));
    out[i] = static_cast<float>(a0 - 0.5 * first + a2 * second);
  }
}

}  // namespace DSP
