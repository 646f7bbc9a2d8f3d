// The FFT objects: sized holders, the 16-bit holder, shared transforms and the
// type-I cosine transform.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "foundation/kit/transforms/dct_holder.h"
#include "foundation/kit/transforms/fft_holder.h"
#include "foundation/kit/transforms/fft_impl.h"
#include "tests/foundation/kit/transforms/reference_dft.h"
#include "tests/support/every_target.h"

namespace {

// The holder's transform against the direct DFT, and back.
void ExpectTransformsPoints(IPP::FFTHolder& holder, int points) {
  // Stops here on a wrong size, because the buffers below are sized from points and the holder
  // would otherwise read or write past them.
  ASSERT_EQ(holder.Points(), points);
  const std::vector<float> x = oskel_test::RandomSamples<float>(points, points);
  std::vector<float> spectrum(points + 2);
  holder.Forward(x.data(), spectrum.data());
  const auto reference = oskel_test::Dft(oskel_test::ToComplex(x), -1);
  std::vector<std::complex<double>> bins;
  for (int k = 0; k <= points / 2; ++k)
    bins.emplace_back(spectrum[2 * k], spectrum[2 * k + 1]);
  // The reference has all N bins, the holder only 0 to N/2, so the reference is cut to its first
  // points / 2 + 1 entries.
  EXPECT_LE(oskel_test::RelativeRmsError(
                bins, std::vector<std::complex<double>>(reference.begin(),
                                                        reference.begin() + points / 2 + 1)),
            3e-7);
  std::vector<float> back(points);
  holder.Inverse(spectrum.data(), back.data());
  // Twice the forward bound, as the round trip gathers the error of two transforms.
  EXPECT_LE(oskel_test::RelativeRmsError(back, x), 6e-7);
}

TEST(FFTHolderTest, RoundsTheSizeUpToAPowerOfTwoOfAtLeastTwo) {
  struct Case {
    int size;
    int points;
  };
  for (const Case c : {Case{1, 2}, {2, 2}, {3, 4}, {8, 8}, {1000, 1024}, {1024, 1024}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    IPP::FFTHolder holder(c.size);
    // Size() keeps the requested number, such as 1000, while Points() gives the rounded transform
    // length, 1024.
    EXPECT_EQ(holder.Size(), c.size);
    ExpectTransformsPoints(holder, c.points);
  }
}

TEST(FFTHolderTest, ConstantFrameHasOnlyDc) {
  IPP::FFTHolder holder(8);
  const std::vector<float> ones(8, 1.0f);
  std::vector<float> spectrum(10, -1.0f);
  holder.Forward(ones.data(), spectrum.data());
  EXPECT_EQ(spectrum, (std::vector<float>{8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // In place, back to the frame.
  holder.Inverse(spectrum.data(), spectrum.data());
  // The spectrum has two values more than the frame, so only the first eight are compared.
  EXPECT_EQ(std::vector<float>(spectrum.begin(), spectrum.begin() + 8), ones);
}

TEST(FFTHolderTest, CopiesAndMovesOwnTheirSetUps) {
  IPP::FFTHolder empty;
  EXPECT_EQ(empty.Points(), 0);
  IPP::FFTHolder copyOfEmpty(empty);
  // Size 0 is the exception to rounding up to two points: the holder stays empty.
  copyOfEmpty.SetSize(0);
  EXPECT_EQ(copyOfEmpty.Points(), 0);

  auto original = std::make_unique<IPP::FFTHolder>(64);
  IPP::FFTHolder copy(*original);
  IPP::FFTHolder assigned(16);
  // The target already holds a 16-point set-up, so this covers replacing one as well as copying.
  assigned = *original;
  // The source is resized and then destroyed before the copies run. A copy that merely pointed at
  // the source's set-up would show the wrong size or use freed memory.
  original->SetSize(256);
  ExpectTransformsPoints(*original, 256);
  original.reset();
  ExpectTransformsPoints(copy, 64);
  ExpectTransformsPoints(assigned, 64);

  IPP::FFTHolder moved(std::move(copy));
  ExpectTransformsPoints(moved, 64);
  EXPECT_EQ(copy.Points(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  assigned = IPP::FFTHolder();
  EXPECT_EQ(assigned.Points(), 0);
  assigned.SetSize(0);
  EXPECT_EQ(assigned.Points(), 0);
}

TEST(FFTHolderShortTest, ScalesRoundsAndComesBack) {
  IPP::FFTHolderShort holder(8);
  const std::vector<std::int16_t> x = {100, 100, 100, 100, 100, 100, 100, 100};
  std::vector<std::int16_t> spectrum(10);
  holder.Forward(x.data(), spectrum.data(), 3);  // 800 / 8
  EXPECT_EQ(spectrum, (std::vector<std::int16_t>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<std::int16_t> back(8);
  // The scaling must happen before rounding: 100 / 8 = 12.5 times 8 is 100, whereas rounding 12.5
  // to 12 first would give 96.
  holder.Inverse(spectrum.data(), back.data(), -3);  // 100 / 8 * 8
  EXPECT_EQ(back, x);
}

TEST(FFTImplTest, OrderComesFromTheSizeOrIsGiven) {
  EXPECT_EQ((IPP::FFTImpl<IPP::FFTState_Float, float>(5, 1).Order()), 0);
  // The order is the power of two that covers the size: 1000 needs 2^10 = 1024.
  EXPECT_EQ((IPP::FFTImpl<IPP::FFTState_Float, float>(0, 1000).Order()), 10);
  auto fft = std::make_shared<IPP::FFTImpl<IPP::FFTState_Float, float>>(9, 0);
  ASSERT_EQ(fft->Order(), 9);
  const std::vector<float> x = oskel_test::RandomSamples<float>(512, 3);
  std::vector<float> spectrum(514);
  fft->Forward(x.data(), spectrum.data());
  // Bin 37 sits at indexes 2 * 37 = 74 and 75 of the packed spectrum.
  const auto reference = oskel_test::DftBin(oskel_test::ToComplex(x), 37, -1);
  EXPECT_NEAR(spectrum[74], reference.real(), 1e-4);
  EXPECT_NEAR(spectrum[75], reference.imag(), 1e-4);

  IPP::FFTImpl<IPP::FFTState_Double, double> twin(9, 0);
  // Widening float to double is exact, so the reference computed from the float samples also
  // serves the double transform.
  const std::vector<double> xd(x.begin(), x.end());
  std::vector<double> spectrumDouble(514);
  twin.Forward(xd.data(), spectrumDouble.data());
  EXPECT_NEAR(spectrumDouble[74], reference.real(), 1e-11);
  EXPECT_NEAR(spectrumDouble[75], reference.imag(), 1e-11);
  std::vector<double> back(512);
  twin.Inverse(spectrumDouble.data(), back.data());
  EXPECT_LE(oskel_test::RelativeRmsError(back, xd), 1e-12);
}

// y[k] = (x[0] + (-1)^k x[M]) / 2 + sum_{j=1}^{M-1} x[j] cos(pi j k / M).
std::vector<double> DirectDctI(const std::vector<float>& x) {
  // M is one less than the number of samples, so x must not be empty. The end samples are taken
  // with half weight outside the inner loop, which therefore runs from 1 to M - 1.
  const std::size_t m = x.size() - 1;
  std::vector<double> y(m + 1);
  for (std::size_t k = 0; k <= m; ++k) {
    double sum = 0.5 * (x[0] + (k % 2 == 0 ? 1.0 : -1.0) * x[m]);
    for (std::size_t j = 1; j < m; ++j)
      sum +=
          x[j] * std::cos(std::numbers::pi * static_cast<double>(j * k) / static_cast<double>(m));
    y[k] = sum;
  }
  return y;
}

// Lengths below, at and past every vector width the fold and the unfold take,
// on every instruction set.
TEST(DCTHolderTest, MatchesTheDirectSumInAndOutOfPlace) {
  OnEveryInstructionSet([] {
    for (int m : {2, 4, 8, 16, 32, 64, 512, 2048}) {
      SCOPED_TRACE(testing::Message() << "M = " << m);
      IPP::DCTHolder dct;
      // SetSize takes the number of samples, M + 1, not M.
      dct.SetSize(m + 1);
      const std::vector<float> x = oskel_test::RandomSamples<float>(m + 1, m);
      const std::vector<double> expected = DirectDctI(x);
      std::vector<float> y(m + 1);
      dct.Transform(x.data(), y.data());
      std::vector<float> inPlace = x;
      dct.Transform(inPlace.data(), inPlace.data());
      for (int k = 0; k <= m; ++k) {
        // The allowance grows with the root of M, from about 1.4e-5 at M = 2 to 4.5e-4 at 2048.
        ASSERT_NEAR(y[k], expected[k], 1e-5 * std::sqrt(m)) << "output " << k;
        // In-place and out-of-place results must agree bit for bit in value, not merely within a
        // tolerance.
        ASSERT_EQ(inPlace[k], y[k]) << "output " << k;
      }
    }
  });
}

TEST(DCTHolderTest, OnesGiveOnlyTheFirstOutput) {
  OnEveryInstructionSet([] {
    IPP::DCTHolder dct;
    dct.SetSize(9);
    const std::vector<float> ones(9, 1.0f);
    std::vector<float> y(9);
    dct.Transform(ones.data(), y.data());
    // The ends give (1 + 1) / 2 = 1 and the seven inner samples add 7. For even k above 0 the
    // inner cosines sum to -1 and cancel the ends; for odd k both parts are zero.
    EXPECT_FLOAT_EQ(y[0], 8.0f);
    for (int k = 1; k <= 8; ++k)
      EXPECT_NEAR(y[k], 0.0f, 1e-6) << "output " << k;
  });
}

}  // namespace
