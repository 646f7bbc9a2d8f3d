#pragma once

namespace DSP {

// Removes jumps of a whole turn from `count` phases in radians, in place: a
// step larger than just under pi is taken as a wrap (at most 15 turns are
// corrected per value). The first value is unwrapped against 0.
void UnwrapPhase(unsigned count, float* phase);

}  // namespace DSP
