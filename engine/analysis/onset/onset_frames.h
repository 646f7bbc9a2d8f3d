// The onset detector's raw per-frame curves and frame-numbered access to them.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmOskel_v1_2 {

// What the spectral analysis measures for every frame. Element i of each
// sequence holds frame firstStored + i (the detector's dropped-frame count);
// peak picking adapts and thins novelty in place.
struct OnsetFrames {
  std::vector<float> novelty;       // growth of the spectrum around the frame
  std::vector<float> smallNovelty;  // the same growth, measured on short frames
  std::vector<float> loudness;      // fourth root of the frame's power, smoothed
};

// A window on per-frame curves addressed by absolute frame number: frames
// first .. first + count - 1 are stored. smallNovelty may be null for stages
// that do not read it.
struct OnsetFrameView {
  float* novelty = nullptr;
  const float* smallNovelty = nullptr;
  const float* loudness = nullptr;
  std::int64_t first = 0;
  std::int64_t count = 0;

  static OnsetFrameView Of(OnsetFrames& frames, std::int64_t firstStored) {
    assert(frames.novelty.size() == frames.loudness.size());
    return {frames.novelty.data(), frames.smallNovelty.data(), frames.loudness.data(), firstStored,
            static_cast<std::int64_t>(frames.novelty.size())};
  }

  bool Holds(std::int64_t frame) const { return frame >= first && frame < first + count; }
  float& Novelty(std::int64_t frame) const { return novelty[Index(frame)]; }
  float SmallNovelty(std::int64_t frame) const { return smallNovelty[Index(frame)]; }
  float Loudness(std::int64_t frame) const { return loudness[Index(frame)]; }
  // Novelty times loudness: how much a peak weighs against its neighbours.
  double Weight(std::int64_t frame) const {
    const std::size_t index = Index(frame);
    return static_cast<double>(novelty[index]) * static_cast<double>(loudness[index]);
  }

 private:
  std::size_t Index(std::int64_t frame) const {
    assert(Holds(frame));
    return static_cast<std::size_t>(frame - first);
  }
};

}  // namespace vmOskel_v1_2
