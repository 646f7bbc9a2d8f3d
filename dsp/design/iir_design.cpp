/*
 * Computes filter taps from frequencies, gains and widths, with no state kept between calls. The
 * biquad designs share one path: a frequency above half the sample rate returns fixed taps,
 * otherwise AngleOf supplies the cosine and sine, the raw taps are formed from them, and
 * Normalised scales the section to a0 = 1. The first-order designs write their taps already
 * divided, using one warped frequency term. DesignAllpassChain instead splits a spectrum into runs
 * of bins and places one all-pass section on each.
 */
#include "dsp/design/iir_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// The section designs work with 2 pi to fourteen decimals.
constexpr double kTwoPiDecimal = 6.28318530717959;

// The values run b0, b1, b2, a0, a1, a2, and b0, b1, a0, a1 in the first-order sets. Silence keeps
// a0 at 1 so that it is still a valid section.
constexpr BiquadCoefficients kPassThrough{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
constexpr BiquadCoefficients kSilence{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
constexpr FirstOrderCoefficients kFirstOrderPassThrough{1.0, 0.0, 1.0, 0.0};
constexpr FirstOrderCoefficients kFirstOrderSilence{0.0, 0.0, 1.0, 0.0};

struct Angle {
  double cosine;
  double sine;
};

// At 48000 Hz a frequency of 12000 Hz is a quarter turn, giving a cosine of about 0 and a sine of
// 1.
Angle AngleOf(double sampleRate, double frequency) {
  const double w = kTwoPiDecimal * frequency / sampleRate;
  return {std::cos(w), std::sin(w)};
}

// Divides by a0, which must not be 0.
BiquadCoefficients Normalised(BiquadCoefficients c) {
  const double a0 = c.a0;
  return {c.b0 / a0, c.b1 / a0, c.b2 / a0, 1.0, c.a1 / a0, c.a2 / a0};
}

// Exactly half the sample rate does not count as above, so it is still designed.
bool AboveNyquist(double sampleRate, double frequency) {
  return frequency > sampleRate / 2.0;
}

// The shelves' A = 10^(gainDb/20) and the slope term d of their taps.
struct ShelfTerms {
  double a;
  double d;
};

// The root is real for every gain as long as slope is above 0 and at most 1, since (a^2 + 1) /
// slope is then at least (a - 1)^2. In terms of the q that ShelfSlopeToQ returns for the same
// slope and gain, d equals sine * sqrt(a) / q.
ShelfTerms ShelfTermsOf(double gainDb, double slope, double sine) {
  const double a = std::pow(10.0, gainDb / 20.0);
  return {a, sine * std::sqrt((a * a + 1.0) / slope - (a - 1.0) * (a - 1.0))};
}

// 2 fs / w, or 1 / tan(w / (2 fs)) with prewarp, which puts -3 dB at the cutoff.
double FirstOrderWarp(double sampleRate, double cutoff, bool prewarp) {
  const double w = kTwoPiDecimal * cutoff;
  return prewarp ? 1.0 / std::tan(w / (2.0 * sampleRate)) : 2.0 * sampleRate / w;
}

}  // namespace

// The b taps sum to 2 (1 - c), as do the a taps, so the gain at 0 Hz is 1. For 12000 Hz at 48000
// Hz with q = 0.7071, alpha is 0.7071 and the result is about b = 0.293, 0.586, 0.293 and a = 1,
// 0, 0.172.
BiquadCoefficients DesignLowPass(double sampleRate, double frequency, double q) {
  if (AboveNyquist(sampleRate, frequency)) return kPassThrough;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const double alpha = s / (2.0 * q);
  return Normalised(
      {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha});
}

// The b taps sum to 0, which blocks 0 Hz, and the gain at half the sample rate is 1. A cutoff
// beyond that leaves nothing to pass, hence silence.
BiquadCoefficients DesignHighPass(double sampleRate, double frequency, double q) {
  if (AboveNyquist(sampleRate, frequency)) return kSilence;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const double alpha = s / (2.0 * q);
  return Normalised(
      {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha});
}

// The gain at the centre frequency is 1 whatever q is, because alpha scales both the numerator and
// the part of the denominator that remains there.
BiquadCoefficients DesignBandPass(double sampleRate, double frequency, double q) {
  if (AboveNyquist(sampleRate, frequency)) return kPassThrough;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const double alpha = s / (2.0 * q);
  return Normalised({alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha});
}

BiquadCoefficients DesignPeaking(double sampleRate, double frequency, double gainDb, double q) {
  if (AboveNyquist(sampleRate, frequency) || gainDb == 0.0) return kPassThrough;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const double alpha = s / (2.0 * q);
  // The gain at the centre is a * a, since a multiplies alpha above and divides it below, so the
  // exponent uses gainDb / 40. For 12 dB, a is about 1.995 and the centre gain about 3.98.
  const double a = std::pow(10.0, gainDb / 40.0);
  return Normalised(
      {1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a});
}

// The gain at half the sample rate stays 1. At gainDb = 0, a is 1 and the numerator equals the
// denominator, so the section passes its input without a special case.
BiquadCoefficients DesignLowShelf(double sampleRate, double frequency, double gainDb,
                                  double slope) {
  if (AboveNyquist(sampleRate, frequency)) return kPassThrough;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const auto [a, d] = ShelfTermsOf(gainDb, slope, s);
  return Normalised({a * ((a + 1.0) - (a - 1.0) * c + d), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                     a * ((a + 1.0) - (a - 1.0) * c - d), (a + 1.0) + (a - 1.0) * c + d,
                     -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - d});
}

// This is the low shelf mirrored in frequency: c changes sign throughout and the b1 and a1 taps
// are negated, which leaves the gain at 0 Hz at 1.
BiquadCoefficients DesignHighShelf(double sampleRate, double frequency, double gainDb,
                                   double slope) {
  if (AboveNyquist(sampleRate, frequency)) return kPassThrough;
  const auto [c, s] = AngleOf(sampleRate, frequency);
  const auto [a, d] = ShelfTermsOf(gainDb, slope, s);
  return Normalised({a * ((a + 1.0) + (a - 1.0) * c + d), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                     a * ((a + 1.0) + (a - 1.0) * c - d), (a + 1.0) - (a - 1.0) * c + d,
                     2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - d});
}

// Both b taps are equal, which puts a zero at half the sample rate, and the gain at 0 Hz is 1.
// With prewarp, 12000 Hz at 48000 Hz gives g = 1 and taps 0.5, 0.5, 1, 0; without it g is about
// 1.273. The limits are tested first because a cutoff of 0 would make g infinite.
FirstOrderCoefficients DesignFirstOrderLowPass(double sampleRate, double cutoff, bool prewarp) {
  if (2.0 * cutoff > sampleRate) return kFirstOrderPassThrough;
  if (cutoff <= 0.0) return kFirstOrderSilence;
  const double g = FirstOrderWarp(sampleRate, cutoff, prewarp);
  return {1.0 / (1.0 + g), 1.0 / (1.0 + g), 1.0, (1.0 - g) / (1.0 + g)};
}

// Uses the same denominator as the low pass, and for equal arguments between the limits the two
// numerators add up to it, so the two outputs sum to the input.
FirstOrderCoefficients DesignFirstOrderHighPass(double sampleRate, double cutoff, bool prewarp) {
  if (2.0 * cutoff > sampleRate) return kFirstOrderSilence;
  if (cutoff <= 0.0) return kFirstOrderPassThrough;
  const double g = FirstOrderWarp(sampleRate, cutoff, prewarp);
  return {g / (1.0 + g), -g / (1.0 + g), 1.0, (1.0 - g) / (1.0 + g)};
}

// A slope of 1 gives 1 / sqrt(2), about 0.707, at any gain, because the gain term is then
// multiplied by 0.
double ShelfSlopeToQ(double slope, double gainDb) {
  const double a = std::pow(10.0, gainDb / 20.0);
  return 1.0 / std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
}

// Inverts ShelfSlopeToQ: x is the q, and the ratio is the slope that would yield it at this gain.
// An x of 0.7071 gives 1 for any gain, larger values are cut to 1, and x = 0 gives 0.
double GainRatioClamped(double x, double gainDb) {
  const double c = std::pow(10.0, gainDb / 20.0);
  const double ratio = x * x * (1.0 + c * c) / (x * x * (1.0 - c) * (1.0 - c) + c);
  return std::clamp(ratio, 0.0, 1.0);
}

// Walks the bins once, closing a run when its weight reaches `length`, and turns the run's middle
// into a pole angle and its width into a pole radius. Where the spectrum is large the runs are
// short, so more sections gather there.
void DesignAllpassChain(const float* spectrum, unsigned n, unsigned count,
                        BiquadCoefficients* sections) {
  constexpr float kPi = std::numbers::pi_v<float>;
  // Pole radius from the half-width h of a section's run of bins:
  // m = (1 - 0.9 cos h) / (1 - 0.9), in single precision, so that m = 1 and
  // the poles sit on the unit circle for an empty run.
  constexpr float kWidthWeight = 0.9f;
  constexpr float kWidthScale = 1.0f - kWidthWeight;

  // The spectrum belongs to a transform of `length` points; with the offset
  // the bins' weights add up to `count` runs of `length` each.
  const auto length = static_cast<float>(2 * static_cast<int>(n) - 2);
  const float total = IPP::Sum_Float(static_cast<int>(n), spectrum);
  const auto offset =
      static_cast<float>((static_cast<double>(count) * length - static_cast<double>(total)) / n);

  unsigned start = 0;
  for (unsigned i = 0; i < count; ++i) {
    unsigned end = start;
    double weight = 0.0;
    // For n = 5, count = 2 and an all-zero spectrum, length is 8 and offset 3.2. The first run
    // closes at 9.6 after bins 0 to 2, and the second takes bins 3 and 4. The excess over `length`
    // is not carried into the next run, and the test on `end` stops the last one at the spectrum's
    // edge.
    while (weight < length && end < n) {
      weight += static_cast<double>(spectrum[end]) + static_cast<double>(offset);
      ++end;
    }
    // A bin spans 2 pi / length radians, so the factor 2 cancels the halving in both the midpoint
    // and the half-width.
    const float centre = static_cast<float>(start + end) * kPi / length;
    const float halfWidth = static_cast<float>(end - start) * kPi / length;
    const float m = (1.0f - kWidthWeight * std::cos(halfWidth)) / kWidthScale;
    // This is the smaller root of rho^2 - 2 m rho + 1 = 0, the other being 1 / rho, so the poles
    // never lie outside the unit circle. A half-width of pi / 2 gives m = 10 and rho of about
    // 0.05; narrower runs bring rho closer to 1 and sharpen the section.
    const float rho = m - std::sqrt(m * m - 1.0f);
    const double r = rho;
    const double a1 = -2.0 * r * static_cast<double>(std::cos(centre));
    // Numerator = reversed denominator: an all-pass with poles at rho e^{+-j centre}.
    sections[i] = {r * r, a1, 1.0, 1.0, a1, r * r};
    start = end;
  }
}

}  // namespace DSP
