#pragma once

// Independent reference for the modified Bessel function I0: its power series
// summed in extended precision until the terms no longer change the sum.

namespace DSP::testing {

inline long double ReferenceI0(long double x) {
  const long double half = x / 2;
  long double term = 1;
  long double sum = 1;
  for (int k = 1; k < 500; ++k) {
    term *= half / k;
    const long double previous = sum;
    sum += term * term;
    if (sum == previous) break;
  }
  return sum;
}

}  // namespace DSP::testing
