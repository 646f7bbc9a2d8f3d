#include "dsp/design/cascade_response.h"

#include <cmath>
#include <complex>

namespace DSP {
namespace {

using Complex = std::complex<double>;

// Phase step of the group delay's difference quotient, in radians per sample.
constexpr double kGroupDelayStep = 1e-4;
// Keeps the group delay's quotients finite where a section's denominator or
// numerator vanishes.
constexpr double kRegularisation = 1e-6;

struct SectionValue {
  Complex numerator;
  Complex denominator;
};

// P = sum b_k e^{+jkw} and Q = sum a_k e^{+jkw} of one section, the powers
// produced by repeated rotation.
SectionValue EvaluateSection(double w, const double* section, unsigned order) {
  const Complex rotation(std::cos(w), std::sin(w));
  Complex power = 1.0;
  SectionValue value{0.0, 0.0};
  for (unsigned k = 0; k <= order; ++k) {
    value.numerator += section[k] * power;
    value.denominator += section[order + 1 + k] * power;
    power *= rotation;
  }
  return value;
}

// P conj(Q) / |Q|^2, nudged away from 0 / 0.
Complex RegularisedResponse(const SectionValue& value) {
  return (value.numerator * std::conj(value.denominator) +
          Complex(kRegularisation, kRegularisation)) /
         (std::norm(value.denominator) + kRegularisation);
}

}  // namespace

float CascadePhase(float w, const double* taps, unsigned order, unsigned sections) {
  const unsigned perSection = 2 * (order + 1);
  double phase = 0.0;
  for (unsigned s = 0; s < sections; ++s) {
    const SectionValue value = EvaluateSection(w, taps + s * perSection, order);
    phase += std::arg(value.numerator / value.denominator);
  }
  return static_cast<float>(phase);
}

float CascadeMagnitude(float w, const double* taps, unsigned order, unsigned sections) {
  const unsigned perSection = 2 * (order + 1);
  double magnitude = 1.0;
  for (unsigned s = 0; s < sections; ++s) {
    const SectionValue value = EvaluateSection(w, taps + s * perSection, order);
    magnitude *= std::abs(value.numerator / value.denominator);
  }
  return static_cast<float>(magnitude);
}

float CascadeGroupDelay(float w, const double* taps, unsigned order, unsigned sections) {
  const unsigned perSection = 2 * (order + 1);
  double delay = 0.0;
  for (unsigned s = 0; s < sections; ++s) {
    const double* section = taps + s * perSection;
    const Complex here = RegularisedResponse(EvaluateSection(w, section, order));
    const Complex ahead = RegularisedResponse(EvaluateSection(w + kGroupDelayStep, section, order));
    delay += std::arg(ahead / here) / kGroupDelayStep;
  }
  return static_cast<float>(delay);
}

}  // namespace DSP
