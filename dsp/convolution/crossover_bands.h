#pragma once

#include <span>

namespace DSP {

// Where one crossover band's target magnitude rises and falls, on the axis of
// ln(frequency in Hz), on which -10 stands for 0 Hz. The band is 0 up to
// lowStart, rises along a raised cosine to 1 at lowEnd, stays 1 up to
// highStart and falls along a raised cosine to 0 at highEnd.
struct BandTransitions {
  float lowStart = 0.0f;
  float lowEnd = 0.0f;
  float highStart = 0.0f;
  float highEnd = 0.0f;
};

// The transitions of band `band` of edges.size() + 1 bands split at the
// ascending edges (Hz, each at least 0.001). Each transition is centred on its
// edge and reaches at most (1 - margin) of the way to the log-frequency
// midpoints on either side, so margin 0 lets neighbouring transitions meet and
// margin 1 makes them steps. The band below an edge and the band above it get
// the same transition, so their targets add up to 1 across it. margin <= 1.
BandTransitions CrossoverBandTransitions(std::span<const float> edges, int band, float sampleRate,
                                         float margin);

// Target magnitude of the band for bins 0 to length/2 of a length-point
// transform at sampleRate, written to target[0 .. length/2].
void CrossoverBandTarget(const BandTransitions& transitions, float sampleRate, int length,
                         float* target);

}  // namespace DSP
