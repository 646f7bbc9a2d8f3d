#pragma once

#include <array>
#include <cstddef>

// The coefficients of the two short series behind the single-precision
// logarithms and powers of two of the vector kernels (float_log_exp-inl.h).
// Each is formed in long double and rounded once, to within 2^-24 of its
// value relatively, at compile time where the scale is a constant.
namespace IPP {

inline constexpr long double kLn2 = 0.693147180559945309417232121458176568L;

// scale log2 m for mantissas m from just below sqrt(1/2) to below sqrt(2):
// (2 scale / ln 2) atanh(t) with t = (m - 1) / (m + 1), |t| < 0.172, as the
// odd powers t .. t^9. The terms left out come to less than 2^-28 of the sum.
struct Log2Series {
  static constexpr int kTerms = 5;

  explicit constexpr Log2Series(double scale) {
    const long double factor = 2.0L * scale / kLn2;
    for (int j = 0; j < kTerms; ++j)
      terms[static_cast<std::size_t>(j)] = static_cast<float>(factor / (2 * j + 1));
  }

  std::array<float, kTerms> terms{};  // (2 scale / ln 2) / (2j + 1), for t^(2j + 1)
};

// 2^r for r in [-1/2, 1/2] from its Taylor series, r^0 .. r^7. The next term
// and those after it come to less than 2^-27 of 2^r.
struct Exp2Series {
  static constexpr int kTerms = 8;

  constexpr Exp2Series() {
    long double term = 1.0L;
    for (int j = 0; j < kTerms; ++j) {
      terms[static_cast<std::size_t>(j)] = static_cast<float>(term);
      term = term * kLn2 / (j + 1);
    }
  }

  std::array<float, kTerms> terms{};  // (ln 2)^j / j!, for r^j
};

}  // namespace IPP
