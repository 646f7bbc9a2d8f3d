/*
 * Checks filter designs by measuring them. Digital coefficients are flattened by the Taps
 * overloads and evaluated by the reference Response, while analog sections go through
 * AnalogMagnitude at a frequency in hertz; tables of cases give the gain wanted at chosen
 * frequencies. The bilinear tests tie the two kinds together by comparing transformed analog
 * coefficients with direct digital designs and with the analog curve at the mapped frequency. The
 * remaining tests cover roots, an allpass chain fitted to a spectrum and a clamped ratio. No state
 * passes from one test to the next.
 */
#include "dsp/design/iir_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/design/analog_design.h"
#include "dsp/design/cascade_response.h"
#include "dsp/design/pole_zero.h"
#include "tests/dsp/design/filter_reference.h"

namespace {

using namespace DSP;
using filter_reference::Omega;
using filter_reference::Response;

// Nyquist is 24000 Hz at this rate, so points at 24000 Hz measure the very top of the band and a
// cutoff of 24001 Hz lies just outside it.
constexpr double kRate = 48000.0;
// Amplitude ratios are 10^(dB/20): 6 dB is about 1.995, and 12 dB is its square, about 3.981.
const double kSixDb = std::pow(10.0, 6.0 / 20.0);
const double kTwelveDb = std::pow(10.0, 12.0 / 20.0);

// Lays a section out as order + 1 numerator values followed by order + 1 denominator values, the
// layout that Response, BilinearTransform and the cascade functions are given here. For a biquad
// this puts a0 at index 3.
std::vector<double> Taps(const BiquadCoefficients& c) {
  return {c.b0, c.b1, c.b2, c.a0, c.a1, c.a2};
}

// Gives four values with a0 at index 2, so the order passed along with them must be 1.
std::vector<double> Taps(const FirstOrderCoefficients& c) {
  return {c.b0, c.b1, c.a0, c.a1};
}

// One measurement: the magnitude wanted at hz. The tolerance is absolute and on the linear
// amplitude, not in decibels, and a tolerance of 0 demands exact equality.
struct Point {
  double hz;
  double amplitude;
  double tolerance;
};

struct DigitalCase {
  const char* name;
  BiquadCoefficients section;
  std::vector<Point> points;
};

TEST(DigitalDesigns, MeasuredResponseHasTheDesignedGains) {
  // The gain given to a shelf is the gain at its corner, and the plateau has twice as many
  // decibels: 6 dB at 1000 Hz means 12 dB at the far end. A peaking filter reaches its full 6 dB
  // at the centre. Cutoffs above Nyquist must give exact constants, hence the zero tolerances:
  // low-pass, band-pass and shelf pass the signal unchanged, while the high-pass gives silence.
  const DigitalCase cases[] = {
      {"low-pass",
       DesignLowPass(kRate, 1000, std::sqrt(0.5)),
       {{0, 1, 1e-9}, {1000, std::sqrt(0.5), 1e-6}, {24000, 0, 1e-9}}},
      {"resonant low-pass", DesignLowPass(kRate, 1000, 2), {{1000, 2, 1e-6}}},
      {"high-pass",
       DesignHighPass(kRate, 1000, std::sqrt(0.5)),
       {{0, 0, 1e-9}, {1000, std::sqrt(0.5), 1e-6}, {24000, 1, 1e-9}}},
      {"band-pass",
       DesignBandPass(kRate, 2000, 1),
       {{0, 0, 1e-9}, {2000, 1, 1e-6}, {24000, 0, 1e-9}}},
      {"peaking",
       DesignPeaking(kRate, 1000, 6, 1),
       {{0, 1, 1e-9}, {1000, kSixDb, 1e-6}, {24000, 1, 1e-9}}},
      {"low shelf",
       DesignLowShelf(kRate, 1000, 6, 1),
       {{0, kTwelveDb, 1e-6}, {1000, kSixDb, 1e-6}, {20000, 1, 0.01}}},
      {"high shelf",
       DesignHighShelf(kRate, 1000, 6, 1),
       {{0, 1, 1e-6}, {1000, kSixDb, 1e-6}, {24000, kTwelveDb, 1e-6}}},
      {"low-pass above Nyquist", DesignLowPass(kRate, 24001, 1), {{0, 1, 0}, {9000, 1, 0}}},
      {"high-pass above Nyquist", DesignHighPass(kRate, 24001, 1), {{0, 0, 0}, {9000, 0, 0}}},
      {"band-pass above Nyquist", DesignBandPass(kRate, 30000, 1), {{9000, 1, 0}}},
      {"flat peaking", DesignPeaking(kRate, 1000, 0, 1), {{1000, 1, 0}}},
      {"shelf above Nyquist", DesignHighShelf(kRate, 25000, 6, 1), {{24000, 1, 0}}},
  };
  for (const DigitalCase& c : cases) {
    // Exact equality, because the digital designs must come out already divided by a0; a value
    // merely close to 1 would fail.
    EXPECT_EQ(c.section.a0, 1.0) << c.name;
    for (const Point& p : c.points) {
      const double measured = std::abs(Response(Taps(c.section), 2, 1, Omega(p.hz, kRate)));
      EXPECT_NEAR(measured, p.amplitude, p.tolerance) << c.name << " at " << p.hz << " Hz";
    }
  }
}

// Both filters of a pair share one half-power frequency, so a single w serves the two. Without
// prewarp a cutoff of 10000 Hz lands at 48000 / pi * atan(pi * 10000 / 48000), about 8855 Hz; with
// it the cutoff stays at 10000 Hz.
TEST(FirstOrderDesigns, HalfPowerAtTheCutoffOrItsBilinearImage) {
  for (const double cutoff : {1000.0, 10000.0}) {
    for (const bool prewarp : {true, false}) {
      // Without prewarp the analog cutoff lands where the bilinear map puts it.
      const double halfPower =
          prewarp ? cutoff
                  : kRate / std::numbers::pi * std::atan(std::numbers::pi * cutoff / kRate);
      const double w = Omega(halfPower, kRate);
      const auto low = Taps(DesignFirstOrderLowPass(kRate, cutoff, prewarp));
      const auto high = Taps(DesignFirstOrderHighPass(kRate, cutoff, prewarp));
      EXPECT_NEAR(std::abs(Response(low, 1, 1, w)), std::sqrt(0.5), 1e-6) << cutoff << prewarp;
      EXPECT_NEAR(std::abs(Response(high, 1, 1, w)), std::sqrt(0.5), 1e-6) << cutoff << prewarp;
      // The passband ends are fixed points of the bilinear map: zero frequency for the low-pass
      // and pi for the high-pass. Their gain is therefore 1 with or without prewarp.
      EXPECT_NEAR(std::abs(Response(low, 1, 1, 0.0)), 1.0, 1e-12);
      EXPECT_NEAR(std::abs(Response(high, 1, 1, std::numbers::pi)), 1.0, 1e-12);
    }
  }
  struct Edge {
    double cutoff;
    double low;  // gain of the low-pass everywhere; the high-pass has the other
  };
  // Cutoffs outside the band must give exact constants. Above Nyquist the low-pass passes
  // everything and the high-pass nothing; at zero or below the roles swap, so the two gains add up
  // to 1 in each case.
  for (const Edge e : {Edge{24001, 1}, Edge{0, 0}, Edge{-5, 0}}) {
    for (const double w : {0.0, 1.0, 3.0}) {
      EXPECT_EQ(std::abs(Response(Taps(DesignFirstOrderLowPass(kRate, e.cutoff, true)), 1, 1, w)),
                e.low);
      EXPECT_EQ(std::abs(Response(Taps(DesignFirstOrderHighPass(kRate, e.cutoff, true)), 1, 1, w)),
                1 - e.low);
    }
  }
}

// Same shape as DigitalCase, but the section holds coefficients in s, so its points may lie far
// above any Nyquist limit.
struct AnalogCase {
  const char* name;
  BiquadCoefficients section;
  std::vector<Point> points;
};

TEST(AnalogDesigns, MagnitudeHasTheDesignedGains) {
  // Far points stand in for infinity, and their tolerances leave room for what remains of the
  // slope. The low-pass at 100 times its cutoff has fallen to 1 / 100^2 = 1e-4. The shelves
  // designed by Q must be exactly 1 at 0 dB, unlike those with gain, which are compared within a
  // small tolerance.
  const AnalogCase cases[] = {
      {"low-pass", AnalogLowPass(1000, 2), {{0, 1, 1e-12}, {1000, 2, 1e-9}, {100000, 1e-4, 1e-6}}},
      {"high-pass", AnalogHighPass(1000, 2), {{0, 0, 1e-12}, {1000, 2, 1e-9}, {1e6, 1, 1e-5}}},
      {"peaking", AnalogPeaking(1000, 6, 1), {{1, 1, 1e-5}, {1000, kSixDb, 1e-9}, {1e6, 1, 1e-5}}},
      {"low shelf",
       AnalogLowShelf(1000, 6, 1),
       {{0, kTwelveDb, 1e-5}, {1000, kSixDb, 1e-6}, {1e7, 1, 1e-5}}},
      {"high shelf",
       AnalogHighShelf(1000, 6, 1),
       {{0, 1, 1e-6}, {1000, kSixDb, 1e-6}, {1e7, kTwelveDb, 1e-5}}},
      {"low shelf by Q",
       AnalogLowShelfQ(1000, 6, 0.7),
       {{0, kTwelveDb, 1e-9}, {1000, kSixDb, 1e-6}, {1e7, 1, 1e-5}}},
      {"high shelf by Q",
       AnalogHighShelfQ(1000, 6, 0.7),
       {{0, 1, 1e-9}, {1000, kSixDb, 1e-6}, {1e7, kTwelveDb, 1e-5}}},
      {"flat low shelf by Q", AnalogLowShelfQ(1000, 0, 0.7), {{0, 1, 0}, {1000, 1, 0}}},
      {"flat high shelf by Q", AnalogHighShelfQ(1000, 0, 0.7), {{0, 1, 0}, {1000, 1, 0}}},
  };
  for (const AnalogCase& c : cases) {
    for (const Point& p : c.points) {
      EXPECT_NEAR(AnalogMagnitude(c.section, p.hz), p.amplitude, p.tolerance)
          << c.name << " at " << p.hz << " Hz";
    }
  }
}

TEST(AnalogDesigns, DeepQShelvesStayFinite) {
  // The two shelves get different gains because they are checked against different floors further
  // down. Unlimited, -1000 dB at the corner would mean -2000 dB on the plateau, far below the
  // smallest double.
  const BiquadCoefficients low = AnalogLowShelfQ(1000, -1000, 1);
  const BiquadCoefficients high = AnalogHighShelfQ(1000, -600, 1);
  for (const double v : Taps(low))
    EXPECT_TRUE(std::isfinite(v));
  for (const double v : Taps(high))
    EXPECT_TRUE(std::isfinite(v));
  // Dividing by the wanted value makes the tolerance relative; an absolute 1e-9 would accept zero
  // here. The low shelf ends at 1e-40, which is -800 dB, twice a corner gain of -400 dB. The high
  // shelf ends at 1e-20, which is -400 dB on the plateau itself.
  EXPECT_NEAR(AnalogMagnitude(low, 0) / 1e-40, 1.0, 1e-9);      // floored at -400 dB
  EXPECT_NEAR(AnalogMagnitude(high, 1e13) / 1e-20, 1.0, 1e-6);  // plateau floored at -400 dB
}

// Converts each slope to a Q for the same gain and compares the two design routes below, near and
// above the 2000 Hz corner, for cuts as well as boosts. The gain has to go into the conversion
// too, since the same slope need not mean the same Q at another gain.
TEST(AnalogDesigns, SlopeShelvesEqualQShelvesOfTheSameSlope) {
  for (const double gainDb : {-9.0, 4.0, 12.0}) {
    for (const double slope : {0.5, 1.0}) {
      const double q = ShelfSlopeToQ(slope, gainDb);
      for (const double hz : {30.0, 700.0, 2000.0, 9000.0}) {
        EXPECT_NEAR(AnalogMagnitude(AnalogLowShelf(2000, gainDb, slope), hz),
                    AnalogMagnitude(AnalogLowShelfQ(2000, gainDb, q), hz), 1e-5)
            << gainDb << " " << slope << " " << hz;
        EXPECT_NEAR(AnalogMagnitude(AnalogHighShelf(2000, gainDb, slope), hz),
                    AnalogMagnitude(AnalogHighShelfQ(2000, gainDb, q), hz), 1e-5)
            << gainDb << " " << slope << " " << hz;
      }
    }
  }
  // Slope 1 corresponds to a Q of sqrt(0.5), about 0.707, here at 7 dB.
  EXPECT_NEAR(ShelfSlopeToQ(1.0, 7.0), std::sqrt(0.5), 1e-12);
}

TEST(BilinearTransform, PrewarpedLowPassIsTheDigitalLowPass) {
  std::vector<double> taps(6);
  const auto analog = Taps(AnalogLowPass(2000, 0.9));
  // The matching frequency equals the cutoff, so prewarping puts the corner exactly where the
  // direct digital design has it. With another matching frequency the coefficients would differ.
  BilinearTransform(taps.data(), analog.data(), 2, kRate, 2000, true);
  const auto digital = Taps(DesignLowPass(kRate, 2000, 0.9));
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(taps[k], digital[k], 1e-9) << k;

  const double w = 2.0 * std::numbers::pi * 3000.0;
  // Analog coefficients run in ascending powers of s: the numerator is 1 and the denominator 1 + s
  // / w, a low-pass with its corner at w radians per second. Reversing the order would describe a
  // different filter.
  const std::vector<double> firstOrder = {1.0, 0.0, 1.0, 1.0 / w};
  std::vector<double> firstTaps(4);
  BilinearTransform(firstTaps.data(), firstOrder.data(), 1, kRate, 3000, true);
  const auto designed = Taps(DesignFirstOrderLowPass(kRate, 3000, true));
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(firstTaps[k], designed[k], 1e-9) << k;
}

// The bilinear map only bends the frequency axis, so the digital magnitude at the mapped frequency
// must equal the analog one at hz. Without prewarp, 15000 Hz moves down to about 11860 Hz. With
// it, the axis is first stretched by about 1.037, which brings 5000 Hz back to itself.
TEST(BilinearTransform, DigitalResponseIsTheAnalogOneAtTheMappedFrequency) {
  const BiquadCoefficients peak = AnalogPeaking(5000, 9, 1.5);
  const auto analog = Taps(peak);
  for (const bool prewarp : {true, false}) {
    std::vector<double> taps(6);
    BilinearTransform(taps.data(), analog.data(), 2, kRate, 5000, prewarp);
    EXPECT_EQ(taps[3], 1.0);
    for (const double hz : {300.0, 5000.0, 15000.0}) {
      // With prewarp, 5 kHz maps onto itself; otherwise w_d = 2 atan(w_a / (2 fs)).
      const double scale =
          prewarp ? std::tan(std::numbers::pi * 5000 / kRate) / (std::numbers::pi * 5000 / kRate)
                  : 1.0;
      const double digitalHz =
          kRate / std::numbers::pi * std::atan(scale * std::numbers::pi * hz / kRate);
      EXPECT_NEAR(std::abs(Response(taps, 2, 1, Omega(digitalHz, kRate))),
                  AnalogMagnitude(peak, hz), 1e-6)
          << prewarp << " " << hz;
    }
  }
}

// Transforming a product must equal the product of the transforms, as long as both use the same
// substitution for s. Hence the rate, matching frequency and prewarp flag are identical in all
// three calls; the 1000 Hz itself is neither filter's cutoff.
TEST(BilinearTransform, FourthOrderEqualsItsTwoSecondOrderFactors) {
  const auto low = Taps(AnalogLowPass(3000, 0.8));
  const auto high = Taps(AnalogHighPass(200, 1.3));
  // The fourth-order polynomials are the products of the factors'.
  std::vector<double> product(10, 0.0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Polynomial multiplication: the powers of s add up, so i + j is the index of the product.
      // Five numerator values come first, which is why the denominator starts at 5.
      product[i + j] += low[i] * high[j];
      product[5 + i + j] += low[3 + i] * high[3 + j];
    }
  }
  std::vector<double> fourth(10);
  std::vector<double> factors(12);
  BilinearTransform(fourth.data(), product.data(), 4, kRate, 1000, true);
  BilinearTransform(factors.data(), low.data(), 2, kRate, 1000, true);
  // The second section follows the six values of the first, as Response expects for two sections
  // of order 2.
  BilinearTransform(factors.data() + 6, high.data(), 2, kRate, 1000, true);
  EXPECT_EQ(fourth[5], 1.0);
  for (const double w : {0.01, 0.2, 1.0, 2.9}) {
    const std::complex<double> expected = Response(factors, 2, 2, w);
    // Compares complex values, so a phase error shows as well. The bound is relative, with a small
    // absolute part for frequencies where the response itself is nearly zero.
    EXPECT_NEAR(std::abs(Response(fourth, 4, 1, w) - expected), 0.0,
                1e-9 * std::abs(expected) + 1e-12)
        << w;
  }

  // A transform of order 3 must leave the output alone; 8 is the room that order would take,
  // filled with a value that any write would disturb.
  std::vector<double> untouched(8, 7.0);
  BilinearTransform(untouched.data(), product.data(), 3, kRate, 1000, true);
  EXPECT_EQ(untouched, std::vector<double>(8, 7.0));
}

TEST(PoleZero, RootsAndTheirResponseDescribeTheSection) {
  const BiquadCoefficients sections[] = {
      {1, 0, 1, 1, 0, 0.25},         // complex roots: zeros +-j, poles +-0.5j
      {1, -3, 2, 1, -0.5, 0.06},     // real roots: zeros 2 and 1, poles 0.3 and 0.2
      {2, 0.4, 0.5, 1.5, 0.3, 0.2},  // complex, leading coefficients not 1
  };
  for (const BiquadCoefficients& s : sections) {
    // One vector starts too long and the other empty, so the size checks below show that
    // BiquadRoots sets the length itself.
    std::vector<std::complex<double>> poles(5);
    std::vector<std::complex<double>> zeros;
    BiquadRoots(s, poles, zeros);
    ASSERT_EQ(poles.size(), 2u);
    ASSERT_EQ(zeros.size(), 2u);
    for (const auto p : poles)
      EXPECT_NEAR(std::abs(s.a0 * p * p + s.a1 * p + s.a2), 0.0, 1e-12);
    for (const auto z : zeros)
      EXPECT_NEAR(std::abs(s.b0 * z * z + s.b1 * z + s.b2), 0.0, 1e-12);
    for (const double w : {0.1, 0.7, 2.0}) {
      const std::complex<double> h = Response(Taps(s), 2, 1, w);
      // Roots do not carry the overall gain, so the ratio of the leading coefficients is
      // multiplied in: 2 / 1.5 for the third section.
      EXPECT_NEAR(std::abs(s.b0 / s.a0) * PoleZeroMagnitude(std::polar(1.0, w), poles, zeros),
                  std::abs(h), 1e-9);
    }
  }
  std::vector<std::complex<double>> poles;
  std::vector<std::complex<double>> zeros;
  BiquadRoots({1, 0, 1, 1, 0, 0.25}, poles, zeros);
  // Fixes the order of a complex pair: the root with the positive imaginary part comes first.
  EXPECT_NEAR(std::abs(poles[0] - std::complex<double>(0, 0.5)), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(poles[1] - std::complex<double>(0, -0.5)), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(zeros[0] - std::complex<double>(0, 1)), 0.0, 1e-15);

  // With every root to the left of z the arc tangents are the true angles.
  BiquadRoots({1, 0, 0.25, 1, 0.3, 0.2}, poles, zeros);
  const double w = 0.2;
  // Phases that differ by a whole turn are equal, and the remainder brings such a difference back
  // to zero.
  EXPECT_NEAR(std::remainder(PoleZeroPhase(std::polar(1.0, w), poles, zeros) -
                                 std::arg(Response({1, 0, 0.25, 1, 0.3, 0.2}, 2, 1, w)),
                             2.0 * std::numbers::pi),
              0.0, 1e-12);
  // With no roots at all the product of distances is empty, hence 1.
  EXPECT_EQ(PoleZeroMagnitude(0.5, {}, {}), 1.0);
}

TEST(AllpassChain, FlatSpectrumIsSharedIntoEqualRuns) {
  const std::vector<float> flat(513, 1.0f);
  BiquadCoefficients sections[4];
  DesignAllpassChain(flat.data(), 513, 4, sections);

  std::vector<double> taps;
  double lastRadius = 0.0;
  unsigned start = 0;
  // A quarter of the flat sum is 513 / 4 = 128.25, which a run of unit bins first reaches at its
  // 129th bin. Three such runs leave 126 bins for the last section.
  const unsigned runs[] = {129, 129, 129, 126};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::complex<double>> poles;
    std::vector<std::complex<double>> zeros;
    BiquadRoots(sections[i], poles, zeros);
    const double centre = std::abs(std::arg(poles[0]));
    // Bins are pi / 512 apart, so a run's middle is (start + run / 2) * pi / 512. The first gives
    // 129 * pi / 1024, about 0.396; the last starts at bin 387 and gives 900 * pi / 1024, about
    // 2.761.
    EXPECT_NEAR(centre, (2 * start + runs[i]) * std::numbers::pi / 1024, 1e-6) << i;
    // The last run is the narrowest, so its poles lie nearest the circle.
    if (i == 3) {
      EXPECT_GT(std::abs(poles[0]), lastRadius);
    } else if (i > 0) {
      EXPECT_NEAR(std::abs(poles[0]), lastRadius, 1e-7);
    }
    lastRadius = std::abs(poles[0]);
    start += runs[i];
    for (const double v : Taps(sections[i]))
      taps.push_back(v);
  }
  for (const float w : {0.0f, 0.5f, 1.5f, 3.0f}) {
    EXPECT_NEAR(CascadeMagnitude(w, taps.data(), 2, 4), 1.0f, 1e-6);
  }
}

TEST(AllpassChain, SectionsBeyondTheSpectrumAreExactlyOne) {
  const std::vector<float> spectrum = {1, 3, 2, 1, 1};
  BiquadCoefficients sections[10];
  DesignAllpassChain(spectrum.data(), 5, 10, sections);
  // Five bins can fill at most five runs, so sections 5 to 9 have nothing to cover. They must pass
  // the signal exactly, in phase as well as magnitude, or a chain longer than its spectrum would
  // add delay.
  for (int i = 5; i < 10; ++i) {
    const auto taps = Taps(sections[i]);
    for (const float w : {0.3f, 2.0f}) {
      EXPECT_EQ(CascadeMagnitude(w, taps.data(), 2, 1), 1.0f) << i;
      EXPECT_EQ(CascadePhase(w, taps.data(), 2, 1), 0.0f) << i;
    }
  }
}

TEST(GainRatioClamped, StaysWithinZeroAndOne) {
  struct Case {
    double x;
    double gainDb;
    double expected;
  };
  // At 0 dB the ratio comes back unchanged, so 0.5 stays 0.5; 100 at -6 dB shows the upper limit.
  for (const Case c :
       {Case{0.0, 6.0, 0.0}, Case{0.5, 0.0, 0.5}, Case{1.0, 0.0, 1.0}, Case{100.0, -6.0, 1.0}}) {
    EXPECT_NEAR(GainRatioClamped(c.x, c.gainDb), c.expected, 1e-12) << c.x << " " << c.gainDb;
  }
}

}  // namespace
