// IIR filters against the direct difference equation in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/kit/transforms/iir.h"

namespace {

// Taps as the kit takes them: per section b0 .. bP then a0 .. aP.
struct Filter {
  int sections;
  // A section holds 2 * (order + 1) taps, so 6 at order 2.
  int order;
  // Picks the init call in Kit::Make. The biquad call is given the section count but not the
  // order, so order must be 2; the other is given the order but not the section count, so sections
  // must be 1.
  bool biquad;
  std::vector<double> taps;
};

// Stable sections: the a_k / a0 (k >= 1) sum to less than 1 in magnitude, so
// every pole is inside the unit circle. a0 is not 1, to exercise the scaling.
Filter RandomFilter(int sections, int order, bool biquad, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Filter filter{sections, order, biquad, {}};
  for (int s = 0; s < sections; ++s) {
    // a0 lies between 1 and 2, well away from the zero that the init calls refuse.
    const double a0 = 1.5 + 0.5 * uniform(random);
    // b0 stays between 0.1 and 0.9, because a biquad with b0 = 0 is refused. The other b taps may
    // take any value from -1 to 1.
    for (int k = 0; k <= order; ++k)
      filter.taps.push_back(k == 0 ? 0.5 + uniform(random) * 0.4 : uniform(random));
    filter.taps.push_back(a0);
    // Each ratio a_k / a0 is at most 0.9 / order in size, so together they reach at most 0.9. At
    // order 3 that is 0.3 each. At order 0 the loop does not run and nothing is divided.
    for (int k = 1; k <= order; ++k)
      filter.taps.push_back(a0 * 0.9 / order * uniform(random));
  }
  return filter;
}

// y[n] = (sum b_k x[n-k] - sum_{k>=1} a_k y[n-k]) / a0, section after section.
std::vector<double> DirectForm(const Filter& filter, std::vector<double> x) {
  // At order 2 a section spans 6 taps: the second one has its b taps at index 6 and its a taps at
  // index 9.
  const int per = 2 * (filter.order + 1);
  for (int s = 0; s < filter.sections; ++s) {
    const double* b = filter.taps.data() + s * per;
    const double* a = b + filter.order + 1;
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
      double sum = 0.0;
      // The second condition leaves out terms from before the first sample, which amounts to
      // starting with zero history.
      for (int k = 0; k <= filter.order && k <= static_cast<int>(n); ++k)
        sum += b[k] * x[n - k];
      for (int k = 1; k <= filter.order && k <= static_cast<int>(n); ++k)
        sum -= a[k] * y[n - k];
      y[n] = sum / a[0];
    }
    // The output of one section is the input of the next. x was passed by value, so the caller's
    // signal is untouched.
    x = y;
  }
  return x;
}

// Maps a sample type to the matching set of IIR functions, so that each typed test is written
// once. The primary template has no definition, so any type other than float and double fails to
// compile.
template <typename T>
struct Kit;

template <>
struct Kit<float> {
  using State = IPP::IIRState_Float;
  // Returns null when the init call refuses the taps, since state is null beforehand. A null delay
  // starts the filter with empty memory.
  static State* Make(const Filter& f, const float* delay) {
    // Filter keeps its taps in double, so they are narrowed here. This vector lives only until
    // Make returns.
    std::vector<float> taps(f.taps.begin(), f.taps.end());
    State* state = nullptr;
    if (f.biquad) {
      IPP::IIRInitAllocBiquad_Float(&state, taps.data(), f.sections, delay);
    } else {
      IPP::IIRInitAlloc_Float(&state, taps.data(), f.order, delay);
    }
    return state;
  }
  static void Run(int n, const float* src, float* dst, State* s) {
    IPP::IIRFilter_Float(n, src, dst, s);
  }
  static void RunInPlace(int n, float* data, State* s) { IPP::IIRFilterInPlace_Float(n, data, s); }
  static float One(float x, State* s) { return IPP::IIRFilterOne_Float(x, s); }
  static void GetDelay(const State* s, float* d) { IPP::IIRGetDelayLine_Float(s, d); }
  static void SetDelay(State* s, const float* d) { IPP::IIRSetDelayLine_Float(s, d); }
  static void Free(State* s) { IPP::IIRFree_Float(s); }
  // Scaled by 1 + |expected| in the test, so it acts as an absolute bound near zero and a relative
  // one for large outputs.
  static constexpr double kTolerance = 2e-5;
};

template <>
struct Kit<double> {
  using State = IPP::IIRState_Double;
  static State* Make(const Filter& f, const double* delay) {
    State* state = nullptr;
    if (f.biquad) {
      IPP::IIRInitAllocBiquad_Double(&state, f.taps.data(), f.sections, delay);
    } else {
      IPP::IIRInitAlloc_Double(&state, f.taps.data(), f.order, delay);
    }
    return state;
  }
  static void Run(int n, const double* src, double* dst, State* s) {
    IPP::IIRFilter_Double(n, src, dst, s);
  }
  static void RunInPlace(int n, double* data, State* s) {
    IPP::IIRFilterInPlace_Double(n, data, s);
  }
  static double One(double x, State* s) { return IPP::IIRFilterOne_Double(x, s); }
  static void GetDelay(const State* s, double* d) { IPP::IIRGetDelayLine_Double(s, d); }
  static void SetDelay(State* s, const double* d) { IPP::IIRSetDelayLine_Double(s, d); }
  static void Free(State* s) { IPP::IIRFree_Double(s); }
  static constexpr double kTolerance = 1e-12;
};

// Runs from a pure gain (order 0, b0 / a0) through odd and higher orders to one and three biquads.
// DelayLineCarriesTheMemory takes entry 5 by index and relies on it being a biquad cascade, so new
// entries belong at the end.
const Filter kFilters[] = {RandomFilter(1, 0, false, 1), RandomFilter(1, 1, false, 2),
                           RandomFilter(1, 3, false, 3), RandomFilter(1, 6, false, 4),
                           RandomFilter(1, 2, true, 5),  RandomFilter(3, 2, true, 6)};

template <typename T>
class IirTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(IirTest, SampleTypes);

// Every way of running a filter, block by block, gives the difference equation.
TYPED_TEST(IirTest, BlocksInPlaceAndOneByOneFollowTheDifferenceEquation) {
  using T = TypeParam;
  using K = Kit<T>;
  std::mt19937 random(9);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(300);
  // Rounding to T first gives DirectForm exactly the samples that the filter under test receives.
  for (double& v : x)
    v = static_cast<double>(static_cast<T>(uniform(random)));
  const std::vector<T> input(x.begin(), x.end());
  for (const Filter& filter : kFilters) {
    SCOPED_TRACE(testing::Message() << filter.sections << " sections of order " << filter.order);
    const std::vector<double> expected = DirectForm(filter, x);
    // Each way of running advances the memory of its state, so three separate states start from
    // the same empty one.
    typename K::State* blocks = K::Make(filter, nullptr);
    typename K::State* inPlace = K::Make(filter, nullptr);
    typename K::State* single = K::Make(filter, nullptr);
    ASSERT_NE(blocks, nullptr);
    std::vector<T> out(x.size());
    K::Run(100, input.data(), out.data(), blocks);
    K::Run(200, input.data() + 100, out.data() + 100, blocks);
    std::vector<T> data = input;
    // The split at 170 differs from the 100 used above, so the two block runs do not share a
    // boundary.
    K::RunInPlace(170, data.data(), inPlace);
    K::RunInPlace(130, data.data() + 170, inPlace);
    for (std::size_t n = 0; n < x.size(); ++n) {
      // Single samples must be fed in order, once each, because every call moves the state on by
      // one.
      const T one = K::One(input[n], single);
      // For an expected value of 3 in float the bound is 2e-5 * 4 = 8e-5.
      const double bound = K::kTolerance * (1.0 + std::abs(expected[n]));
      ASSERT_NEAR(out[n], expected[n], bound) << "sample " << n;
      ASSERT_NEAR(data[n], expected[n], bound) << "sample " << n;
      ASSERT_NEAR(one, expected[n], bound) << "sample " << n;
    }
    K::Free(blocks);
    K::Free(inPlace);
    K::Free(single);
  }
}

// The delay line carries a filter's memory: a filter started from another's
// delay line goes on exactly where the other would, and a null one starts afresh.
TYPED_TEST(IirTest, DelayLineCarriesTheMemory) {
  using T = TypeParam;
  using K = Kit<T>;
  const Filter& filter = kFilters[5];
  std::vector<T> x(80);
  for (std::size_t n = 0; n < x.size(); ++n)
    x[n] = static_cast<T>(std::sin(0.3 * n) + 0.1);
  typename K::State* first = K::Make(filter, nullptr);
  std::vector<T> out(x.size());
  K::Run(40, x.data(), out.data(), first);
  // A biquad section keeps two values of memory, so the three sections here need six. The call is
  // given no length, so the buffer has to be large enough beforehand.
  std::vector<T> delay(2 * filter.sections);
  K::GetDelay(first, delay.data());
  typename K::State* second = K::Make(filter, delay.data());
  std::vector<T> a(40), b(40);
  K::Run(40, x.data() + 40, a.data(), first);
  K::Run(40, x.data() + 40, b.data(), second);
  // Compared exactly, not within a tolerance: any loss in saving or restoring the memory would
  // show.
  EXPECT_EQ(a, b);

  K::SetDelay(first, nullptr);
  K::Run(40, x.data(), a.data(), first);
  // The first 40 outputs came from a new state, so a state reset with null has to repeat them bit
  // for bit.
  EXPECT_EQ(a, std::vector<T>(out.begin(), out.begin() + 40));
  K::Free(first);
  K::Free(second);
}

TEST(IirSetUpTest, RefusesTapsItCannotNormalise) {
  // At order 1 the layout is b0, b1, a0, a1, so the zero at index 2 is a0, the divisor of the
  // whole section.
  std::vector<double> noA0 = {1.0, 0.5, 0.0, 0.2};
  std::vector<double> biquadNoB0 = {0.0, 1.0, 0.5, 1.0, 0.1, 0.2};
  // Valid as a biquad, so the two refusals that use it can only come from the order of -1 and the
  // section count of 0.
  std::vector<double> fine = {1.0, 0.5, 0.25, 1.0, 0.1, 0.2};
  IPP::IIRState_Double* state = nullptr;
  IPP::IIRInitAlloc_Double(&state, noA0.data(), 1, nullptr);
  EXPECT_EQ(state, nullptr);
  IPP::IIRInitAllocBiquad_Double(&state, biquadNoB0.data(), 1, nullptr);
  EXPECT_EQ(state, nullptr);
  IPP::IIRInitAlloc_Double(&state, fine.data(), -1, nullptr);
  EXPECT_EQ(state, nullptr);
  IPP::IIRInitAllocBiquad_Double(&state, fine.data(), 0, nullptr);
  EXPECT_EQ(state, nullptr);
  // The same taps as an arbitrary-order filter: b0 = 0 is allowed there.
  IPP::IIRInitAlloc_Double(&state, biquadNoB0.data(), 2, nullptr);
  EXPECT_NE(state, nullptr);
  IPP::IIRFree_Double(state);
}

// New taps act from the next sample, and refused ones leave the old in place.
TEST(IirSetUpTest, SetTapsReplacesTheTaps) {
  // Both filters have the same shape, which matters because IIRSetTaps_Double is given no counts
  // and the array must match the state it is handed to.
  const Filter before = RandomFilter(2, 2, true, 11);
  const Filter after = RandomFilter(2, 2, true, 12);
  IPP::IIRState_Double* state = Kit<double>::Make(before, nullptr);
  IPP::IIRSetTaps_Double(state, after.taps.data());
  std::vector<double> refused = after.taps;
  refused[3] = 0.0;  // a0 of the first section
  // No status comes back, so a refusal shows only in the output, which must still follow `after`.
  IPP::IIRSetTaps_Double(state, refused.data());
  std::vector<double> x(50, 0.0);
  // A unit impulse makes the output the impulse response of the cascade, so it depends on the taps
  // of both sections.
  x[0] = 1.0;
  std::vector<double> y(x.size());
  IPP::IIRFilter_Double(50, x.data(), y.data(), state);
  const std::vector<double> expected = DirectForm(after, x);
  for (std::size_t n = 0; n < x.size(); ++n)
    EXPECT_NEAR(y[n], expected[n], 1e-12) << n;
  IPP::IIRFree_Double(state);
}

}  // namespace
