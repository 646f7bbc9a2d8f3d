// Formant correction of the time-domain mode: passes the committed synthesis
// through the formant stage, in pieces no longer than the stage takes, into a
// ring of its own that the reader then resamples. The stage can start at any
// synthesis position; its output frame j is synthesis frame origin + j.
#pragma once

#include <cstdint>

#include "engine/time_domain/formant.h"
#include "engine/time_domain/ring_reader.h"
#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

class FormantRoute {
 public:
  // pieceFrames: the most the stage takes at once; ringFrames: its output ring.
  void Init(unsigned channels, float sampleRate, unsigned pieceFrames, unsigned ringFrames);

  // (Re)starts the stage two of its frames before readPosition, so that it has
  // settled by the time its output is read.
  void Start(double readPosition);

  // Warps synthesis frames up to `committed`, as far as the output ring has
  // room beyond `readPosition`.
  void Feed(DSP::DataTail& synthesisRing, std::uint64_t committed, double readPosition);

  // The first synthesis frame not yet passed to the stage.
  std::uint64_t FramesIn() const { return framesIn; }
  // The synthesis frame up to which warped output exists.
  std::uint64_t Available() const { return origin + framesOut; }
  SynthesisSource Source();

  Formant& Stage() { return formant; }
  const Formant& Stage() const { return formant; }

 private:
  Formant formant;
  DSP::DataTail piece;   // one piece of synthesis, gathered when it wraps the ring
  DSP::DataTail output;  // the stage's output, used as a ring
  unsigned channels = 0;
  std::uint64_t origin = 0;     // synthesis frame of the stage's first output frame
  std::uint64_t framesIn = 0;   // synthesis frame of the next frame to pass
  std::uint64_t framesOut = 0;  // output frames the stage has produced
};

}  // namespace vmOskel_v1_2
