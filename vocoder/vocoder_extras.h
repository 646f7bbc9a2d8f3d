// Small helpers that the vocoder's library offers beside those its hops use.
// The processing code does not call them; they are kept out of its way here.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace vmOskel_v1_2 {

// a + (x - lo) / (hi - lo) x (b - a), as float; a when lo equals hi.
inline float LinearMap(float x, float lo, float hi, float a, float b) {
  if (lo == hi) return a;
  return static_cast<float>(a + (static_cast<double>(x) - lo) / (static_cast<double>(hi) - lo) *
                                    (static_cast<double>(b) - a));
}

inline float Atan2Float(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float SinFloat(float x) {
  return static_cast<float>(std::sin(static_cast<double>(x)));
}

// lo when lo > x, else min(x, hi).
inline float ClampFloat(float x, float lo, float hi) {
  return lo > x ? lo : (x < hi ? x : hi);
}
inline int ClampInt(const int& x, const int& lo, const int& hi) {
  return x < lo ? lo : (x < hi ? x : hi);
}
inline void ClampIntInPlace(int& x, const int& lo, const int& hi) {
  if (x < lo) {
    x = lo;
  } else if (x > hi) {
    x = hi;
  }
}
inline void ClampInt64InPlace(std::int64_t& x, const std::int64_t& lo, const std::int64_t& hi) {
  if (x < lo) {
    x = lo;
  } else if (x > hi) {
    x = hi;
  }
}
inline const std::int64_t& MinInt64(const std::int64_t& a, const std::int64_t& b) {
  return a < b ? a : b;
}
inline std::int64_t Abs64(const std::int64_t& x) {
  return x < 0 ? -x : x;
}

// Nearest integer, ties to even.
inline int RoundToNearest(float x) {
  return static_cast<int>(std::nearbyint(x));
}

inline void FillVector(std::vector<float>& values, float value) {
  for (float& v : values)
    v = value;
}

// Index of the smallest (largest) of v[first .. last], first one wins.
inline int ArgMinInRange(const float* v, int first, int last) {
  int best = first;
  for (int i = first + 1; i <= last; ++i) {
    if (v[i] < v[best]) best = i;
  }
  return best;
}

// dst[i] = the sum over k = -n .. n of src[i + k] (1 + cos(2 pi k / (2n + 1))) / (2n + 1),
// indices beyond either end reflected at the end sample; n is lowered to
// count / 2 - 1 when it does not fit. Linear in count: the cosine-weighted sum
// follows from a running sum of the samples turned by the window's first
// harmonic.
inline void HannSmoothFloat(const float* src, float* dst, int count, int n) {
  if (count <= 0) return;
  if (n >= count / 2) n = count / 2 - 1;
  if (n <= 0) {
    for (int i = 0; i < count; ++i)
      dst[i] = src[i];
    return;
  }
  const int width = 2 * n + 1;
  const auto at = [&](int j) {
    if (j < 0) j = -j;
    if (j > count - 1) j = 2 * (count - 1) - j;
    return src[j];
  };
  const float step = static_cast<float>(2.0 * 3.141592653589793 / width);
  // The turn of sample j: exp(-i step j), periodic in width.
  const auto turn = [&](int j) {
    const int phase = ((j % width) + width) % width;
    return std::complex<float>(std::cos(step * phase), -std::sin(step * phase));
  };
  float sum = 0.0f;
  std::complex<float> turned = 0.0f;
  for (int j = -n; j <= n; ++j) {
    sum += at(j);
    turned += at(j) * turn(j);
  }
  for (int i = 0; i < count; ++i) {
    const float weighted = (std::conj(turn(i)) * turned).real();
    dst[i] = (sum + weighted) / static_cast<float>(width);
    // Slide the window by one: sample i - n leaves, i + n + 1 enters; both
    // have the same turn, a whole window apart.
    const float leaving = at(i - n);
    const float entering = at(i + n + 1);
    sum += entering - leaving;
    turned += (entering - leaving) * turn(i - n);
  }
}

}  // namespace vmOskel_v1_2
