#include "engine/analysis/onset/onset_detector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// The detector keeps two seconds of frames plus those of one block of the
// largest size that fits its input room, and reserves storage for three
// seconds (and at least that much), so that steady operation never
// reallocates.
constexpr double kHistorySeconds = 2.0;
constexpr double kReservedSeconds = 3.0;
constexpr double kLargestBlock = SpectralNovelty::kLargestBlock;

// Final values trail their frame by the novelty's four frames of look-ahead
// and the peak-picking margins, just under half a second: the latency allows
// a frame, ten hops and half a second.
constexpr float kLatencySeconds = 0.5f;
constexpr int kLatencyHops = 10;

template <class Sequence>
void DropFront(Sequence& sequence, std::int64_t count) {
  const auto dropped = std::min(static_cast<std::size_t>(count), sequence.size());
  sequence.erase(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(dropped));
}

template <class Sequence>
void Reserve(Sequence& sequence, std::int64_t count) {
  sequence.clear();
  sequence.reserve(static_cast<std::size_t>(count));
}

}  // namespace

void OnsetDetector::Init(int channels, float sampleRate, float sensitivity) {
  assert(sampleRate > 0.0f);
  sampleRate_ = sampleRate;
  transientSensitivity_ = sensitivity;
  analysis_.Init(channels, sampleRate);
  hop = analysis_.Hop();
  frameOffset = analysis_.FrameLength() / 2 - (analysis_.FrameLength() - hop);
  picker_.Init(sampleRate, hop);

  const double rate = sampleRate;
  historyCap_ = static_cast<std::int64_t>((kHistorySeconds * rate + kLargestBlock) / hop);
  const auto reserved =
      std::max(static_cast<std::int64_t>((kReservedSeconds * rate + kLargestBlock) / hop),
               historyCap_ + static_cast<std::int64_t>(kLargestBlock) / hop + 1);
  Reserve(frames_.novelty, reserved);
  Reserve(frames_.smallNovelty, reserved);
  Reserve(frames_.loudness, reserved);
  Reserve(values, reserved);
  Reserve(adaptedValues, reserved);
  droppedFrames_ = 0;
  samplesTaken_ = 0;
  skipped_ = false;
}

void OnsetDetector::Analyze(const float* const* in, unsigned n, unsigned offset) {
  DropOldFrames();
  if (!(transientSensitivity_ > 0.0f)) {
    samplesTaken_ += n;
    skipped_ = skipped_ || n > 0;
    return;
  }
  if (skipped_) ResumeAfterSkip();
  samplesTaken_ += n;
  analysis_.Append(in, n, offset);
  analysis_.AnalyzePending(frames_, droppedFrames_);
}

void OnsetDetector::PickPeaks() {
  if (!(transientSensitivity_ > 0.0f)) return;
  const float threshold = 1.0f / transientSensitivity_;
  picker_.Pick(OnsetFrameView::Of(frames_, droppedFrames_), analysis_.NoveltyFrame(), threshold,
               adaptedValues, values);
}

// Frames older than the cap leave every sequence together. The check runs
// before a block's frames are added, so a block never loses frames that peak
// picking has still to see.
void OnsetDetector::DropOldFrames() {
  const auto stored = static_cast<std::int64_t>(frames_.novelty.size());
  if (stored <= historyCap_) return;
  const std::int64_t count = stored - historyCap_;
  DropFront(frames_.novelty, count);
  DropFront(frames_.smallNovelty, count);
  DropFront(frames_.loudness, count);
  DropFront(values, count);
  DropFront(adaptedValues, count);
  droppedFrames_ += count;
}

// Skipped input still counts towards positions: the analysis starts over at
// the frame whose last hop holds the next sample, the part of that hop
// already passed counting as silence. Frames from before the skip are dropped.
void OnsetDetector::ResumeAfterSkip() {
  const std::int64_t frame = samplesTaken_ / hop;
  frames_.novelty.clear();
  frames_.smallNovelty.clear();
  frames_.loudness.clear();
  values.clear();
  adaptedValues.clear();
  droppedFrames_ = frame;
  analysis_.Restart(frame, static_cast<int>(samplesTaken_ - frame * hop));
  picker_.Restart(frame);
  skipped_ = false;
}

int OnsetDetector::GetLatency() const {
  const auto frames = static_cast<float>(analysis_.FrameLength() + kLatencyHops * hop);
  return RoundToInt(frames + kLatencySeconds * sampleRate_);
}

std::int64_t OnsetDetector::StrongestOnset(std::int64_t from, std::int64_t length) const {
  if (values.empty()) return -1;
  const std::int64_t until = from + length;
  const std::int64_t first = std::max(FrameOfPosition(from), droppedFrames_);
  const std::int64_t last = std::min(FrameOfPosition(until),
                                     droppedFrames_ + static_cast<std::int64_t>(values.size()) - 1);
  float strongest = 0.0f;
  std::int64_t found = -1;
  for (std::int64_t k = first; k <= last; ++k) {
    if (ValueAt(k) > strongest) {
      strongest = ValueAt(k);
      found = k;
    }
  }
  if (found < 0) return -1;
  const std::int64_t position = PositionOfFrame(found);
  return position >= from && position < until ? position : -1;
}

std::int64_t OnsetDetector::NextOnset(std::int64_t position, bool skipFirst, float threshold,
                                      int direction, unsigned maxFrames) const {
  const std::int64_t centre = FrameOfPosition(position);
  const float level = 1.0f / threshold;
  const std::int64_t limit =
      std::min(static_cast<std::int64_t>(values.size()), std::int64_t{maxFrames});
  for (std::int64_t i = skipFirst ? 1 : 0; i < limit; ++i) {
    if (const std::int64_t later = centre + i;
        direction != kBackward && Stores(later) && ValueAt(later) > level) {
      return PositionOfFrame(later);
    }
    if (const std::int64_t earlier = centre - i;
        direction != kForward && Stores(earlier) && ValueAt(earlier) > level) {
      return PositionOfFrame(earlier);
    }
  }
  return -1;
}

float OnsetDetector::RmsAround(std::int64_t position, int window) const {
  const std::int64_t centre = FrameOfPosition(position);
  const std::int64_t reach = window / hop;
  const std::int64_t first = std::max(centre - reach, droppedFrames_);
  const std::int64_t last = std::min(
      centre + reach, droppedFrames_ + static_cast<std::int64_t>(adaptedValues.size()) - 1);
  if (first > last) return 0.0f;
  float sum = 0.0f;
  for (std::int64_t k = first; k <= last; ++k) {
    const float value = adaptedValues[static_cast<std::size_t>(k - droppedFrames_)];
    sum += value * value;
  }
  return std::sqrt(sum / static_cast<float>(last - first + 1));
}

void OnsetDetector::MergeAllPeaks(float* novelty, const float* loudness, int count, float tolerance,
                                  float factor, float threshold, float sampleRate,
                                  bool merge) const {
  if (count <= 0) return;
  const OnsetFrameView frames{novelty, nullptr, loudness, 0, count};
  MergePeaks(frames, count, MakePeakMergeRule(tolerance, factor, sampleRate, hop, merge), threshold,
             0, count);
}

}  // namespace vmOskel_v1_2
