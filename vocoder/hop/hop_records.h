// The small records that the stages of one vocoder hop hand each other.
#pragma once

#include <cstdint>

namespace vmOskel_v1_2 {

// Where the hop stands around a transient: passing steadily at the ratio,
// approaching a transient, passing it unstretched, or recovering the time
// map afterwards.
enum class TransientStage : int { kSteady = 0, kApproach = 1, kTransient = 2, kRecover = 3 };

// The analysis and synthesis positions of the hop processing. Input frames
// count from the start of the stream; output frames are the vocoder's own
// (stretched by time ratio x pitch ratio).
struct HopPosition {
  std::int64_t inPos = 0;           // centre of the next analysis frame
  std::int64_t outPos = 0;          // centre of the next synthesis frame
  double exactOutPos = 0.0;         // outPos before rounding, so that errors do not add up
  std::int64_t framesFinished = 0;  // output frames that no later hop changes
  int lastHa = 0;                   // the advances the previous hop used (0 before the first)
  int lastHs = 0;
  double lastExactHs = 0.0;  // how far the previous hop moved exactOutPos
  bool firstHop = true;
};

// The stage machine's decision for one hop.
struct HopPlan {
  TransientStage stage = TransientStage::kTransient;  // the stage this hop runs in
  int analysisAdvance = 0;   // how far inPos moves after the hop (may be 0 or negative)
  int synthesisAdvance = 0;  // how far the output moves (raised to 1 at the end of the hop)
  int transientFrames = 0;   // the length of the transient region as planned
  int maxTransientFrames = 0;
  bool clearResetMarks = false;    // a transient region was planned
  bool restartResetCount = false;  // the middle of a transient region was reached
};

}  // namespace vmOskel_v1_2
