/*
 * Designs filters with Fir and judges them from the outside, by tap positions and by a frequency
 * response summed directly, so the measurements use no FFT of their own. Control runs in a fixed
 * order: the transform sizes are added first, then DesignFromMagnitude turns n/2 + 1 magnitudes
 * into taps, and MinimumPhase may rework such taps in place. Where a needed transform is absent,
 * the tests expect the caller's buffer to stay as it was. The last test runs the same design
 * through a provider and compares it with a Fir that has none.
 */
#include "dsp/design/fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

#include "tests/dsp/design/fake_provider.h"

namespace {

using DSP::Fir;

// Frequency response of taps at `cycles` per sample, by direct summation.
std::complex<double> Response(std::span<const float> taps, double cycles) {
  std::complex<double> sum = 0.0;
  for (std::size_t k = 0; k < taps.size(); ++k) {
    sum += static_cast<double>(taps[k]) *
           std::polar(1.0, -2.0 * std::numbers::pi * cycles * static_cast<double>(k));
  }
  return sum;
}

// An amplitude of 0 gives minus infinity, which still passes the stop-band check for being below a
// limit.
double Db(double amplitude) {
  return 20.0 * std::log10(amplitude);
}

std::size_t LargestTap(std::span<const float> taps) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < taps.size(); ++k) {
    // The strict comparison keeps the earliest tap on a tie.
    if (std::abs(taps[k]) > std::abs(taps[best])) best = k;
  }
  return best;
}

// 1 up to bin `passEnd`, a raised-cosine fall to 0 at bin `stopStart`, 0 above.
std::vector<float> LowPassTarget(unsigned n, unsigned passEnd, unsigned stopStart) {
  // The elements start at 0, so bins from stopStart up need no branch of their own in the loop.
  std::vector<float> target(n / 2 + 1);
  for (unsigned k = 0; k <= n / 2; ++k) {
    if (k <= passEnd) {
      target[k] = 1.0f;
    } else if (k < stopStart) {
      // This branch implies passEnd < k < stopStart, so neither unsigned subtraction wraps and the
      // divisor is not 0. The cast makes the division fractional: with edges 40 and 72, bin 56
      // gives x = 16 / 32 = 0.5 and a target of 0.5.
      const double x = static_cast<double>(k - passEnd) / (stopStart - passEnd);
      target[k] = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
    }
  }
  return target;
}

TEST(FirCache, PrepareForLengthAddsTheLengthAndItsDouble) {
  Fir fir;
  fir.PrepareForLength(1024);
  IPP::FFTState_Float* const single = fir.FindRealFFT(1024);
  IPP::FFTState_Float* const doubled = fir.FindRealFFT(2048);
  ASSERT_NE(single, nullptr);
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(fir.FindRealFFT(512), nullptr);
  EXPECT_EQ(fir.FindRealFFT(4096), nullptr);

  // Preparing the same length again must keep the existing set-ups, because pointers handed out
  // earlier would otherwise go stale.
  fir.PrepareForLength(1024);
  EXPECT_EQ(fir.FindRealFFT(1024), single);
  EXPECT_EQ(fir.FindRealFFT(2048), doubled);
}

TEST(FirCache, CopiesTakeTheSizesOfTheirSource) {
  Fir source({64}, {256});
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
  Fir copy(source);
  EXPECT_NE(copy.FindRealFFT(64), nullptr);
  EXPECT_NE(copy.FindRealFFT(64), source.FindRealFFT(64));  // a set-up of its own
  EXPECT_NE(copy.FindComplexFFT(256), nullptr);

  Fir assigned({32}, {});
  assigned = source;
  // The source was given only 64, so finding 128 shows that a constructor length also brings its
  // double. Assignment replaces the sizes instead of merging them, hence no 32 afterwards.
  EXPECT_NE(assigned.FindRealFFT(128), nullptr);
  EXPECT_EQ(assigned.FindRealFFT(32), nullptr);
  EXPECT_EQ(assigned.FindRealFFT(16), nullptr);
}

TEST(FirMagnitudeDesign, FlatMagnitudeGivesACentredImpulse) {
  constexpr unsigned kLength = 64;
  Fir fir;
  fir.PrepareForLength(kLength);
  const std::vector<float> ones(kLength / 2 + 1, 1.0f);
  // The 5.0 fill exposes a tap that was never written. With no output length given, the peak
  // belongs at 64 / 2 - 1 = 31, the middle of the first 63 taps.
  std::vector<float> taps(kLength, 5.0f);
  fir.DesignFromMagnitude(ones.data(), kLength, 9.0f, taps.data());
  for (unsigned k = 0; k < kLength; ++k) {
    EXPECT_NEAR(taps[k], k == kLength / 2 - 1 ? 1.0f : 0.0f, 1e-6f) << "tap " << k;
  }
}

TEST(FirMagnitudeDesign, OutputLengthPlacesTheCentre) {
  constexpr unsigned kLength = 64;
  Fir fir;
  fir.PrepareForLength(kLength);
  const std::vector<float> ones(kLength / 2 + 1, 1.0f);
  // An explicit length puts the centre at outLength / 2: tap 15 for 31, 16 for 32 and 32 for 64.
  // Passing 64 therefore differs from leaving the argument out, which centres the same design on
  // tap 31.
  for (const unsigned outLength : {31u, 32u, 64u}) {
    std::vector<float> taps(kLength, 5.0f);
    fir.DesignFromMagnitude(ones.data(), kLength, 9.0f, taps.data(), nullptr, outLength);
    // An even window has no sample at its middle, so its peak is below 1 there.
    EXPECT_NEAR(taps[outLength / 2], 1.0f, outLength % 2 == 1 ? 1e-6f : 0.01f);
    for (unsigned k = 0; k < outLength; ++k) {
      if (k != outLength / 2) {
        EXPECT_NEAR(taps[k], 0.0f, 1e-6f) << "length " << outLength << " tap " << k;
      }
    }
    for (unsigned k = outLength; k < kLength; ++k) {
      EXPECT_EQ(taps[k], 5.0f);
    }
  }
}

TEST(FirMagnitudeDesign, LinearPhaseAddsItsDelay) {
  constexpr unsigned kLength = 128;
  constexpr int kDelay = 5;
  Fir fir;
  fir.PrepareForLength(kLength);
  const std::vector<float> ones(kLength / 2 + 1, 1.0f);
  std::vector<float> phase(kLength / 2 + 1);
  for (unsigned k = 0; k < phase.size(); ++k) {
    // A delay of d samples is a phase of -2 pi k d / n at bin k, given here without wrapping: the
    // last bin, 64, holds -5 pi. The peak should move from tap 63 to tap 68.
    phase[k] = static_cast<float>(-2.0 * std::numbers::pi * k * kDelay / kLength);
  }
  std::vector<float> taps(kLength);
  fir.DesignFromMagnitude(ones.data(), kLength, 4.0f, taps.data(), phase.data());
  const std::size_t peak = LargestTap(taps);
  EXPECT_EQ(peak, kLength / 2 - 1 + kDelay);
  for (std::size_t k = 0; k < kLength; ++k) {
    if (k != peak) {
      EXPECT_NEAR(taps[k], 0.0f, 1e-5f) << "tap " << k;
    }
  }
}

TEST(FirMagnitudeDesign, LowPassMeetsItsTarget) {
  constexpr unsigned kLength = 512;
  constexpr unsigned kPassEnd = 40;
  constexpr unsigned kStopStart = 72;
  Fir fir;
  fir.PrepareForLength(kLength);
  const std::vector<float> target = LowPassTarget(kLength, kPassEnd, kStopStart);
  std::vector<float> taps(kLength);
  fir.DesignFromMagnitude(target.data(), kLength, 9.0f, taps.data());

  EXPECT_EQ(taps[kLength - 1], 0.0f);
  // The symmetry is about tap 255, pairing tap 0 with 510 and 254 with 256. Tap 511 has no
  // partner, which is why it must be exactly 0.
  for (unsigned k = 0; k < kLength / 2 - 1; ++k) {
    EXPECT_NEAR(taps[k], taps[kLength - 2 - k], 1e-7f) << "not symmetric at " << k;
  }
  // Away from the transition the measured gain follows the target.
  for (unsigned k = 0; k <= kPassEnd - 8; ++k) {
    EXPECT_NEAR(Db(std::abs(Response(taps, static_cast<double>(k) / kLength))), 0.0, 0.001)
        << "bin " << k;
  }
  // Half way down the transition, where the window's smoothing of the target
  // cancels out.
  const double middle = (kPassEnd + kStopStart) / 2.0 / kLength;
  EXPECT_NEAR(std::abs(Response(taps, middle)), 0.5, 1e-4);
  // The sweep starts at bin 80, clear of the transition, and moves in quarter bins so that ripple
  // between the design's own bins is measured too.
  for (double cycles = (kStopStart + 8.0) / kLength; cycles <= 0.5; cycles += 0.25 / kLength) {
    EXPECT_LT(Db(std::abs(Response(taps, cycles))), -80.0) << "at " << cycles;
  }
}

TEST(FirMagnitudeDesign, WritesNothingWithoutItsTransform) {
  struct Case {
    const char* what;
    unsigned length;
    unsigned outLength;
  };
  const Case cases[] = {
      {"a size never added", 256, 0},
      {"a size that is not a power of two", 96, 0},
      {"an output longer than the design", 64, 65},
  };
  Fir fir;
  // This adds 64 and 128 only, so 256 stays unknown. The 96 requested next must not become usable
  // for a design either.
  fir.PrepareForLength(64);
  fir.AddRealFFT(96);
  for (const Case& c : cases) {
    const std::vector<float> ones(c.length / 2 + 1, 1.0f);
    // One extra element keeps an output of 65 inside the buffer, so a design that wrongly ran
    // would show as changed values and not as an overrun.
    std::vector<float> taps(c.length + 1, 5.0f);
    fir.DesignFromMagnitude(ones.data(), c.length, 9.0f, taps.data(), nullptr, c.outLength);
    for (const float tap : taps) {
      ASSERT_EQ(tap, 5.0f) << c.what;
    }
  }
}

TEST(FirMinimumPhase, KeepsTheMagnitudeAndMovesTheEnergyForward) {
  constexpr unsigned kLength = 256;
  Fir fir;
  fir.PrepareForLength(kLength);
  fir.AddComplexFFT(8 * kLength);
  const std::vector<float> target = LowPassTarget(kLength, 20, 36);
  std::vector<float> linear(kLength);
  fir.DesignFromMagnitude(target.data(), kLength, 9.0f, linear.data());
  // The last tap of the design is the zero without a partner; dropping it leaves the 255 symmetric
  // taps.
  std::vector<double> taps(linear.begin(), linear.end() - 1);
  fir.MinimumPhase(taps.data(), kLength - 1, 8 * kLength);
  const std::vector<float> minimum(taps.begin(), taps.end());

  for (double cycles = 0.0; cycles <= 0.5; cycles += 0.25 / kLength) {
    const double before = Db(std::abs(Response(linear, cycles)));
    // Deep in the stop band a tiny absolute error is a large one in decibels, so the 0.01 dB
    // comparison stops at -60 dB.
    if (before < -60.0) continue;
    EXPECT_NEAR(Db(std::abs(Response(minimum, cycles))), before, 0.01) << "at " << cycles;
  }
  double early = 0.0;
  double total = 0.0;
  for (std::size_t k = 0; k < minimum.size(); ++k) {
    const double energy = static_cast<double>(minimum[k]) * minimum[k];
    total += energy;
    // The first 64 taps must hold nearly all the energy. The linear-phase input would fail this,
    // as its peak sits at tap 127.
    if (k < kLength / 4) early += energy;
  }
  EXPECT_GT(early / total, 0.999);
}

TEST(FirMinimumPhase, FindsTheMinimumPhaseTwinOfATwoTapFilter) {
  // 1 - 0.5 z^-1 has its zero inside the unit circle; -0.5 + z^-1 has the same
  // magnitude with the zero reflected outside.
  struct Case {
    const char* what;
    double first;
    double second;
  };
  const Case cases[] = {{"minimum phase already", 1.0, -0.5}, {"maximum phase", -0.5, 1.0}};
  Fir fir;
  fir.AddComplexFFT(256);
  for (const Case& c : cases) {
    // Both cases must end as 1, -0.5. The second has its zero at z = 2, which is reflected to 1/2;
    // the gain stays 0.5 at zero frequency and 1.5 at half the sample rate.
    double taps[2] = {c.first, c.second};
    fir.MinimumPhase(taps, 2, 256);
    EXPECT_NEAR(taps[0], 1.0, 1e-9) << c.what;
    EXPECT_NEAR(taps[1], -0.5, 1e-9) << c.what;

    float floatTaps[2] = {static_cast<float>(c.first), static_cast<float>(c.second)};
    fir.MinimumPhase(floatTaps, 2, 256);
    EXPECT_NEAR(floatTaps[0], 1.0f, 1e-6f) << c.what;
    EXPECT_NEAR(floatTaps[1], -0.5f, 1e-6f) << c.what;
  }
}

TEST(FirMinimumPhase, LeavesTheTapsWithoutItsTransform) {
  Fir fir;
  fir.AddComplexFFT(128);
  fir.AddComplexFFT(100);
  for (const unsigned fftSize : {256u, 100u}) {
    // Both zeros of these taps lie outside the unit circle, so a conversion that did run would
    // change them. Exact comparison works because no arithmetic should touch the values.
    double taps[3] = {-0.25, 0.5, 1.0};
    fir.MinimumPhase(taps, 3, fftSize);
    EXPECT_EQ(taps[0], -0.25);
    EXPECT_EQ(taps[1], 0.5);
    EXPECT_EQ(taps[2], 1.0);
  }
}

TEST(FirProvider, DesignsWithTheProvidersTransformsAndScratch) {
  constexpr unsigned kLength = 256;
  const std::vector<float> target = LowPassTarget(kLength, 30, 50);
  Fir own;
  own.PrepareForLength(kLength);
  std::vector<float> expected(kLength);
  own.DesignFromMagnitude(target.data(), kLength, 9.0f, expected.data());

  // Declared outside the inner block so that it outlives the Fir that is given its address.
  FakeProvider provider;
  {
    Fir provided(&provider);
    provided.PrepareForLength(kLength);
    // The provider is asked by power of two: 8 stands for 256 and 9 for its double, 512.
    EXPECT_TRUE(provider.prepared.contains(8));
    EXPECT_TRUE(provider.prepared.contains(9));
    EXPECT_FALSE(provider.notified.empty());
    std::vector<float> taps(kLength);
    provided.DesignFromMagnitude(target.data(), kLength, 9.0f, taps.data());
    EXPECT_GT(provider.gets, 0);
    EXPECT_GT(provider.allocations, 0);
    for (unsigned k = 0; k < kLength; ++k) {
      EXPECT_FLOAT_EQ(taps[k], expected[k]) << "tap " << k;
    }

    provided.AddComplexFFT(512);
    double minimum[2] = {-0.5, 1.0};
    provided.MinimumPhase(minimum, 2, 512);
    EXPECT_NEAR(minimum[0], 1.0, 1e-9);
  }
}

}  // namespace
