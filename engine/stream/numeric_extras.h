// Small scalar helpers that the library offers beside those of numeric.h.
// The processing code does not call them; they are kept out of its way here.
#pragma once

#include <cmath>
#include <cstdint>

namespace vmOskel_v1_2 {

// A NaN in x fails both comparisons and stays as it is. The bounds are expected in order: with lo
// 10 and hi 3, 5 becomes 10 but 12 becomes 3.
inline void ClampFloatInPlace(float* x, const float* lo, const float* hi) {
  if (*lo > *x) {
    *x = *lo;
  } else if (*x > *hi) {
    *x = *hi;
  }
}

inline void ClampDoubleInPlace(double* x, const double* lo, const double* hi) {
  if (*lo > *x) {
    *x = *lo;
  } else if (*x > *hi) {
    *x = *hi;
  }
}

// The result points at one of the arguments, so it is valid no longer than they are; equal values
// give b here and a in MaxUnsigned.
inline const unsigned* MinUnsigned(const unsigned* a, const unsigned* b) {
  return *a < *b ? a : b;
}
inline const unsigned* MaxUnsigned(const unsigned* a, const unsigned* b) {
  return *a < *b ? b : a;
}
// Comparisons with a NaN are false, so a NaN on either side makes this and MaxDouble return b.
inline const double* MinDouble(const double* a, const double* b) {
  return *b > *a ? a : b;
}
inline const double* MaxDouble(const double* a, const double* b) {
  return *a > *b ? a : b;
}
inline const std::int64_t* MaxInt64(const std::int64_t* a, const std::int64_t* b) {
  return *a > *b ? a : b;
}

inline std::int64_t ToInt64(const int* p) {
  return *p;
}
// Going through unsigned keeps the upper half zero: -1 becomes 4294967295, where ToInt64 gives -1.
inline std::uint64_t ToUnsigned64(const int* p) {
  return static_cast<unsigned>(*p);
}
// Two 32-bit words, low word first, as one 64-bit value.
inline std::uint64_t LoadInt64(const int* p) {
  // Without the cast to unsigned, a negative low word would fill the high half with ones. The
  // words -1 and 1 give 8589934591.
  return static_cast<std::uint64_t>(static_cast<unsigned>(p[0])) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(p[1])) << 32);
}
inline int ReadInt(const int* p) {
  return *p;
}
inline int PassThrough(int /*ignored*/, int a) {
  return a;
}

struct IntPair {
  int first;
  int second;
};
inline int SecondField(IntPair record) {
  return record.second;
}

// m must not be zero.
inline std::uint64_t UnsignedRemainder64(std::uint64_t a, std::uint32_t m) {
  return a % m;
}

inline float AbsFloat(float x) {
  return std::fabs(x);
}
// The product of two floats is exact in double, so only the cast back rounds.
inline float Square(float x) {
  return static_cast<float>(static_cast<double>(x) * x);
}
inline float CosFloat(float x) {
  return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float ExpFloat(float x) {
  return static_cast<float>(std::exp(static_cast<double>(x)));
}
inline float SqrtFloat(float x) {
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float LogFloat(float x) {
  return static_cast<float>(std::log(static_cast<double>(x)));
}
inline float CeilFloat(float x) {
  return static_cast<float>(std::ceil(static_cast<double>(x)));
}
inline float PowFloat(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
inline double PowDouble(const double* x, const double* y) {
  return std::pow(*x, *y);
}
// std::ceil takes its float overload here; CeilFloat goes through double with the same result, as
// double holds every float value exactly.
inline float CeilFloatRef(const float* x) {
  return std::ceil(*x);
}
inline double CeilDoubleRef(const double* x) {
  return std::ceil(*x);
}

}  // namespace vmOskel_v1_2
