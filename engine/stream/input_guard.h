// Input samples that no audio can hold (NaN, infinities, magnitudes beyond
// 2^32) would poison a stream's state for good; they count as silence.
#pragma once

#include <cmath>

namespace vmOskel_v1_2 {

constexpr float kLargestInputSample = 4294967296.0f;  // 2^32

// Copies count samples, replacing every one that is not a usable sample by 0.
inline void CopyUsableSamples(const float* source, float* destination, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const float sample = source[i];
    destination[i] = std::fabs(sample) <= kLargestInputSample ? sample : 0.0f;
  }
}

}  // namespace vmOskel_v1_2
