#include "dsp/design/phase_unwrap.h"

namespace DSP {

void UnwrapPhase(unsigned count, float* phase) {
  // Steps beyond this count as wraps; a little below pi so that a step of
  // exactly pi in single precision is unwrapped too.
  constexpr float kThreshold = 3.1414928f;
  constexpr float kTurn = 6.2831855f;
  constexpr int kMaxCorrections = 15;

  float offset = 0.0f;
  float previous = 0.0f;
  for (unsigned i = 0; i < count; ++i) {
    const float value = phase[i];
    float step = offset + value - previous;
    int corrections = 0;
    for (; step > kThreshold && corrections < kMaxCorrections; ++corrections) {
      step -= kTurn;
      offset -= kTurn;
    }
    for (; step < -kThreshold && corrections < kMaxCorrections; ++corrections) {
      step += kTurn;
      offset += kTurn;
    }
    phase[i] = offset + value;
    previous = phase[i];
  }
}

}  // namespace DSP
