#pragma once

#include <array>

namespace vmOskel_v1_2 {

// How abruptly the spectrum changes from one analysis to the next, from 0
// (steady) to 1 (a clear onset): the relative change of energy in 17 Bark bands
// up to 3.7 kHz, rises counted fully and falls a tenth. A pitch track may jump
// where this is high. Reads a packed spectrum of the size given to Setup.
class SpectralChange {
 public:
  static constexpr int kBands = 17;

  // spectrumSize: the transform length of the spectra to come (a power of two).
  void Setup(float sampleRate, unsigned spectrumSize);

  // Change from the previous spectrum to this one, which becomes the previous;
  // hop is the spacing of the two analyses in samples.
  float Measure(const float* spectrum, unsigned hop);

 private:
  unsigned spectrumSize_ = 0;
  std::array<unsigned, kBands> bandStart_{};
  std::array<unsigned, kBands> bandEnd_{};  // exclusive
  std::array<float, kBands> bandEnergy_{};  // of the previous spectrum
};

}  // namespace vmOskel_v1_2
