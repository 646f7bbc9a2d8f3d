// The state that every stream has, whichever mode runs it.
#pragma once

#include <cstdint>

#include "foundation/buffers/data_tail.h"

namespace vmOskel_v1_2 {

// The base of both modes' stream state; a pointer to it is the host's stream
// handle. The engine keeps the fixed-output overflow here.
struct ProcessingInfo {
  ProcessingInfo(bool timeDomain, unsigned channels) : isTD(timeDomain), channelCount(channels) {}
  virtual ~ProcessingInfo() = default;

  ProcessingInfo(const ProcessingInfo&) = delete;
  ProcessingInfo& operator=(const ProcessingInfo&) = delete;

  const bool isTD;  // true for a time-domain stream, false for a phase-vocoder one
  const unsigned channelCount;
  bool busy = false;         // the last processing call was ProcessFixedOutput
  bool done = false;         // ProcessFixedOutput delivered the final frame
  bool endArrived = false;   // an end position has come inside real input
  DSP::DataTail outputTail;  // output that ProcessFixedOutput could not deliver yet
  DSP::DataTail flushTail;   // silence fed after the end of the input
  DSP::DataTail cleanInput;  // one block of the host's input, made safe to process
};

// One entry of a stream's schedule of changes by input position.
struct ScheduledChange {
  enum Kind : int { kTimeRatio = 0, kPitch = 1 };

  ScheduledChange(int changeKind, double changeValue) : kind(changeKind), value(changeValue) {}

  int kind;      // kTimeRatio or kPitch; other kinds are ignored
  double value;  // the time ratio, or the pitch ratio 2^(semitones / 12)
};

}  // namespace vmOskel_v1_2
