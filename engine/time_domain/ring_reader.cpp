/*
 * Produces output in runs of constant step: each pass of the loop reads up to the next due switch,
 * or to the limit set by the holdback, then adopts that switch's step. The fractional read
 * position persists between calls, so a run cut short by lack of room resumes where it stopped.
 * Immediate changes clear the queue that scheduled ones wait in.
 */
#include "engine/time_domain/ring_reader.h"

#include <algorithm>

#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {

RingReader::Result RingReader::Read(const Resampler& resampler, const SynthesisSource& source,
                                    std::uint64_t available, float* const* out, unsigned outOffset,
                                    unsigned capacity) {
  const std::uint64_t stop = available > kResamplerHoldback ? available - kResamplerHoldback : 0;
  unsigned produced = 0;
  for (;;) {
    const bool switchDue =
        !switches.Empty() && static_cast<std::uint64_t>(switches.Front().position) < stop;
    const double end = static_cast<double>(switchDue ? switches.Front().position : stop);
    // Whole frames only: the frame count of each run is truncated.
    const double span = end > readPosition ? static_cast<double>(static_cast<std::uint32_t>(
                                                 std::min(end - readPosition, 4294967295.0)))
                                           : 0.0;
    // Rounding down keeps a run from passing its end: from 990.5 to 1000 at step 1.5, span is 9
    // and count 6, leaving the position at 999.5.
    unsigned count = static_cast<unsigned>(span / step);
    const bool fits = count <= capacity - produced;
    if (!fits) count = capacity - produced;

    // The position within the ring, its fraction kept.
    const double relative = readPosition - static_cast<double>(source.origin);
    // Needs readPosition at or past the origin, since the cast is unsigned. With relative 2500.25
    // and length 1000, two rings come off and 500.25 remains.
    const std::uint64_t wholeRings = static_cast<std::uint64_t>(relative) / source.length;
    const double ringPosition = relative - static_cast<double>(wholeRings * source.length);
    resampler.Process(source.channels, static_cast<int>(source.channelCount), source.length,
                      ringPosition, out, static_cast<int>(outOffset + produced), count, step,
                      static_cast<float>(step), true);
    readPosition += count * step;
    produced += count;
    // A due switch stays queued, so the next call first finishes this run at the old step.
    if (!fits) return Result{produced, false};
    if (!switchDue) return Result{produced, true};
    step = switches.Front().value;
    switches.PopFront();
  }
}

void RingReader::SetStepNow(double pitchRatio) {
  step = pitchRatio;
  switches.Clear();
}

void RingReader::SwitchAt(std::uint64_t position, double pitchRatio) {
  if (!switches.PushOrReplaceBack(static_cast<std::int64_t>(position), pitchRatio)) {
    step = pitchRatio;  // No room was reserved: switch at once rather than lose it.
  }
}

void RingReader::SkipTo(double position) {
  // Never moves backwards, so frames already read are not repeated.
  readPosition = std::max(readPosition, position);
}

}  // namespace vmOskel_v1_2
