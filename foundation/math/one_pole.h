#pragma once

#include <cmath>

namespace DSP {

// Coefficient a of the one-pole smoother y += a (x - y) whose step response
// reaches 1 - 1/e after timeConstant seconds at rate updates per second:
// 1 - exp(-1 / (timeConstant x rate)), each step rounded to float. A time
// constant of zero (of either sign) gives 1, so the smoother follows at once.
inline float OnePoleCoefficient(float timeConstant, float rate) {
  if (timeConstant == 0.0f) return 1.0f;
  const float updates = timeConstant * rate;
  const float exponent = -1.0f / updates;
  const float decay = static_cast<float>(std::exp(double{exponent}));
  return 1.0f - decay;
}

}  // namespace DSP
