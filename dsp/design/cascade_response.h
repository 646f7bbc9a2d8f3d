#pragma once

namespace DSP {

// Frequency response of a cascade from its taps alone (the IIRCascade layout,
// `sections` sections of `order`), at w radians per sample. Each section is
// evaluated as P / Q with P = sum b_k e^{+jkw} and Q = sum a_k e^{+jkw}: the
// complex conjugate of the usual response for real taps.

// Sum over sections of the phase of P / Q, each term in (-pi, pi]. Because of
// the positive exponent this is the usual phase response with its sign
// reversed (a one-sample delay gives +w); kept so for its callers.
float CascadePhase(float w, const double* taps, unsigned order, unsigned sections);

// Product over sections of |P / Q|; 1 with no sections.
float CascadeMagnitude(float w, const double* taps, unsigned order, unsigned sections);

// Group delay in samples (the usual sign), from the phase change over a step
// of 1e-4 radians of slightly regularised section responses; 0 with no
// sections.
float CascadeGroupDelay(float w, const double* taps, unsigned order, unsigned sections);

}  // namespace DSP
