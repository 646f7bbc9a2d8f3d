// Constants that both processing modes work to.
#pragma once

namespace vmOskel_v1_2 {

// The largest chunk the engine hands a mode, and the block length every
// stream works in.
constexpr unsigned kMaxBlockFrames = 1024;

// Immediate parameter changes wait until this many input frames have passed
// since the previous change took effect.
constexpr unsigned kParameterInterval = 32;

// The newest synthesised frames that the resampler leaves unread: its filter
// looks this far ahead of the frame it produces.
constexpr unsigned kResamplerHoldback = 100;

// The most a stream stretches (time ratio) and transposes (pitch ratio).
constexpr double kMaxTimeRatio = 8.0;
constexpr double kMaxPitchRatio = 8.0;

// Streams run from 8 kHz to 384 kHz; below that the analysis windows
// degenerate.
constexpr unsigned kMinSampleRate = 8000;
constexpr unsigned kMaxSampleRate = 384000;

// Whether a stream of this shape can be opened in either mode.
constexpr bool IsSupportedFormat(unsigned channels, unsigned sampleRate) {
  return channels > 0 && sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
}

}  // namespace vmOskel_v1_2
