#pragma once

#include <bit>

namespace DSP {

// Index of the largest of values[first .. last], both ends included; the first
// index wins ties. A range of fewer than two points gives first.
inline int ArgMaxInRange(const float* values, int first, int last) {
  int best = first;
  float largest = values[first];  // kept at hand: the loop need not wait on a reload
  for (int i = first + 1; i <= last; ++i) {
    if (values[i] > largest) {
      best = i;
      largest = values[i];
    }
  }
  return best;
}

// floor(log2 n) for n >= 1 (how many times n halves before it reaches 1),
// and 0 for n = 0.
inline int FloorLog2(unsigned n) {
  return n == 0 ? 0 : std::bit_width(n) - 1;
}

}  // namespace DSP
