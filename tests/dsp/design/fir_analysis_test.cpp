/*
 * Tests FIR design from band descriptions and magnitudes, and the analysis of phase, group delay
 * and cascade responses. Expected values come from closed formulas or from Response, which sums
 * the taps directly in double precision and so shares no transform with the code under test.
 * Spectra are arrays of n / 2 + 1 bins from 0 Hz to half the sample rate. Output arrays are often
 * filled with an odd value first, which shows either that a bin or tap was written or that a
 * refused call left it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

#include "dsp/design/analog_design.h"
#include "dsp/design/design_scalars.h"
#include "dsp/design/fir.h"
#include "dsp/design/fir_band.h"
#include "dsp/design/iir_design.h"
#include "dsp/design/phase_unwrap.h"
#include "tests/dsp/design/filter_reference.h"

namespace {

using DSP::Fir;
using DSP::FirBand;
constexpr double kPi = std::numbers::pi;

// Frequency response of taps at w radians per sample, by direct summation.
std::complex<double> Response(std::span<const float> taps, double w) {
  // Not reduced to a transform grid, so w may lie between bins.
  std::complex<double> sum = 0.0;
  for (std::size_t k = 0; k < taps.size(); ++k) {
    sum += static_cast<double>(taps[k]) * std::polar(1.0, -w * static_cast<double>(k));
  }
  return sum;
}

double Energy(std::span<const float> taps) {
  double sum = 0.0;
  for (const float v : taps)
    sum += static_cast<double>(v) * v;
  return sum;
}

// 10 Hz per bin, so that round frequencies fall on bins.
constexpr unsigned kBins = 4096;
constexpr float kRate = 40960.0f;

std::vector<float> Target(const std::vector<FirBand>& bands, bool inDb) {
  // 99 is far from the expected levels, so a bin that was not written stands out.
  std::vector<float> out(kBins / 2 + 1, 99.0f);
  Fir::TargetFromBands(bands.data(), static_cast<unsigned>(bands.size()), out.data(), kBins, kRate,
                       inDb);
  return out;
}

unsigned BinOf(double hz) {
  // Rounds to the nearest bin: 2000 * e * e is 14778 Hz and is read at bin 1478, which is 14780
  // Hz.
  return static_cast<unsigned>(std::lround(hz * kBins / kRate));
}

// A tolerance of 0 asks for the exact level, used where the shape is flat.
struct TargetPoint {
  double hz;
  double db;
  double tolerance;
};

struct TargetCase {
  const char* name;
  std::vector<FirBand> bands;
  std::vector<TargetPoint> points;
};

// The fifth FirBand argument scales the shape's decibels: the low shelf of 6 dB with 0.5 levels
// off at 3 dB, and the low cut with 2 is at -6 dB instead of -3 dB at its frequency.
TEST(TargetFromBands, ShapesHaveTheirLevelsOnTheLogAxis) {
  const double e = std::numbers::e;
  // About 7.24 dB. For q 1 a width is a factor of e in frequency, so the high cut at 2000 * e * e
  // lies two widths out, at -3 - 14.5 = -17.5 dB.
  const double fall = 6.0 / ((2.0 - std::sqrt(2.0)) * std::sqrt(2.0));  // dB per width
  // Points off the 10 Hz grid are read at the nearest bin; on the steep
  // parts of the cuts that costs up to 0.04 dB.
  const TargetCase cases[] = {
      {"no bands", {}, {{0, 0, 0}, {1000, 0, 0}, {20480, 0, 0}}},
      {"bell", {FirBand(1000, 6, 2, FirBand::kBell)}, {{590, 0, 0}, {1000, 6, 1e-3}, {1700, 0, 0}}},
      {"high cut",
       {FirBand(2000, 0, 1, FirBand::kHighCut)},
       {{10, 0, 0}, {730, 0, 0}, {2000, -3, 1e-4}, {2000 * e * e, -3 - 2 * fall, 0.01}}},
      {"low cut",
       {FirBand(2000, 0, 1, FirBand::kLowCut, 2.0f)},
       {{20480, 0, 0}, {5440, 0, 0}, {2000, -6, 1e-4}, {2000 / e / e, 2 * (-3 - 2 * fall), 0.05}}},
      {"low shelf",
       {FirBand(1000, 6, 1, FirBand::kLowShelf, 0.5f)},
       {{10, 3, 0}, {360, 3, 0}, {1000, 1.5, 1e-4}, {2720, 0, 0}}},
      {"high shelf",
       {FirBand(1000, -8, 1, FirBand::kHighShelf)},
       {{20480, -8, 0}, {2720, -8, 0}, {1000, -4, 1e-4}, {360, 0, 0}}},
      {"unknown shape", {FirBand(1000, 6, 1, 7)}, {{1000, 0, 0}}},
  };
  // The flat points sit just outside a shape's reach, a factor of e^(1/q) to either side of its
  // frequency. For the high cut at 2000 Hz with q 1 that begins at 736 Hz, so 730 Hz must still be
  // exactly 0 dB; for the bell with q 2 it is 607 to 1649 Hz, hence 590 and 1700.
  for (const TargetCase& c : cases) {
    const std::vector<float> target = Target(c.bands, true);
    for (const TargetPoint& p : c.points) {
      EXPECT_NEAR(target[BinOf(p.hz)], p.db, p.tolerance) << c.name << " at " << p.hz << " Hz";
    }
  }
}

TEST(TargetFromBands, BellPeaksAtItsCentreAndNarrowOnesAreWidened) {
  const std::vector<float> wide = Target({FirBand(1000, 6, 2, FirBand::kBell)}, true);
  EXPECT_LE(*std::max_element(wide.begin(), wide.end()), 6.0f);
  // max_element gives the first of equal maxima, so a flat top beginning before the centre bin
  // would fail as well.
  EXPECT_EQ(std::max_element(wide.begin(), wide.end()) - wide.begin(), BinOf(1000));

  // Drawn as given, a bell of q 100 would span 990 to 1010 Hz.
  const std::vector<float> narrow = Target({FirBand(1000, 6, 100, FirBand::kBell)}, true);
  EXPECT_GT(narrow[BinOf(950)], 0.5f);
  EXPECT_GT(narrow[BinOf(1060)], 0.5f);
  EXPECT_EQ(narrow[BinOf(850)], 0.0f);
}

TEST(TargetFromBands, LinearGainIsTheDecibelTargetAndSilenceBelow400Db) {
  const std::vector<FirBand> bands = {FirBand(3000, 5, 1.5, FirBand::kBell),
                                      FirBand(500, 0, 1, FirBand::kHighCut, 40.0f)};
  const std::vector<float> db = Target(bands, true);
  const std::vector<float> linear = Target(bands, false);
  // No bands is 0 dB, a gain of 1 in every bin.
  EXPECT_EQ(Target({}, false), std::vector<float>(kBins / 2 + 1, 1.0f));
  for (unsigned k = 0; k <= kBins / 2; ++k) {
    if (db[k] < -400.0f) {
      EXPECT_EQ(linear[k], 0.0f) << k;
    } else {
      EXPECT_NEAR(linear[k], std::pow(10.0, db[k] / 20.0), 1e-5 * linear[k] + 1e-30) << k;
    }
  }
  // Makes sure that the branch for silence above was taken at least once; the cut's scale of 40 is
  // there to push the top bins that low.
  EXPECT_LT(db[kBins / 2], -400.0f);
}

// A low-pass target for n taps: 1 below bin n/8, 0.05 above n/4.
std::vector<float> LowPassMagnitude(unsigned n) {
  // For n = 256 the ramp runs from bin 32 to bin 64, and bin 48 halfway along it gets 1 - 0.95 *
  // 16 / 32 = 0.525.
  std::vector<float> magnitude(n / 2 + 1);
  for (unsigned k = 0; k <= n / 2; ++k) {
    magnitude[k] = k < n / 8   ? 1.0f
                   : k > n / 4 ? 0.05f
                               : 1.0f - 0.95f * (k - n / 8.0f) / (n / 8.0f);
  }
  return magnitude;
}

TEST(DesignMinimumPhase, KeepsTheMagnitudeAndMovesTheEnergyForward) {
  constexpr unsigned n = 256;
  // The first list holds real transform lengths, the second complex ones. The minimum-phase design
  // below works at length 1024 and needs the complex one.
  Fir fir({n}, {1024});
  const std::vector<float> magnitude = LowPassMagnitude(n);
  std::vector<float> linear(n);
  std::vector<float> minimum(n, 5.0f);
  fir.DesignFromMagnitude(magnitude.data(), n, 6.0f, linear.data());
  fir.DesignMinimumPhase(magnitude.data(), n, 6.0f, minimum.data(), 1024);
  EXPECT_EQ(minimum[n - 1], 0.0f);
  // For 256 taps the ramp lies between 0.785 and 1.571 radians, so 0.1 and 0.5 are in the
  // passband, 1.5 is on the ramp and 2.5 is in the stopband.
  for (const double w : {0.1, 0.5, 1.5, 2.5}) {
    EXPECT_NEAR(std::abs(Response(minimum, w)), std::abs(Response(linear, w)), 0.01) << w;
  }
  // More than nine tenths of the energy in the first 32 taps. A linear-phase design has its energy
  // around the middle instead.
  EXPECT_GT(Energy(std::span(minimum).first(n / 8)), 0.9 * Energy(minimum));

  // Without the complex transform the design must return without writing a tap.
  Fir noComplex({n}, {});
  std::vector<float> untouched(n, 5.0f);
  noComplex.DesignMinimumPhase(magnitude.data(), n, 6.0f, untouched.data(), 1024);
  EXPECT_EQ(untouched, std::vector<float>(n, 5.0f));
}

TEST(DesignMixedPhase, BandsGetTheirMagnitudeAndTheirShareOfPhase) {
  constexpr unsigned n = 512;
  constexpr float rate = 48000.0f;
  Fir fir({n}, {4 * n});
  struct Case {
    float phaseMix;
    double beforeOverAfter;  // bound on the energy before the peak over that after it
    bool atLeast;
  };
  // A phaseMix of -1 puts the tail after the peak, as minimum phase does, and 1 puts it before. At
  // 0 the two sides are compared for equality, so the other two fields of that case are not read.
  for (const Case c : {Case{-1.0f, 1e-6, false}, Case{0.0f, 0.0, true}, Case{1.0f, 1e6, true}}) {
    const std::vector<FirBand> bands = {FirBand(3000, 9, 1, FirBand::kBell, 1.0f, c.phaseMix),
                                        FirBand(12000, 0, 2, FirBand::kHighCut, 1.0f, c.phaseMix)};
    std::vector<float> target(n / 2 + 1);
    Fir::TargetFromBands(bands.data(), 2, target.data(), n, rate, true);
    std::vector<float> out(n, 5.0f);
    fir.DesignMixedPhaseFromBands(bands.data(), 2, n, rate, 2.0f, out.data());
    EXPECT_EQ(out[n - 1], 0.0f);
    const auto peak = std::max_element(out.begin(), out.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    // The peak stays on tap 255 for all three mixes; phaseMix changes the shape around it, not the
    // delay.
    EXPECT_EQ(peak - out.begin(), n / 2 - 1) << c.phaseMix;
    // Bins are 93.75 Hz apart. Bin 10 lies below the bell's reach, bin 32 is its centre at 3000 Hz
    // with 9 dB, and bins 120 and 200 lie on the high cut.
    for (const unsigned k : {10u, 32u, 64u, 120u, 200u}) {
      const double measured = filter_reference::Db(std::abs(Response(out, 2.0 * kPi * k / n)));
      EXPECT_NEAR(measured, target[k], 0.5) << c.phaseMix << " bin " << k;
    }
    // Energy more than 16 taps before and after the peak: a minimum-phase
    // response has its tail after the peak, a maximum-phase one before it.
    const double before = Energy(std::span(out).first(n / 2 - 17));
    // The two spans are mirror images about tap 255: taps 0 to 238 and taps 272 to 510, both 239
    // long. Tap 511 is the zero checked above and belongs to neither.
    const double after = Energy(std::span(out).subspan(n / 2 + 16, n / 2 - 17));
    if (c.phaseMix == 0.0f) {
      EXPECT_NEAR(before, after, 1e-4 * after);
    } else if (c.atLeast) {
      EXPECT_GT(before, c.beforeOverAfter * after);
    } else {
      EXPECT_LT(before, c.beforeOverAfter * after);
    }
  }

  // Here the real transform is added by AddRealFFT and not through the constructor's first list.
  // That is not enough for this design, which must then write nothing.
  Fir noDouble({}, {4 * n});
  noDouble.AddRealFFT(n);
  std::vector<float> untouched(n, 5.0f);
  const FirBand bell(3000, 9, 1, FirBand::kBell);
  noDouble.DesignMixedPhaseFromBands(&bell, 1, n, rate, 2.0f, untouched.data());
  EXPECT_EQ(untouched, std::vector<float>(n, 5.0f));
}

// A unit impulse at tap d, which must be below n. Its magnitude is 1 everywhere and its phase is
// that of a pure delay.
std::vector<float> Delay(unsigned n, unsigned d) {
  std::vector<float> taps(n, 0.0f);
  taps[d] = 1.0f;
  return taps;
}

TEST(PhaseResponse, DelayGivesALinearPhase) {
  constexpr unsigned size = 64;
  Fir fir({size}, {});
  std::vector<float> unwrapped(size / 2 + 1);
  std::vector<float> wrapped(size / 2 + 1);
  const std::vector<float> taps = Delay(40, 5);
  fir.PhaseResponse(taps.data(), 40, size, unwrapped.data(), true);
  fir.PhaseResponse(taps.data(), 40, size, wrapped.data(), false);
  for (unsigned k = 0; k <= size / 2; ++k) {
    // At the last bin, k = 32, this is -5 pi, well outside one turn, so the unwrapped form has to
    // follow the slope all the way.
    const double expected = -2.0 * kPi * k * 5 / size;
    EXPECT_NEAR(unwrapped[k], expected, 1e-4) << k;
    // Compared modulo a whole turn, since an odd multiple of pi may come out wrapped as either pi
    // or -pi.
    EXPECT_NEAR(std::remainder(wrapped[k] - expected, 2.0 * kPi), 0.0, 1e-4) << k;
    EXPECT_LE(std::abs(wrapped[k]), kPi + 1e-6) << k;
  }
}

TEST(GroupDelay, DelaysAndAnEcho) {
  constexpr unsigned size = 128;
  Fir fir({size}, {});
  struct Case {
    unsigned delay;
    float reference;
  };
  std::vector<float> out(size / 2 + 1);
  // The reference is subtracted from the result: a delay of 17 against 10 gives 7. With a delay of
  // 100 the phase turns by more than half a turn per bin at size 128, so differences of wrapped
  // phase would give a wrong delay.
  for (const Case c : {Case{0, 0.0f}, Case{3, 0.0f}, Case{17, 10.0f}, Case{100, 50.0f}}) {
    const std::vector<float> taps = Delay(size, c.delay);
    fir.GroupDelay(taps.data(), size, size, out.data(), c.reference);
    for (unsigned k = 0; k <= size / 2; ++k) {
      EXPECT_NEAR(out[k], c.delay - c.reference, 1e-5 * (1.0 + c.delay)) << c.delay << " " << k;
    }
  }
  // h = {1, a}: group delay (a^2 + a cos w) / (1 + 2 a cos w + a^2).
  const double a = 0.5;
  const std::vector<float> echo = {1.0f, static_cast<float>(a)};
  // Only two taps for a transform of 128. The formula gives 0.75 / 2.25 = 1/3 at bin 0 and -0.25 /
  // 0.25 = -1 at the last bin, so negative delays must come through too.
  fir.GroupDelay(echo.data(), 2, size, out.data(), 0.0f);
  for (unsigned k = 0; k <= size / 2; ++k) {
    const double c = std::cos(2.0 * kPi * k / size);
    EXPECT_NEAR(out[k], (a * a + a * c) / (1 + 2 * a * c + a * a), 1e-5) << k;
  }
}

TEST(AnalyzePhase, RemovesTheDelayAndLeavesTheRest) {
  constexpr unsigned size = 256;
  constexpr unsigned bins = size / 2 + 1;
  Fir fir({size}, {});
  std::vector<float> magnitude(bins);
  std::vector<float> phase(bins);
  std::vector<float> phaseDelay(bins);
  // A pure delay, none included, must be removed entirely, which leaves zero phase and zero phase
  // delay.
  for (const unsigned d : {0u, 9u, 40u}) {
    const std::vector<float> taps = Delay(64, d);
    fir.AnalyzePhase(taps.data(), 64, size, magnitude.data(), phase.data(), false,
                     phaseDelay.data());
    for (unsigned k = 0; k < bins; ++k) {
      EXPECT_NEAR(magnitude[k], 1.0f, 1e-6) << d << " " << k;
      EXPECT_NEAR(phase[k], 0.0f, 1e-4) << d << " " << k;
      EXPECT_NEAR(phaseDelay[k], 0.0f, 1e-3) << d << " " << k;
    }
  }

  // A delayed echo: what is removed is a delay and whole turns, so the true
  // phase minus the residual is linear in the bin.
  std::vector<float> echo(64, 0.0f);
  echo[20] = 1.0f;
  echo[23] = 0.6f;
  // Null outputs are left out, so a caller can ask for the phase alone.
  fir.AnalyzePhase(echo.data(), 64, size, nullptr, phase.data(), true, nullptr);
  std::vector<double> removed(bins);
  for (unsigned k = 0; k < bins; ++k) {
    removed[k] = std::arg(Response(echo, 2.0 * kPi * k / size)) - phase[k];
  }
  for (unsigned k = 2; k < bins; ++k) {
    // The second difference of a straight line is zero. The true phase from std::arg is wrapped,
    // which adds whole turns, and the remainder below takes those out.
    const double curvature = removed[k] - 2 * removed[k - 1] + removed[k - 2];
    EXPECT_NEAR(std::remainder(curvature, 2.0 * kPi), 0.0, 1e-3) << k;
  }
  EXPECT_GT(*std::max_element(phase.begin(), phase.end()), 0.1f);  // something is left

  // A size of 8 is refused even though its transform is there: the magnitude array, 8 / 2 + 1 bins
  // long, must keep its values.
  Fir small({8}, {});
  std::vector<float> untouched(5, 7.0f);
  small.AnalyzePhase(echo.data(), 8, 8, untouched.data(), nullptr, false, nullptr);
  EXPECT_EQ(untouched, std::vector<float>(5, 7.0f));
}

TEST(CascadeResponse, SampledOnTheTransformGrid) {
  constexpr unsigned n = 64;
  const DSP::BiquadCoefficients low = DSP::DesignLowPass(48000, 3000, 2);
  const DSP::BiquadCoefficients peak = DSP::DesignPeaking(48000, 9000, -6, 1);
  const std::vector<double> taps = {low.b0,  low.b1,  low.b2,  low.a0,  low.a1,  low.a2,
                                    peak.b0, peak.b1, peak.b2, peak.a0, peak.a1, peak.a2};
  // Filled with 2 because the final argument true multiplies the response into what the array
  // holds; the expected values below therefore carry a factor of 2.
  std::vector<float> magnitude(n / 2 + 1, 2.0f);
  Fir::CascadeResponse(taps.data(), 2, magnitude.data(), n, true);
  for (unsigned k = 0; k <= n / 2; ++k) {
    const double w = 2.0 * kPi * k / n;
    EXPECT_NEAR(magnitude[k], 2.0 * std::abs(filter_reference::Response(taps, 2, 2, w)), 1e-5) << k;
  }

  // Analog sections at f = k fs / n: 3 kHz is bin 4 at 48 kHz.
  const DSP::BiquadCoefficients analog[] = {DSP::AnalogLowPass(3000, 2),
                                            DSP::AnalogPeaking(3000, 6, 1)};
  // With false the values left from above are overwritten. At bin 4 the low-pass of q 2 gives a
  // gain of 2 at its corner and the peak of 6 dB gives 1.995, together 3.99.
  Fir::AnalogCascadeResponse(analog, 2, magnitude.data(), n, 48000.0f, false);
  EXPECT_NEAR(magnitude[4], 2.0 * std::pow(10.0, 6.0 / 20.0), 1e-5);
  EXPECT_NEAR(magnitude[0], 1.0f, 1e-6);
  // No sections is an empty product, so the response is 1 in every bin.
  Fir::AnalogCascadeResponse(analog, 0, magnitude.data(), n, 48000.0f, false);
  EXPECT_EQ(magnitude, std::vector<float>(n / 2 + 1, 1.0f));
}

TEST(UnwrapPhase, WrappedRampBecomesContinuous) {
  std::vector<float> phase(200);
  for (std::size_t i = 0; i < phase.size(); ++i) {
    // Steps of 0.3 are far below half a turn, which is what lets the ramp be recovered; it climbs
    // to 59.8 by the last sample.
    phase[i] = static_cast<float>(std::remainder(0.3 * i + 0.1, 2.0 * kPi));
  }
  DSP::UnwrapPhase(200, phase.data());
  for (std::size_t i = 0; i < phase.size(); ++i) {
    EXPECT_NEAR(phase[i], 0.3 * i + 0.1, 1e-3) << i;
  }
  // The first value is itself brought into one turn around zero, 4.0 becoming about -2.28, and the
  // second follows with the same shift.
  float first[] = {4.0f, 4.1f};
  DSP::UnwrapPhase(2, first);
  EXPECT_EQ(first[0], 4.0f - 6.2831855f);
  EXPECT_NEAR(first[1], 4.1f - 6.2831855f, 1e-6);
}

TEST(DesignScalars, CeilLog2) {
  struct Case {
    unsigned n;
    unsigned log;
  };
  // Zero has no logarithm and gives 0. 1025 is just past a power of two and rounds up to 11, and
  // 0x80000000 is the largest power of two in 32 bits.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{1024, 10},
                       Case{1025, 11}, Case{0x80000000u, 31}}) {
    EXPECT_EQ(DSP::CeilLog2(c.n), c.log) << c.n;
  }
}

}  // namespace
