#include "engine/analysis/pitch/spectral_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vmOskel_v1_2 {
namespace {

// Packed spectra of 1024 points at 44100 Hz whose bins below 3.7 kHz have
// the given power.
std::vector<float> FlatSpectrum(double power) {
  std::vector<float> spectrum(1024 + 2, 0.0f);
  for (std::size_t j = 0; j < 86; ++j)
    spectrum[2 * j] = static_cast<float>(std::sqrt(power));
  return spectrum;
}

TEST(SpectralChange, CountsRisesFullyAndFallsATenth) {
  SpectralChange change;
  change.Setup(44100.0f, 1024);
  // Hops of a quarter window: a change of c in every band reads 4c.
  const unsigned hop = 256;
  // From silence every band rises by all its energy, a change of 1: beyond the ramp.
  EXPECT_EQ(change.Measure(FlatSpectrum(1.0).data(), hop), 1.0f);
  EXPECT_EQ(change.Measure(FlatSpectrum(1.0).data(), hop), 0.0f);
  // Doubling: each band changes by 1/3, which reads 4/3 on the ramp from 0.5 to 2.
  EXPECT_NEAR(change.Measure(FlatSpectrum(2.0).data(), hop), (4.0 / 3.0 - 0.5) / 1.5, 1e-5);
  // Halving again counts a tenth as much: 0.133, below the ramp.
  EXPECT_EQ(change.Measure(FlatSpectrum(1.0).data(), hop), 0.0f);
  // Hops twice as far apart need twice the change.
  change.Measure(FlatSpectrum(1.0).data(), hop);
  EXPECT_NEAR(change.Measure(FlatSpectrum(2.0).data(), 2 * hop), (2.0 / 3.0 - 0.5) / 1.5, 1e-5);
}

}  // namespace
}  // namespace vmOskel_v1_2
