// Vector kernels of the vocoder hop's analysis, phase, noise and overlap-add
// steps, each running on the best instruction set of the processor. Every
// lane does exactly the arithmetic of the scalar formula it replaces (same
// operations, same precision, same order), so the results are bit for bit
// those of the formula. Callers pass valid arrays of `count` elements; count
// may be 0.
#pragma once

#include <cstddef>

namespace vmOskel_v1_2::kernels {

// The smoothed magnitudes of a packed spectrum (count interleaved re, im
// pairs): smoothed[i] += coefficient x (sqrt(re^2 + im^2) - smoothed[i]).
void SmoothMagnitudes(std::size_t count, const float* pairs, float coefficient, float* smoothed);

// The pull of the synthesis phases towards the stored noise's phases. For
// each bin, with Ramp(x, lo, hi) = 0 for x <= lo, 1 for x >= hi and
// (x - lo) / (hi - lo) between:
//   noisiness = 1 - Ramp(peakiness / (amount * noiseWeight), lo, hi)
//   synthPhase += noisiness * WrapPhase(target - synthPhase)
//   magnitude *= 1 + 0.5 noisiness            (coherence null)
//   magnitude *= 1 + 0.5 noisiness + 0.2 noisiness * coherence  (otherwise)
struct NoisePull {
  const float* peakiness;
  const float* noiseWeight;
  const float* target;
  const float* coherence;  // null for a single channel
  float* synthPhase;
  float* magnitude;
  float amount;
  float lo;
  float hi;
};
void PullTowardsNoise(std::size_t count, const NoisePull& pull);

// The random offsets and gains of one channel's bins, from the difference of
// two 15-bit draws per bin (draws, exact in float):
//   noisiness = 1 - Ramp(peakiness, lo, hi)
//   extent = noisiness x (float)(scale x noiseWeight)      in double
//   offset = (float)(draw x extent x offsetPerDraw)        in double
//   gain = (float)(1 + gainPerNoise x (float)extent^2)     in double
struct NoiseOffsets {
  const float* peakiness;
  const float* noiseWeight;
  const float* draws;
  float* offset;
  float* gain;
  double scale;
  float offsetPerDraw;
  double gainPerNoise;
  float lo;
  float hi;
};
void RandomNoiseOffsets(std::size_t count, const NoiseOffsets& row);

// Applies one channel's random offsets and gains:
//   synthPhase += offset
//   magnitude *= gain + (meanGain - gain) x coherence
struct NoiseApplication {
  const float* offset;
  const float* gain;
  const float* meanGain;  // over the channels
  const float* coherence;
  float* synthPhase;
  float* magnitude;
};
void ApplyRandomNoise(std::size_t count, const NoiseApplication& row);

// One run of a synthesised frame into the output ring:
//   value = gain x (restWindow x rest + lowWindow x low)
//   out = out + value (add) or out = value (store)
struct FrameRun {
  const float* lowWindow;
  const float* restWindow;
  const float* low;
  const float* rest;
  float gain;
};
void WriteFrameRun(std::size_t count, const FrameRun& run, float* out, bool add);

}  // namespace vmOskel_v1_2::kernels
