#pragma once

namespace DSP {

// One parametric band of a FIR target, drawn in dB on a logarithmic
// frequency axis. The bell spans ln(frequencyHz) +- 1/q; the other shapes
// have transitions q^-1.5 wide on the ln-frequency axis. phaseMix (-1 to 1)
// gives the mixed-phase design's share of the band to minimum phase
// (negative) or maximum phase (positive); the rest is linear phase.
struct FirBand {
  enum Shape : int { kBell = 0, kHighCut = 1, kLowCut = 2, kLowShelf = 3, kHighShelf = 4 };

  FirBand() = default;
  FirBand(float frequency, float gain, float width, int bandShape, float scale = 1.0f,
          float mix = 0.0f)
      : frequencyHz(frequency),
        gainDb(gain),
        q(width),
        amount(scale),
        phaseMix(mix),
        shape(bandShape) {}

  float frequencyHz = 1000.0f;
  float gainDb = 0.0f;  // of the bell and the shelves
  float q = 1.0f;
  float amount = 1.0f;  // scales the band's contribution
  float phaseMix = 0.0f;
  int shape = kBell;  // other values draw nothing
};

}  // namespace DSP
