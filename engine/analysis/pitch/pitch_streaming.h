#pragma once

#include <cstdint>

#include "engine/analysis/pitch/frame_ring.h"
#include "engine/analysis/pitch/pitch.h"
#include "engine/analysis/pitch/pitch_lattice.h"
#include "engine/analysis/pitch/spectral_change.h"
#include "foundation/math/optional.h"

namespace vmOskel_v1_2 {

// Follows the pitch of a stream: analyses a frame every hop samples with its
// Pitch detector, keeps six candidates per frame in a lattice, and decides
// each frame by the cheapest path through the lattice, where a step costs its
// mel distance (less where the spectrum changes abruptly) and the weakness of
// its two ends. A frame is decided decisionDelay hops after its analysis, so
// the caller delays its own input by that much and asks PitchAt only for
// input already analysed. Positions count input samples from the first given
// after Setup. Setup allocates; Process and PitchAt do not.
class PitchStreaming {
 public:
  PitchStreaming() = default;
  virtual ~PitchStreaming() = default;

  // The frame analyser. The owner sets it up, with refinement on, before Setup.
  Pitch& GetDetector() { return detector_; }
  const Pitch& GetDetector() const { return detector_; }

  // Starts a new track of `channels` channels. inputDelay (samples) is the
  // caller's own delay and sets the look-ahead of every decision; capacity
  // (samples) the span of input the lattice covers, which must exceed that
  // delay by at least one hop. hop defaults to 1/32 of the detector's span and
  // must not exceed it.
  void Setup(unsigned channels, unsigned inputDelay, unsigned capacity,
             Util::Optional<unsigned> hop);

  // Takes n samples of each channel from in[ch] + offset, running one
  // analysis and decision for every hop that completes.
  void Process(const float* const* in, unsigned n, unsigned offset);

  // The tracked frequency in Hz at input sample `position`, interpolated
  // between decided frames; strengthOut (may be null) receives its strength.
  // Where nothing has been decided yet both are 0. Positions beyond the
  // newest frame, and positions before the stream's first sample, read the
  // newest frame.
  float PitchAt(std::int64_t position, float* strengthOut) const;

  unsigned GetHop() const { return hop_; }
  unsigned GetDecisionDelay() const { return decisionDelay_; }
  std::uint64_t GetHopCount() const { return hopCount_; }

 private:
  void RunHop();
  void Decide();
  void ForwardPass(unsigned decidedRow);
  // Adds the strengths of the W rows before and including `row` on the path
  // through candidate `chosen`.
  float PathStrengthBefore(unsigned row, int chosen) const;

  Pitch detector_;
  std::uint64_t hopCount_ = 0;
  unsigned hop_ = 0;
  unsigned decisionDelay_ = 0;  // rows between the newest row and the decided one
  unsigned strengthRows_ = 0;   // rows on each side of a decision whose strengths it averages
  FrameRing history_;           // the detector's span of input, half of it before the frame centre
  PitchLattice lattice_;
  SpectralChange spectralChange_;
};

}  // namespace vmOskel_v1_2
