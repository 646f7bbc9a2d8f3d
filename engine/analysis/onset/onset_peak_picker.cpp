#include "engine/analysis/onset/onset_peak_picker.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/stream/numeric.h"
#include "foundation/math/one_pole.h"

namespace vmOskel_v1_2 {
namespace {

// Frames in `seconds` at `framesPerSecond`, rounded half up. The limit only
// keeps absurd rates from overflowing; real rates give a few dozen frames.
int SecondsToFrames(double seconds, double framesPerSecond) {
  constexpr double kMostFrames = 1 << 24;
  return static_cast<int>(std::clamp(seconds * framesPerSecond + 0.5, 0.0, kMostFrames));
}

// The novelty level tracks the adapted novelty itself with this time constant;
// 0.8 of that level is taken off every frame, so a long loud passage does not
// read as one onset after another.
constexpr float kAdaptSeconds = 0.1f;
constexpr double kAdaptDepth = 0.8;

// A frame survives a thinning only if no frame within its reach outweighs it
// by more than the factor; the reach widens and the factor grows per round.
constexpr double kFirstThinFactor = 1.0;
constexpr double kThirdThinFactor = 2.7;
constexpr double kFourthThinFactor = 6.0;

// Alignment moves an onset to the frame with the largest short-frame novelty
// within this many frames: the short frames place an attack more sharply.
constexpr int kAlignReach = 3;

// Dominance a neighbour needs to absorb a peak when another onset lies
// within kCrowdedSeconds; otherwise it falls as the nearest onset moves from
// kNearSeconds to kFarSeconds away.
constexpr double kCrowdedSeconds = 0.02;
constexpr double kCrowdedDominance = 10.0;
constexpr float kNearSeconds = 0.05f;
constexpr float kFarSeconds = 0.16f;
constexpr double kNearDominance = 1.7;
constexpr double kMergeScanFactor = 0.7;
constexpr double kMergeReachSeconds = 0.1;

}  // namespace

PeakMergeRule MakePeakMergeRule(float toleranceSeconds, float factor, float sampleRate, int hop,
                                bool merge) {
  assert(hop > 0);
  const double framesPerSecond = static_cast<double>(sampleRate) / hop;
  PeakMergeRule rule;
  rule.toleranceFrames = SecondsToFrames(toleranceSeconds, framesPerSecond);
  rule.reachFrames = SecondsToFrames(kMergeReachSeconds, framesPerSecond);
  rule.factor = factor;
  rule.merge = merge;
  rule.hop = hop;
  rule.sampleRate = sampleRate;
  return rule;
}

namespace {

// Distance in frames from frame i to the nearest other onset (not partner),
// the later side first at each distance; the rule's reach when there is none.
int NearestOtherOnset(const OnsetFrameView& frames, std::int64_t end, const PeakMergeRule& rule,
                      float threshold, std::int64_t i, std::int64_t partner) {
  for (int d = 1; d < rule.reachFrames; ++d) {
    const std::int64_t later = i + d;
    if (later < end && later != partner && frames.Novelty(later) > threshold) return d;
    const std::int64_t earlier = i - d;
    if (frames.Holds(earlier) && earlier != partner && frames.Novelty(earlier) > threshold) {
      return d;
    }
  }
  return rule.reachFrames;
}

// How many times frame i's weight the partner needs to absorb it.
double MergeDominance(const PeakMergeRule& rule, int distanceFrames) {
  const auto seconds = static_cast<float>(static_cast<double>(distanceFrames) * rule.hop /
                                          static_cast<double>(rule.sampleRate));
  if (static_cast<double>(seconds) < kCrowdedSeconds) return kCrowdedDominance;
  const double falling = kNearDominance - Ramp(seconds, kNearSeconds, kFarSeconds);
  return std::max(falling * rule.factor, 1.0);
}

// Moves frames i and j to their strength-weighted centre, keeping the larger
// novelty (frame i's on a tie).
void MergePair(const OnsetFrameView& frames, std::int64_t i, std::int64_t j) {
  const double own = frames.Novelty(i);
  const double other = frames.Novelty(j);
  const double centre =
      (static_cast<double>(i) * own + static_cast<double>(j) * other) / (own + other);
  const auto merged = static_cast<std::int64_t>(centre + 0.5);
  const float strength = own >= other ? frames.Novelty(i) : frames.Novelty(j);
  frames.Novelty(i) = 0.0f;
  frames.Novelty(j) = 0.0f;
  frames.Novelty(merged) = strength;
}

}  // namespace

void MergePeaks(const OnsetFrameView& frames, std::int64_t end, const PeakMergeRule& rule,
                float threshold, std::int64_t start, std::int64_t stop) {
  const double scanFactor =
      rule.merge ? static_cast<float>(kMergeScanFactor * rule.factor) : rule.factor;
  for (std::int64_t i = start; i < stop; ++i) {
    if (frames.Novelty(i) < threshold) continue;
    const double own = static_cast<double>(frames.Novelty(i)) * frames.Loudness(i);
    const std::int64_t last = std::min(i + rule.toleranceFrames, end - 1);
    for (std::int64_t j = std::max(i - rule.toleranceFrames, frames.first); j <= last; ++j) {
      if (!(frames.Weight(j) > scanFactor * own)) continue;
      if (!rule.merge) {
        frames.Novelty(i) = 0.0f;
        break;
      }
      const int distance = NearestOtherOnset(frames, end, rule, threshold, i, j);
      if (frames.Weight(j) > MergeDominance(rule, distance) * own) {
        MergePair(frames, i, j);
        break;
      }
    }
  }
}

void OnsetPeakPicker::Init(float sampleRate, int hop) {
  assert(hop > 0);
  const double framesPerSecond = static_cast<double>(sampleRate) / hop;
  width10_ = SecondsToFrames(0.01, framesPerSecond);
  width25_ = SecondsToFrames(0.025, framesPerSecond);
  width50_ = SecondsToFrames(0.05, framesPerSecond);
  width100_ = SecondsToFrames(0.1, framesPerSecond);

  // Each stage reads frames up to its own window ahead, and only once every
  // earlier stage has finished with them.
  thinLag1_ = width10_;
  alignLag_ = width10_ + kAlignReach;
  thinLag2_ = 2 * width10_ + 2 * kAlignReach;
  thinLag3_ = thinLag2_ + width25_;
  thinLag4_ = thinLag3_ + width50_;
  mergeLag1_ = thinLag4_ + width100_;
  mergeLag2_ = thinLag4_ + 3 * width100_;
  finalLag_ = thinLag4_ + 4 * width100_;

  mergeRule1_ = MakePeakMergeRule(0.03f, 3.0f, sampleRate, hop, true);
  mergeRule2_ = MakePeakMergeRule(0.035f, 1.0f, sampleRate, hop, true);
  adaptCoefficient_ = DSP::OnePoleCoefficient(kAdaptSeconds, static_cast<float>(framesPerSecond));
  Restart(0);
}

void OnsetPeakPicker::Restart(std::int64_t firstFrame) {
  firstFrame_ = firstFrame;
  pickedTo_ = firstFrame;
  adaptState_ = 0.0f;
}

void OnsetPeakPicker::Pick(const OnsetFrameView& frames, std::int64_t end, float threshold,
                           std::vector<float>& adaptedValues, std::vector<float>& values) {
  for (std::int64_t newest = pickedTo_; newest < end; ++newest) {
    AddFrame(frames, newest, threshold, adaptedValues, values);
  }
  pickedTo_ = std::max(pickedTo_, end);
}

void OnsetPeakPicker::AddFrame(const OnsetFrameView& frames, std::int64_t newest, float threshold,
                               std::vector<float>& adaptedValues, std::vector<float>& values) {
  const std::int64_t end = newest + 1;
  Adapt(frames, newest, threshold, adaptedValues);
  Thin(frames, end, newest - thinLag1_, width10_, kFirstThinFactor, threshold);
  Align(frames, newest - alignLag_, threshold);
  Thin(frames, end, newest - thinLag2_, width10_, kFirstThinFactor, threshold);
  Thin(frames, end, newest - thinLag3_, width25_, kThirdThinFactor, threshold);
  Thin(frames, end, newest - thinLag4_, width50_, kFourthThinFactor, threshold);
  if (const std::int64_t i = newest - mergeLag1_; i >= firstFrame_) {
    MergePeaks(frames, end, mergeRule1_, threshold, i, i + 1);
  }
  if (const std::int64_t i = newest - mergeLag2_; i >= firstFrame_) {
    MergePeaks(frames, end, mergeRule2_, threshold, i, i + 1);
  }
  Finish(frames, newest - finalLag_, threshold, values);
}

void OnsetPeakPicker::Adapt(const OnsetFrameView& frames, std::int64_t frame, float threshold,
                            std::vector<float>& adaptedValues) {
  float& novelty = frames.Novelty(frame);
  const double previous = adaptState_;
  const auto level = static_cast<float>(previous + static_cast<double>(adaptCoefficient_) *
                                                       (static_cast<double>(novelty) - previous));
  novelty = static_cast<float>(static_cast<double>(novelty) - kAdaptDepth * level);
  adaptState_ = novelty;

  const auto index = static_cast<std::size_t>(frame - frames.first);
  adaptedValues.resize(index + 1);
  adaptedValues[index] = novelty;
  if (novelty <= threshold) novelty = 0.0f;
}

void OnsetPeakPicker::Thin(const OnsetFrameView& frames, std::int64_t end, std::int64_t frame,
                           int halfWidth, double factor, float threshold) const {
  if (frame < firstFrame_ || !(frames.Novelty(frame) >= threshold)) return;
  const double own = factor * frames.Novelty(frame) * frames.Loudness(frame);
  const std::int64_t last = std::min(frame + halfWidth, end - 1);
  for (std::int64_t j = std::max(frame - halfWidth, frames.first); j <= last; ++j) {
    if (frames.Weight(j) > own) {
      frames.Novelty(frame) = 0.0f;
      return;
    }
  }
}

void OnsetPeakPicker::Align(const OnsetFrameView& frames, std::int64_t frame,
                            float threshold) const {
  if (frame < firstFrame_ + kAlignReach || !(frames.Novelty(frame) > threshold)) return;
  float largest = 0.0f;
  std::int64_t sharpest = frame;
  for (std::int64_t j = frame - kAlignReach; j <= frame + kAlignReach; ++j) {
    if (frames.SmallNovelty(j) > largest) {
      largest = frames.SmallNovelty(j);
      sharpest = j;
    }
  }
  if (sharpest != frame) std::swap(frames.Novelty(frame), frames.Novelty(sharpest));
}

void OnsetPeakPicker::Finish(const OnsetFrameView& frames, std::int64_t frame, float threshold,
                             std::vector<float>& values) const {
  if (frame < firstFrame_) return;
  const auto index = static_cast<std::size_t>(frame - frames.first);
  values.resize(index + 1);
  const float novelty = frames.Novelty(frame);
  values[index] = novelty > threshold ? novelty : 0.0f;
}

}  // namespace vmOskel_v1_2
