#pragma once

namespace DSP {

// How a window is scaled after it is built, measured on the window values
// themselves (never on the data a window is multiplied into). Any value other
// than these three scales by the mean.
enum WindowNorm : int {
  kWindowNormRms = 0,   // mean of w[i]^2 becomes 1
  kWindowNormMean = 1,  // mean of w[i] becomes 1
  kWindowNormNone = 2,  // values as computed
};

// Writes n samples of ((1 - cos(2 pi (i + 0.5) / n)) / 2)^power to out: a
// periodic-phase Hann window with no zero end points, symmetric, then scaled
// by normMode.
void HannPowerWindow(float* out, int n, int normMode, float power);

// Multiplies data[0 .. n) by the symmetric Kaiser window of parameter beta
// (end points 1 / I0(beta), centre 1), then scales the data by the window's
// own mean or RMS as normMode asks. A one-point window is 1.
void ApplyKaiserWindow(float* data, int n, double beta, int normMode);

// ApplyKaiserWindow with I0 summed from its power series.
void ApplyKaiserWindowSeries(float* data, int n, double beta, int normMode);

}  // namespace DSP
