// The double, complex and 16-bit transform kinds against a direct DFT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "foundation/kit/transforms/fft.h"
#include "tests/foundation/kit/transforms/reference_dft.h"

namespace {

using oskel_test::RelativeRmsError;
using Complex = std::complex<double>;

// Bounds on the relative RMS error. The float bound is only a few single-precision roundings wide,
// so it leaves little room for extra error in a transform.
constexpr double kFloatTolerance = 3e-7;
constexpr double kDoubleTolerance = 1e-12;

// A set-up of one kind with its work buffer, which starts one byte past a block
// so that the transform has to align it.
template <class State>
class KindSetUp {
 public:
  using Init = void (*)(State**, int);
  using BufSize = void (*)(const State*, int*);
  using Free = void (*)(State*);

  // The buffer size is asked of the finished set-up, so init has to run first. One byte more than
  // requested is allocated because Buffer() skips the first: for 100 bytes, 101 are held and 100
  // remain past the offset.
  KindSetUp(int order, Init init, BufSize bufSize, Free free) : free_(free) {
    init(&setUp_, order);
    int bytes = 0;
    bufSize(setUp_, &bytes);
    work_.resize(static_cast<std::size_t>(bytes) + 1);
  }
  // The destructor frees setUp_, so a copied object would free the same set-up a second time.
  KindSetUp(const KindSetUp&) = delete;
  KindSetUp& operator=(const KindSetUp&) = delete;
  ~KindSetUp() { free_(setUp_); }

  const State* SetUp() const { return setUp_; }
  // A request for zero bytes leaves just the padding byte in work_, and the transform is then
  // given a null buffer instead of a pointer to nothing usable.
  std::uint8_t* Buffer() { return work_.size() > 1 ? work_.data() + 1 : nullptr; }

 private:
  Free free_;
  State* setUp_ = nullptr;
  std::vector<std::uint8_t> work_;
};

// One complex kind as a map from points to bins: run(x, order, inverse, inPlace).
struct ComplexKind {
  const char* name;
  double tolerance;
  // The two flags are easy to swap at a call: the first picks the inverse, the second makes source
  // and destination the same memory. Points go in and come out as double, whatever precision the
  // kind works in.
  std::function<std::vector<Complex>(const std::vector<Complex>&, int, bool, bool)> run;
};

// T and State must be named by the caller, since neither can be deduced from these parameters. The
// types of forward and inverse are deduced and have to match, because one conditional expression
// picks between them.
template <typename T, class State, class Forward, class Inverse>
ComplexKind Interleaved(const char* name, double tolerance, typename KindSetUp<State>::Init init,
                        typename KindSetUp<State>::BufSize bufSize,
                        typename KindSetUp<State>::Free free, Forward forward, Inverse inverse) {
  return {name, tolerance,
          [=](const std::vector<Complex>& x, int order, bool isInverse, bool inPlace) {
            // Each run makes its own set-up and frees it on return. The lambda captures the
            // function pointers by value, so it stays valid after Interleaved has returned.
            KindSetUp<State> setUp(order, init, bufSize, free);
            // For the float kind this rounds the double points to single precision, so that
            // rounding is part of the error held against the tolerance.
            std::vector<std::complex<T>> src(x.begin(), x.end());
            std::vector<std::complex<T>> dst(x.size());
            std::complex<T>* to = inPlace ? src.data() : dst.data();
            (isInverse ? inverse : forward)(src.data(), to, setUp.SetUp(), setUp.Buffer());
            return std::vector<Complex>(to, to + x.size());
          }};
}

template <typename T, class State, class Forward, class Inverse>
ComplexKind Deinterleaved(const char* name, double tolerance, typename KindSetUp<State>::Init init,
                          typename KindSetUp<State>::BufSize bufSize,
                          typename KindSetUp<State>::Free free, Forward forward, Inverse inverse) {
  // Follows the same steps as the interleaved form, but real and imaginary parts travel in
  // separate arrays. In place therefore means that each part overwrites its own input array.
  return {name, tolerance,
          [=](const std::vector<Complex>& x, int order, bool isInverse, bool inPlace) {
            KindSetUp<State> setUp(order, init, bufSize, free);
            std::vector<T> re(x.size());
            std::vector<T> im(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
              re[i] = static_cast<T>(x[i].real());
              im[i] = static_cast<T>(x[i].imag());
            }
            std::vector<T> outRe(x.size());
            std::vector<T> outIm(x.size());
            T* toRe = inPlace ? re.data() : outRe.data();
            T* toIm = inPlace ? im.data() : outIm.data();
            (isInverse ? inverse : forward)(re.data(), im.data(), toRe, toIm, setUp.SetUp(),
                                            setUp.Buffer());
            // The parts are zipped back into complex points, so that both layouts can be compared
            // with the same reference.
            std::vector<Complex> result;
            for (std::size_t i = 0; i < x.size(); ++i)
              result.emplace_back(toRe[i], toIm[i]);
            return result;
          }};
}

std::vector<ComplexKind> ComplexKinds() {
  using namespace IPP;
  // Each entry ties one state type to its own init, size, free and transform functions. The test
  // that walks this table covers a new kind as soon as it has an entry here.
  return {
      Interleaved<float, FFTState_Complex_Float>(
          "Complex_Float", kFloatTolerance, FFTInitAlloc_Complex_Float, FFTGetBufSize_Complex_Float,
          FFTFree_Complex_Float, FFTForward_Complex_Float, FFTInverse_Complex_Float),
      Interleaved<double, FFTState_Complex_Double>(
          "Complex_Double", kDoubleTolerance, FFTInitAlloc_Complex_Double,
          FFTGetBufSize_Complex_Double, FFTFree_Complex_Double, FFTForward_Complex_Double,
          FFTInverse_Complex_Double),
      Deinterleaved<float, FFTState_Complex_Float_Deinterleaved>(
          "Complex_Float_Deinterleaved", kFloatTolerance, FFTInitAlloc_Complex_Float_Deinterleaved,
          FFTGetBufSize_Complex_Float_Deinterleaved, FFTFree_Complex_Float_Deinterleaved,
          FFTForward_Complex_Float_Deinterleaved, FFTInverse_Complex_Float_Deinterleaved),
      Deinterleaved<double, FFTState_Complex_Double_Deinterleaved>(
          "Complex_Double_Deinterleaved", kDoubleTolerance,
          FFTInitAlloc_Complex_Double_Deinterleaved, FFTGetBufSize_Complex_Double_Deinterleaved,
          FFTFree_Complex_Double_Deinterleaved, FFTForward_Complex_Double_Deinterleaved,
          FFTInverse_Complex_Double_Deinterleaved),
  };
}

std::vector<Complex> RandomPoints(std::size_t n, unsigned seed) {
  const std::vector<double> re = oskel_test::RandomSamples<double>(n, seed);
  // The offset keeps the imaginary parts on a different seed from the real ones. Seeds 10 to 21
  // are used below, so the two ranges do not meet.
  const std::vector<double> im = oskel_test::RandomSamples<double>(n, seed + 1000);
  std::vector<Complex> x;
  for (std::size_t i = 0; i < n; ++i)
    x.emplace_back(re[i], im[i]);
  return x;
}

TEST(FftComplexTest, ForwardAndInverseMatchDirectDft) {
  for (const ComplexKind& kind : ComplexKinds()) {
    // Order 0 is the single-point transform, where the output equals the input in both directions.
    for (int order : {0, 1, 2, 3, 4, 5, 8, 11}) {
      const std::size_t n = std::size_t{1} << order;
      const std::vector<Complex> x = RandomPoints(n, 10 + order);
      const std::vector<Complex> forward = oskel_test::Dft(x, -1);
      std::vector<Complex> inverse = oskel_test::Dft(x, +1);
      // The reference sum is unscaled while the inverse under test includes the factor 1/n, so the
      // reference is divided to match.
      for (Complex& v : inverse)
        v /= static_cast<double>(n);
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << kind.name << " order " << order
                                        << (inPlace ? ", in place" : ", out of place"));
        EXPECT_LE(RelativeRmsError(kind.run(x, order, false, inPlace), forward), kind.tolerance);
        EXPECT_LE(RelativeRmsError(kind.run(x, order, true, inPlace), inverse), kind.tolerance);
      }
    }
  }
}

TEST(FftComplexTest, RefusesOrdersOutsideTheRange) {
  // A refused order is reported only through the pointer. It starts null, so the checks hold
  // whether init leaves it alone or clears it.
  IPP::FFTState_Complex_Double_Deinterleaved* setUp = nullptr;
  IPP::FFTInitAlloc_Complex_Double_Deinterleaved(&setUp, 31);
  EXPECT_EQ(setUp, nullptr);
  IPP::FFTInitAlloc_Complex_Double_Deinterleaved(&setUp, -1);
  EXPECT_EQ(setUp, nullptr);
}

// The real double kind in its packed layout.
TEST(FftDoubleTest, ForwardAndInverseMatchDirectDft) {
  for (int order = 0; order <= 12; ++order) {
    const std::size_t n = std::size_t{1} << order;
    const std::vector<double> x = oskel_test::RandomSamples<double>(n, 300 + order);
    const std::vector<Complex> reference = oskel_test::Dft(oskel_test::ToComplex(x), -1);
    // The packed layout holds n/2 + 1 complex bins: n = 8 gives 10 values for bins 0 to 4. A
    // single point has just bin 0, hence 2 values, where n + 2 would give 3.
    const std::size_t values = n == 1 ? 2 : n + 2;
    std::vector<double> packed;
    // The bins above n/2 are left out because for real input they are the conjugates of the lower
    // ones.
    for (std::size_t k = 0; 2 * k < values; ++k) {
      packed.push_back(reference[k].real());
      packed.push_back(reference[k].imag());
    }
    KindSetUp<IPP::FFTState_Double> setUp(order, IPP::FFTInitAlloc_Double,
                                          IPP::FFTGetBufSize_Double, IPP::FFTFree_Double);
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "order " << order << (inPlace ? ", in place" : ""));
      // Sized for the spectrum rather than the frame: in place, the forward transform writes two
      // values more than it reads when n > 1.
      std::vector<double> data(values);
      std::copy(x.begin(), x.end(), data.begin());
      std::vector<double> out(values);
      double* to = inPlace ? data.data() : out.data();
      IPP::FFTForward_Double(data.data(), to, setUp.SetUp(), setUp.Buffer());
      EXPECT_LE(RelativeRmsError(std::vector<double>(to, to + values), packed), kDoubleTolerance);

      // The inverse starts from the reference spectrum, not from the forward result, so an error
      // in one direction cannot hide or worsen one in the other. The refill is also needed because
      // the in-place forward run has overwritten data.
      std::copy(packed.begin(), packed.end(), data.begin());
      IPP::FFTInverse_Double(data.data(), to, setUp.SetUp(), setUp.Buffer());
      // Only the first n values are the frame; in place, the tail still holds what is left of the
      // spectrum.
      EXPECT_LE(RelativeRmsError(std::vector<double>(to, to + n), x), kDoubleTolerance);
    }
  }
}

// ---- 16-bit integers.

class FftShort {
 public:
  explicit FftShort(int order)
      : points_(std::size_t{1} << order),
        setUp_(order, IPP::FFTInitAlloc_Short, IPP::FFTGetBufSize_Short, IPP::FFTFree_Short) {}

  // Divides the spectrum by 2^scale before rounding to 16 bits; a negative scale multiplies. The
  // result has the packed layout, points_ + 2 values long.
  std::vector<std::int16_t> Forward(const std::vector<std::int16_t>& x, int scale) {
    std::vector<std::int16_t> out(points_ + 2);
    IPP::FFTForward_Short(x.data(), out.data(), setUp_.SetUp(), setUp_.Buffer(), scale);
    return out;
  }
  // Applies 1/n and then the factor 2^-scale, so scale 0 is the plain inverse DFT. The spectrum
  // must hold points_ + 2 values.
  std::vector<std::int16_t> Inverse(const std::vector<std::int16_t>& spectrum, int scale) {
    std::vector<std::int16_t> out(points_);
    IPP::FFTInverse_Short(spectrum.data(), out.data(), setUp_.SetUp(), setUp_.Buffer(), scale);
    return out;
  }

 private:
  std::size_t points_;
  KindSetUp<IPP::FFTState_Short> setUp_;
};

// Every value must be the exact one rounded: within half a unit of it, with a
// hair for the rounding of the reference itself at exact halves.
void ExpectRounded(const std::vector<std::int16_t>& actual, const std::vector<double>& exact) {
  // The assertion leaves this helper at once on a length mismatch, before the loop could index
  // past the shorter vector.
  ASSERT_EQ(actual.size(), exact.size());
  for (std::size_t i = 0; i < exact.size(); ++i)
    EXPECT_NEAR(actual[i], exact[i], 0.5 + 1e-9) << "value " << i;
}

TEST(FftShortTest, ScaledSpectrumIsTheRoundedDft) {
  struct Case {
    int order;
    int scale;
  };
  // With samples within 40 of zero, no case can saturate: a bin part is at most n * 40 before
  // scaling, and the largest scaled one is 64 * 40 * 4 = 10240 for order 6, scale -2. Rounding is
  // thus the sole difference from the exact values.
  for (const Case c : {Case{3, 0}, {6, 3}, {6, -2}, {9, 9}}) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << ", scale " << c.scale);
    const std::size_t n = std::size_t{1} << c.order;
    // Seeding by order gives both order 6 cases the same frame under different scales.
    std::mt19937 random(c.order);
    std::uniform_int_distribution<int> sample(-40, 40);
    std::vector<std::int16_t> x(n);
    for (std::int16_t& v : x)
      v = static_cast<std::int16_t>(sample(random));
    std::vector<Complex> points(x.begin(), x.end());
    const std::vector<Complex> reference = oskel_test::Dft(points, -1);
    std::vector<double> exact;
    for (std::size_t k = 0; k <= n / 2; ++k) {
      // ldexp multiplies by a power of two, which is exact here, so the reference gains no
      // rounding of its own.
      exact.push_back(std::ldexp(reference[k].real(), -c.scale));
      exact.push_back(std::ldexp(reference[k].imag(), -c.scale));
    }
    FftShort fft(c.order);
    const std::vector<std::int16_t> spectrum = fft.Forward(x, c.scale);
    ExpectRounded(spectrum, exact);

    // Back from that spectrum: the inverse DFT of exactly those integers.
    std::vector<Complex> bins(n);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      bins[k] = {static_cast<double>(spectrum[2 * k]), static_cast<double>(spectrum[2 * k + 1])};
      // Restores the upper half from conjugate symmetry; for n = 8, bins 1 to 3 fill 7 to 5. Bins
      // 0 and n/2 are their own mirrors and are skipped.
      if (k > 0 && k < n / 2) bins[n - k] = std::conj(bins[k]);
    }
    // A self-mirrored bin has to be real for the sequence to come back real, and only the real
    // part is read below.
    bins[0].imag(0.0);
    bins[n / 2].imag(0.0);
    const std::vector<Complex> back = oskel_test::Dft(bins, +1);
    std::vector<double> exactBack;
    // Dividing by n supplies the inverse's own factor, and ldexp by -1 halves the result to match
    // the scale of 1 passed to Inverse.
    exactBack.reserve(back.size());
    for (const Complex& v : back)
      exactBack.push_back(std::ldexp(v.real() / n, -1));
    ExpectRounded(fft.Inverse(spectrum, 1), exactBack);
  }
}

TEST(FftShortTest, RoundsHalvesToEvenAndSaturates) {
  FftShort pair(1);
  // Bins 3 and -1 halved: 1.5 -> 2, -0.5 -> 0; then 5 -> 2.5 -> 2.
  EXPECT_EQ(pair.Forward({1, 2}, 1), (std::vector<std::int16_t>{2, 0, 0, 0}));
  // This is the tie that tells the rule apart: 1.5 goes to 2 under rounding up as well, while 2.5
  // would then give 3.
  EXPECT_EQ(pair.Forward({2, 3}, 1), (std::vector<std::int16_t>{2, 0, 0, 0}));

  FftShort eight(3);
  const std::vector<std::int16_t> high(8, 30000);
  const std::vector<std::int16_t> low(8, -30000);
  // The sum 8 * 30000 = 240000 is beyond 16 bits and clamps to the nearest limit. With scale 3 it
  // becomes 30000 and survives, which shows that clamping comes after scaling.
  EXPECT_EQ(eight.Forward(high, 0)[0], 32767);
  EXPECT_EQ(eight.Forward(low, 0)[0], -32768);
  EXPECT_EQ(eight.Forward(high, 3)[0], 30000);
}

}  // namespace
