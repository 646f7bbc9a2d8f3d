#include "dsp/design/analog_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace DSP {
namespace {

// The slope shelves, the other prototypes and AnalogMagnitude work with 2 pi
// to fourteen decimals; the Q shelves and the prewarp with full precision.
constexpr double kTwoPiDecimal = 6.28318530717959;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr BiquadCoefficients kIdentity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// Below these decibel values the Q shelves' gain terms would underflow to 0
// and the coefficients divide by them.
constexpr double kLowestShelfExponentDb = -400.0;

// A = 10^(gainDb/20) in single precision, as the slope shelves take it.
double SlopeShelfGain(double gainDb) {
  const auto exponent = static_cast<float>(gainDb / 20.0);
  return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

double SlopeShelfK(double a, double slope) {
  return std::sqrt((1.0 / a + a) * (1.0 / slope - 1.0) + 2.0);
}

// 10^(db/20), with db floored so that the result stays a normal number.
double FlooredGain(double db) {
  return std::exp(std::max(db, kLowestShelfExponentDb) * std::numbers::ln10 / 20.0);
}

// Scales b0 .. b_order and a0 .. a_order by 1 / a0.
void NormaliseTaps(double* taps, unsigned order) {
  const double a0 = taps[order + 1];
  for (unsigned k = 0; k < 2 * (order + 1); ++k) {
    taps[k] /= a0;
  }
}

}  // namespace

BiquadCoefficients AnalogLowPass(double frequency, double q) {
  const double w = kTwoPiDecimal * frequency;
  return {1.0, 0.0, 0.0, 1.0, 1.0 / (w * q), 1.0 / (w * w)};
}

BiquadCoefficients AnalogHighPass(double frequency, double q) {
  const double w = kTwoPiDecimal * frequency;
  return {0.0, 0.0, 1.0, w * w, w / q, 1.0};
}

BiquadCoefficients AnalogPeaking(double frequency, double gainDb, double q) {
  const double w = kTwoPiDecimal * frequency;
  const double a = std::pow(10.0, gainDb / 40.0);
  return {w * w, a * w / q, 1.0, w * w, w / (a * q), 1.0};
}

BiquadCoefficients AnalogLowShelf(double frequency, double gainDb, double slope) {
  const double w = kTwoPiDecimal * frequency;
  const double a = SlopeShelfGain(gainDb);
  const double k = SlopeShelfK(a, slope);
  const double rootA = std::sqrt(a);
  return {(w * a) * (w * a), a * rootA * w * k, a, w * w, rootA * w * k, a};
}

BiquadCoefficients AnalogHighShelf(double frequency, double gainDb, double slope) {
  const double w = kTwoPiDecimal * frequency;
  const double a = SlopeShelfGain(gainDb);
  const double k = SlopeShelfK(a, slope);
  const double rootA = std::sqrt(a);
  return {w * w * a, a * rootA * k * w, a * a, w * w * a, rootA * k * w, 1.0};
}

BiquadCoefficients AnalogLowShelfQ(double frequency, double gainDb, double q) {
  if (gainDb == 0.0) return kIdentity;
  const double w = kTwoPi * frequency;
  const double g = FlooredGain(gainDb);
  const double rootG = std::sqrt(g);
  return {w * w * g, w * rootG / q, 1.0, w * w / g, w / (rootG * q), 1.0};
}

BiquadCoefficients AnalogHighShelfQ(double frequency, double gainDb, double q) {
  if (gainDb == 0.0) return kIdentity;
  const double w = kTwoPi * frequency;
  const double g = FlooredGain(2.0 * gainDb);  // the plateau, 10^(gainDb/10)
  const double a = std::sqrt(g);
  const double rootA = std::sqrt(a);
  return {w * w * a, w * a * rootA / q, g, w * w * a, w * rootA / q, 1.0};
}

void BilinearTransform(double* taps, const double* analog, unsigned order, double sampleRate,
                       double frequency, bool prewarp) {
  if (order != 1 && order != 2 && order != 4) return;
  double k = 2.0 * sampleRate;
  if (prewarp) {
    const double w = kTwoPi * frequency;
    k = w / std::tan(w / (2.0 * sampleRate));
  }
  // Numerator and denominator are mapped alike: `from` holds order + 1
  // coefficients of s^0 .. s^order.
  const auto map = [&](const double* from, double* to) {
    if (order == 1) {
      to[0] = from[0] + from[1] * k;
      to[1] = from[0] - from[1] * k;
    } else if (order == 2) {
      const double k2 = k * k;
      to[0] = from[0] + from[1] * k + from[2] * k2;
      to[1] = 2.0 * from[0] - 2.0 * from[2] * k2;
      to[2] = from[0] - from[1] * k + from[2] * k2;
    } else {
      // Every tap scaled by 16 / k^4 to keep the powers of k small; the
      // normalisation removes the factor.
      const double e = 2.0 / k;
      const double c0 = from[0] * e * e * e * e;
      const double c1 = from[1] * e * e * e;
      const double c2 = from[2] * e * e;
      const double c3 = from[3] * e;
      const double c4 = from[4];
      to[0] = c0 + 2.0 * c1 + 4.0 * c2 + 8.0 * c3 + 16.0 * c4;
      to[1] = 4.0 * c0 + 4.0 * c1 - 16.0 * c3 - 64.0 * c4;
      to[2] = 6.0 * c0 - 8.0 * c2 + 96.0 * c4;
      to[3] = 4.0 * c0 - 4.0 * c1 + 16.0 * c3 - 64.0 * c4;
      to[4] = c0 - 2.0 * c1 + 4.0 * c2 - 8.0 * c3 + 16.0 * c4;
    }
  };
  map(analog, taps);
  map(analog + order + 1, taps + order + 1);
  NormaliseTaps(taps, order);
}

double AnalogMagnitude(const BiquadCoefficients& section, double frequency) {
  const double w = kTwoPiDecimal * frequency;
  const std::complex<double> numerator(section.b0 - section.b2 * w * w, section.b1 * w);
  const std::complex<double> denominator(section.a0 - section.a2 * w * w, section.a1 * w);
  return std::abs(numerator / denominator);
}

}  // namespace DSP
