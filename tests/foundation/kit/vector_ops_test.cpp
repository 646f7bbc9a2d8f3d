// The calling conventions of the vector operations and the operations that do
// not depend on the instruction set.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "foundation/kit/vector_ops.h"

namespace {

using IPP::ComplexFloat;

// Nonzero, so a stray write of zero shows against it. 42 is exact in float and double, so the
// checks can compare with == and need no tolerance.
constexpr float kCanary = 42.0f;

// Every writing operation, called with the given count on arrays of eight
// floats (doubles, complex values) at the given base; value results are
// written to the first element of the output.
struct Buffers {
  // Each operation takes its arrays from the lowest indices of the matching type, so no two
  // arguments of one call share storage.
  std::vector<float> f[4];
  std::vector<double> d[3];
  std::vector<ComplexFloat> c[3];
  std::vector<std::uint32_t> u;
  Buffers()
      : f{Canaries<float>(), Canaries<float>(), Canaries<float>(), Canaries<float>()},
        d{Canaries<double>(), Canaries<double>(), Canaries<double>()},
        c{Canaries<ComplexFloat>(), Canaries<ComplexFloat>(), Canaries<ComplexFloat>()},
        u(8, 42u) {}
  // Eight elements leave room behind the largest count used with these arrays, 4.
  template <class T>
  static std::vector<T> Canaries() {
    return std::vector<T>(8, T(kCanary));
  }
  // Compares inputs as well as outputs, over their full length, with a newly built set. A write
  // before the count, past it or into a source array therefore fails alike.
  bool Untouched() const {
    const Buffers fresh;
    for (int i = 0; i < 4; ++i)
      if (f[i] != fresh.f[i]) return false;
    for (int i = 0; i < 3; ++i)
      if (d[i] != fresh.d[i] || c[i] != fresh.c[i]) return false;
    return u == fresh.u;
  }
};

// Runs op with either real arrays or null pointers in place of all of them.
using Operation = std::function<void(int count, Buffers& b, bool null)>;

// The flag is the same for all arrays of a call, so they become null together. Deducing T lets the
// table below use one helper for floats, doubles, complex values and words.
template <class T>
T* P(std::vector<T>& v, bool null) {
  return null ? nullptr : v.data();
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The lambdas capture nothing: all they work on comes in through the Buffers
// argument, which lets a test give each run a new set. The name is there for the failure message.
const std::vector<std::pair<const char*, Operation>>& Operations() {
  static const std::vector<std::pair<const char*, Operation>> operations = {
      {"Copy_Byte",
       [](int n, Buffers& b, bool z) { IPP::Copy_Byte(n, P(b.f[0], z), P(b.f[1], z)); }},
      {"Copy_Float",
       [](int n, Buffers& b, bool z) { IPP::Copy_Float(n, P(b.f[0], z), P(b.f[1], z)); }},
      {"Copy_Double",
       [](int n, Buffers& b, bool z) { IPP::Copy_Double(n, P(b.d[0], z), P(b.d[1], z)); }},
      {"Move_Float",
       [](int n, Buffers& b, bool z) { IPP::Move_Float(n, P(b.f[0], z), P(b.f[1], z)); }},
      {"Move_Double",
       [](int n, Buffers& b, bool z) { IPP::Move_Double(n, P(b.d[0], z), P(b.d[1], z)); }},
      {"Set_Float", [](int n, Buffers& b, bool z) { IPP::Set_Float(n, P(b.f[0], z), 1.0f); }},
      {"Set_Double", [](int n, Buffers& b, bool z) { IPP::Set_Double(n, P(b.d[0], z), 1.0); }},
      {"Zero_Byte", [](int n, Buffers& b, bool z) { IPP::Zero_Byte(n, P(b.f[0], z)); }},
      {"Zero_UInt", [](int n, Buffers& b, bool z) { IPP::Zero_UInt(n, P(b.u, z)); }},
      {"Zero_Float", [](int n, Buffers& b, bool z) { IPP::Zero_Float(n, P(b.f[0], z)); }},
      {"Zero_Double", [](int n, Buffers& b, bool z) { IPP::Zero_Double(n, P(b.d[0], z)); }},
      {"Convert_FloatToDouble",
       [](int n, Buffers& b, bool z) {
         IPP::Convert_FloatToDouble(n, P(b.f[0], z), P(b.d[0], z));
       }},
      {"Convert_DoubleToFloat",
       [](int n, Buffers& b, bool z) {
         IPP::Convert_DoubleToFloat(n, P(b.d[0], z), P(b.f[0], z));
       }},
      {"Add_Float", [](int n, Buffers& b,
                       bool z) { IPP::Add_Float(n, P(b.f[0], z), P(b.f[1], z), P(b.f[2], z)); }},
      {"AddInPlace_Float",
       [](int n, Buffers& b, bool z) { IPP::AddInPlace_Float(n, P(b.f[0], z), P(b.f[1], z)); }},
      {"AddProduct_Float",
       [](int n, Buffers& b, bool z) {
         IPP::AddProduct_Float(n, P(b.f[0], z), P(b.f[1], z), P(b.f[2], z));
       }},
      {"Mul_Float", [](int n, Buffers& b,
                       bool z) { IPP::Mul_Float(n, P(b.f[0], z), P(b.f[1], z), P(b.f[2], z)); }},
      {"MulInPlace_Float",
       [](int n, Buffers& b, bool z) { IPP::MulInPlace_Float(n, P(b.f[0], z), P(b.f[1], z)); }},
      {"MulConst_Float",
       [](int n, Buffers& b, bool z) { IPP::MulConst_Float(n, P(b.f[0], z), P(b.f[1], z), 2.0f); }},
      {"MulConstInPlace_Float",
       [](int n, Buffers& b, bool z) { IPP::MulConstInPlace_Float(n, P(b.f[0], z), 2.0f); }},
      {"MulConstInPlace_Double",
       [](int n, Buffers& b, bool z) { IPP::MulConstInPlace_Double(n, P(b.d[0], z), 2.0); }},
      {"Mul_Complex_Float",
       [](int n, Buffers& b, bool z) {
         IPP::Mul_Complex_Float(n, P(b.c[0], z), P(b.c[1], z), P(b.c[2], z));
       }},
      {"MulInPlace_Complex_Float",
       [](int n, Buffers& b, bool z) {
         IPP::MulInPlace_Complex_Float(n, P(b.c[0], z), P(b.c[1], z));
       }},
      {"Ln_Double",
       [](int n, Buffers& b, bool z) { IPP::Ln_Double(n, P(b.d[0], z), P(b.d[1], z)); }},
      {"ThresholdLowerInPlace_Float",
       [](int n, Buffers& b, bool z) {
         // The limit lies above the canary 42, so raising even one element to it would be seen by
         // Untouched().
         IPP::ThresholdLowerInPlace_Float(n, P(b.f[0], z), 100.0f);
       }},
      {"ThresholdLowerInPlace_Double",
       [](int n, Buffers& b, bool z) {
         IPP::ThresholdLowerInPlace_Double(n, P(b.d[0], z), 100.0);
       }},
      {"CartToPolar_Complex_Float",
       [](int n, Buffers& b, bool z) {
         IPP::CartToPolar_Complex_Float(n, P(b.c[0], z), P(b.f[0], z), P(b.f[1], z));
       }},
      {"PolarToCart_Complex_Float",
       [](int n, Buffers& b, bool z) {
         // Takes the two real arrays as input and the complex one as output, the reverse of the
         // entry above.
         IPP::PolarToCart_Complex_Float(n, P(b.f[0], z), P(b.f[1], z), P(b.c[0], z));
       }},
      {"Magnitude_Complex_Float",
       [](int n, Buffers& b, bool z) {
         IPP::Magnitude_Complex_Float(n, P(b.c[0], z), P(b.f[0], z));
       }},
      {"Magnitude_Complex_Double_Deinterleaved",
       [](int n, Buffers& b, bool z) {
         // The real parts, the imaginary parts and the result each have their own array.
         IPP::Magnitude_Complex_Double_Deinterleaved(n, P(b.d[0], z), P(b.d[1], z), P(b.d[2], z));
       }},
      {"ReverseInPlace_Float",
       [](int n, Buffers& b, bool z) { IPP::ReverseInPlace_Float(n, P(b.f[0], z)); }},
  };
  return operations;
}

// Goes through the whole table twice per operation: with real arrays and a count that means empty,
// then with null arrays.
TEST(VectorOps, EmptyCountsAndNullArraysWriteNothing) {
  for (const auto& [name, run] : Operations()) {
    // Negative counts must act like 0. Taken as an unsigned size, -1 would become a huge length.
    for (int count : {0, -1, -100}) {
      // A new set for each run keeps one failing operation from spoiling the checks that follow.
      Buffers buffers;
      run(count, buffers, false);
      EXPECT_TRUE(buffers.Untouched()) << name << " count " << count;
    }
    // Count 4 is the case that would read or write through the null pointers; count 0 joins both
    // conditions. Reaching the check at all shows that the call returned.
    for (int count : {0, 4}) {
      Buffers buffers;
      run(count, buffers, true);
      EXPECT_TRUE(buffers.Untouched()) << name << " null arrays, count " << count;
    }
  }
}

// The operations that return a value have no output array to leave alone, so they must give 0
// instead. The sources hold 5 and 7, so reading even one element would make the sum, maximum or
// norm differ from 0.
TEST(VectorOps, ValueResultsOfEmptyOrNullArraysAreZero) {
  const float values[] = {5.0f, 7.0f};
  const double doubles[] = {5.0, 7.0};
  // The list needs one common tuple type. The arrays decay to const pointers, and the casts give
  // the null pointers those same types; a bare nullptr would not match.
  for (const auto& [count, source, doubleSource] :
       {std::tuple{0, values, doubles}, std::tuple{-3, values, doubles},
        std::tuple{2, static_cast<const float*>(nullptr), static_cast<const double*>(nullptr)}}) {
    EXPECT_EQ(IPP::Sum_Float(count, source), 0.0f);
    EXPECT_EQ(IPP::Max_Float(count, source), 0.0f);
    EXPECT_EQ(IPP::Max_Double(count, doubleSource), 0.0);
    EXPECT_EQ(IPP::NormL2_Float(count, source), 0.0f);
    EXPECT_EQ(IPP::SumOfSquares_Float(count, source), 0.0f);
    // Starts away from 0, so the check below proves that the maximum is written even when there is
    // nothing to search.
    float maximum = kCanary;
    EXPECT_EQ(IPP::MaxIndex_Float(count, source, &maximum), 0);
    EXPECT_EQ(maximum, 0.0f);
    // The maximum is optional: a null result pointer is accepted and the index still returned.
    EXPECT_EQ(IPP::MaxIndex_Float(count, source, nullptr), 0);
  }
}

TEST(VectorOps, MaxIndexReportsTheFirstOccurrence) {
  const float values[] = {1.0f, 3.0f, 3.0f, 2.0f};
  float maximum = 0.0f;
  EXPECT_EQ(IPP::MaxIndex_Float(4, values, &maximum), 1);
  EXPECT_EQ(maximum, 3.0f);
  // With negative values throughout, a search that started from 0 would return 0 instead of -1.5.
  const double doubles[] = {-4.0, -1.5, -2.0};
  EXPECT_EQ(IPP::Max_Double(3, doubles), -1.5);
}

// Source and destination overlap in all but one element. Copying in the wrong direction would read
// elements already overwritten: shifting 0, 1, 2 to the back from the front would spread the 0
// over the whole array.
TEST(VectorOps, MoveShiftsOverlappingArraysBothWays) {
  std::vector<float> floats(40);
  std::vector<double> doubles(40);
  // Makes each element equal to its index, so the value found after a move tells where it came
  // from.
  const auto reset = [&] {
    std::iota(floats.begin(), floats.end(), 0.0f);
    std::iota(doubles.begin(), doubles.end(), 0.0);
  };
  reset();  // towards the front: dst = src - 1
  // 39 is not a multiple of 2, 4 or 8, so work done in such blocks also leaves a tail to move.
  IPP::Move_Float(39, floats.data() + 1, floats.data());
  IPP::Move_Double(39, doubles.data() + 1, doubles.data());
  for (int i = 0; i < 39; ++i) {
    ASSERT_EQ(floats[i], i + 1.0f);
    ASSERT_EQ(doubles[i], i + 1.0);
  }
  // The last element lies outside the destination and keeps its value.
  EXPECT_EQ(floats[39], 39.0f);
  reset();  // towards the back: dst = src + 1
  IPP::Move_Float(39, floats.data(), floats.data() + 1);
  IPP::Move_Double(39, doubles.data(), doubles.data() + 1);
  for (int i = 1; i < 40; ++i) {
    ASSERT_EQ(floats[i], i - 1.0f);
    ASSERT_EQ(doubles[i], i - 1.0);
  }
  // Here the first element is the one outside the destination.
  EXPECT_EQ(floats[0], 0.0f);
}

TEST(VectorOps, MemoryOperationsCopyAndFill) {
  const float source[] = {1.5f, -2.0f, 3.25f};
  float floats[4] = {9, 9, 9, 9};
  IPP::Copy_Float(3, source, floats);
  // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
  // inside the braces. The trailing 9 shows that the copy stopped after three elements.
  EXPECT_EQ((std::vector<float>(floats, floats + 4)), (std::vector<float>{1.5f, -2.0f, 3.25f, 9}));
  // Starting at the second element checks both edges: 1.5 before the range and 9 behind it must
  // survive.
  IPP::Set_Float(2, floats + 1, 0.5f);
  EXPECT_EQ((std::vector<float>(floats, floats + 4)), (std::vector<float>{1.5f, 0.5f, 0.5f, 9}));
  IPP::Zero_Float(3, floats);
  EXPECT_EQ((std::vector<float>(floats, floats + 4)), (std::vector<float>{0, 0, 0, 9}));

  double doubles[3] = {7, 7, 7};
  // 1e300 is beyond the range of float, so a copy that passed through float would lose it.
  const double doubleSource[] = {1e300, -2.0};
  IPP::Copy_Double(2, doubleSource, doubles);
  EXPECT_EQ((std::vector<double>(doubles, doubles + 3)), (std::vector<double>{1e300, -2.0, 7}));
  IPP::Set_Double(3, doubles, -0.25);
  IPP::Zero_Double(2, doubles);
  EXPECT_EQ((std::vector<double>(doubles, doubles + 3)), (std::vector<double>{0, 0, -0.25}));

  // Byte and word forms count bytes and 32-bit words.
  std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
  std::uint8_t copied[5] = {};
  // Copies before the source is partly cleared, so the copy still holds 2 and 3. Its fifth byte
  // stays 0.
  IPP::Copy_Byte(4, bytes, copied);
  IPP::Zero_Byte(2, bytes + 1);
  EXPECT_EQ((std::vector<std::uint8_t>(copied, copied + 5)),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 0}));
  EXPECT_EQ((std::vector<std::uint8_t>(bytes, bytes + 5)),
            (std::vector<std::uint8_t>{1, 0, 0, 4, 5}));
  std::uint32_t words[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
  // A count taken as bytes would clear just half of the first word.
  IPP::Zero_UInt(2, words);
  EXPECT_EQ((std::vector<std::uint32_t>(words, words + 3)),
            (std::vector<std::uint32_t>{0, 0, 0xffffffffu}));

  float reversed[] = {1, 2, 3, 4, 5};
  // With an odd length the middle element, 3, stays where it is.
  IPP::ReverseInPlace_Float(5, reversed);
  EXPECT_EQ((std::vector<float>(reversed, reversed + 5)), (std::vector<float>{5, 4, 3, 2, 1}));
}

TEST(VectorOps, NarrowingSaturatesAtTheLargestFloat) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    float out;
  } cases[] = {{1e39, FLT_MAX},  {-1e39, -FLT_MAX},  {inf, FLT_MAX},
               {-inf, -FLT_MAX}, {FLT_MAX, FLT_MAX}, {1.5, 1.5f},
               {-0.0, -0.0f},    {1e-50, 0.0f},      {0.1, 0.1f}};
  std::vector<double> in;
  for (const auto& c : cases)
    in.push_back(c.in);
  // NaN compares unequal to itself, so it stays out of the table and goes last, where the loop
  // below stops short of it.
  in.push_back(std::numeric_limits<double>::quiet_NaN());
  std::vector<float> out(in.size());
  IPP::Convert_DoubleToFloat(static_cast<int>(in.size()), in.data(), out.data());
  for (std::size_t i = 0; i + 1 < in.size(); ++i) {
    EXPECT_EQ(out[i], cases[i].out) << in[i];
    // -0.0 == 0.0 holds, so the sign of zero needs a check of its own.
    EXPECT_EQ(std::signbit(out[i]), std::signbit(cases[i].out)) << in[i];
  }
  EXPECT_TRUE(std::isnan(out.back()));

  std::vector<double> widened(out.size());
  // Widening is exact, hence the comparison without tolerance. The count leaves out the NaN at the
  // end.
  IPP::Convert_FloatToDouble(static_cast<int>(out.size()) - 1, out.data(), widened.data());
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    EXPECT_EQ(widened[i], double{out[i]});
}

TEST(VectorOps, LogarithmGivesTheSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both zeros, negative values, NaN and infinity come first, then ordinary values. 1e-310 is
  // subnormal, and its logarithm, about -713.8, must still be accurate.
  const double in[] = {0.0, -0.0, -1.0, -inf, nan, inf, 1.0, M_E, 1e-310};
  double out[9];
  IPP::Ln_Double(9, in, out);
  EXPECT_EQ(out[0], -inf);
  EXPECT_EQ(out[1], -inf);
  EXPECT_TRUE(std::isnan(out[2]) && std::isnan(out[3]) && std::isnan(out[4]));
  EXPECT_EQ(out[5], inf);
  EXPECT_EQ(out[6], 0.0);
  EXPECT_NEAR(out[7], 1.0, 1e-15);
  EXPECT_NEAR(out[8], std::log(1e-310), 1e-12);
}

TEST(VectorOps, DeinterleavedDoubleMagnitude) {
  // 3, 4, 5 and 5, 12, 13 are exact triples. Squaring 1e200 directly would give 1e400, beyond the
  // largest double.
  const double re[] = {3.0, -1e200, 0.0, -5.0};
  const double im[] = {4.0, 1e200, -0.0, 12.0};
  double out[4];
  IPP::Magnitude_Complex_Double_Deinterleaved(4, re, im, out);
  EXPECT_EQ(out[0], 5.0);
  EXPECT_NEAR(out[1], std::sqrt(2.0) * 1e200, 1e185);  // no overflow in the squares
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 13.0);
}

}  // namespace
