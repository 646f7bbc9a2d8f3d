// Test signals and a driver that runs an OnsetDetector over them block by block.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "engine/analysis/onset/onset_detector.h"

namespace vmOskel_v1_2::onset_test {

using Channel = std::vector<float>;

// Deterministic white noise in [-1, 1).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

inline std::int64_t SecondsToSamples(double seconds, double sampleRate) {
  return std::llround(seconds * sampleRate);
}

// A tone at full level from the first sample, dying away over its last
// 0.2 s so that the silence after it is no onset.
inline void AddTone(Channel& channel, double hz, float amplitude, double sampleRate) {
  const double fade = 0.2 * sampleRate;
  const auto length = static_cast<double>(channel.size());
  for (std::size_t i = 0; i < channel.size(); ++i) {
    const double t = static_cast<double>(i);
    const double left = length - 1.0 - t;
    const double gain = left < fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * left / fade) : 1.0;
    channel[i] += amplitude *
                  static_cast<float>(gain * std::sin(2.0 * std::numbers::pi * hz * t / sampleRate));
  }
}

// One-sample click.
inline void AddClick(Channel& channel, std::int64_t at, float amplitude) {
  channel[static_cast<std::size_t>(at)] += amplitude;
}

// Noise that starts at once, dies away over about 20 ms and fades out
// smoothly by 100 ms, so that only its start is an onset.
inline void AddNoiseBurst(Channel& channel, std::int64_t at, float amplitude, double sampleRate,
                          std::uint32_t seed) {
  Noise noise(seed);
  const double length = 0.1 * sampleRate;
  for (std::int64_t i = 0;
       i < static_cast<std::int64_t>(length) && at + i < static_cast<std::int64_t>(channel.size());
       ++i) {
    const double t = static_cast<double>(i);
    const double decay = std::exp(-t / (0.02 * sampleRate));
    const double fade = 0.5 + 0.5 * std::cos(std::numbers::pi * t / length);
    channel[static_cast<std::size_t>(at + i)] +=
        amplitude * static_cast<float>(decay * fade) * noise.Next();
  }
}

// Everything the detector finalised, frame by frame from frame 0, gathered
// after every block before old frames can be dropped.
struct Onset {
  std::int64_t position;
  float strength;
};

struct Recording {
  std::vector<float> values;
  std::vector<float> adaptedValues;
  bool lostFrames = false;  // a frame was dropped before it was recorded
  OnsetCurve grid;          // hop and frameOffset of the detector

  std::vector<Onset> Onsets() const {
    std::vector<Onset> onsets;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k] > 0.0f) {
        onsets.push_back({grid.PositionOfFrame(static_cast<std::int64_t>(k)), values[k]});
      }
    }
    return onsets;
  }
};

inline void Gather(const std::vector<float>& source, std::int64_t dropped,
                   std::vector<float>& recorded, bool& lost) {
  const auto seen = static_cast<std::int64_t>(recorded.size());
  if (dropped > seen) {
    lost = true;
    recorded.resize(static_cast<std::size_t>(dropped), 0.0f);
  }
  for (auto frame = static_cast<std::int64_t>(recorded.size());
       frame < dropped + static_cast<std::int64_t>(source.size()); ++frame) {
    recorded.push_back(source[static_cast<std::size_t>(frame - dropped)]);
  }
}

// Feeds channels (all of one length) through the detector in blocks whose
// sizes cycle through blockSizes, with Analyze and PickPeaks per block.
inline Recording Feed(OnsetDetector& detector, const std::vector<Channel>& channels,
                      std::span<const unsigned> blockSizes) {
  std::vector<const float*> pointers;
  for (const Channel& channel : channels)
    pointers.push_back(channel.data());
  const std::size_t length = channels.empty() ? 0 : channels[0].size();
  Recording recording;
  recording.grid.hop = detector.hop;
  recording.grid.frameOffset = detector.frameOffset;
  std::size_t next = 0;
  for (std::size_t done = 0; done < length;) {
    const auto n = static_cast<unsigned>(std::min<std::size_t>(blockSizes[next], length - done));
    next = (next + 1) % blockSizes.size();
    detector.Analyze(pointers.data(), n, static_cast<unsigned>(done));
    detector.PickPeaks();
    done += n;
    Gather(detector.values, detector.GetDroppedFrames(), recording.values, recording.lostFrames);
    Gather(detector.adaptedValues, detector.GetDroppedFrames(), recording.adaptedValues,
           recording.lostFrames);
  }
  return recording;
}

// A detector at sampleRate over channels followed by enough silence for every
// onset to become final.
inline Recording Detect(const std::vector<Channel>& input, float sampleRate,
                        std::span<const unsigned> blockSizes, float sensitivity = 1.0f) {
  OnsetDetector detector;
  detector.Init(static_cast<int>(input.size()), sampleRate, sensitivity);
  std::vector<Channel> channels = input;
  for (Channel& channel : channels) {
    channel.resize(channel.size() + static_cast<std::size_t>(detector.GetLatency()), 0.0f);
  }
  return Feed(detector, channels, blockSizes);
}

}  // namespace vmOskel_v1_2::onset_test
