// Peak picking: from raw per-frame novelty to final onset strengths.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/analysis/onset/onset_frames.h"

namespace vmOskel_v1_2 {

// How MergePeaks treats a peak that has a stronger one close by.
struct PeakMergeRule {
  int toleranceFrames = 0;  // how far away the stronger peak may lie
  int reachFrames = 0;      // 100 ms: how far to look for other onsets
  float factor = 1.0f;      // how much stronger it has to be
  bool merge = true;        // merge the pair (true) or drop the weaker (false)
  int hop = 1;              // input samples per frame
  float sampleRate = 1.0f;  // Hz
};

PeakMergeRule MakePeakMergeRule(float toleranceSeconds, float factor, float sampleRate, int hop,
                                bool merge);

// For every frame i in [start, stop) whose novelty reaches threshold, looks
// within the rule's tolerance for a frame that outweighs it (novelty times
// loudness) by the rule's factor. Without merging, frame i is dropped. With
// merging, the pair is moved to its strength-weighted centre with the larger
// novelty of the two, provided the other frame dominates clearly enough: ten
// times when another onset lies within 20 ms of frame i, and otherwise from
// 1.7 x factor down to 0.7 x factor (never below 1) as that distance grows
// from 50 to 160 ms. Frames below end have novelty; the scan stays inside the
// stored frames.
void MergePeaks(const OnsetFrameView& frames, std::int64_t end, const PeakMergeRule& rule,
                float threshold, std::int64_t start, std::int64_t stop);

// Turns the raw novelty of OnsetFrames into final onset values in stages:
// adaptation to the recent level, a threshold, a first thinning, alignment
// with the short-frame novelty, three more thinnings of widening reach and
// two merges of close peaks. Each stage runs a fixed number of frames behind
// the newest, and all stages advance one frame at a time, so every frame
// passes every stage exactly once and after the same neighbours: the result
// does not depend on how the frames arrive. Frame numbers are absolute.
class OnsetPeakPicker {
 public:
  // Sets the stage windows for sampleRate / hop frames per second.
  void Init(float sampleRate, int hop);
  // Starts over at firstFrame: nothing picked, no adaptation history.
  void Restart(std::int64_t firstFrame);

  // Takes every frame below end through all stages. adaptedValues and values
  // hold frames from frames.first on; they grow to end and to end minus
  // FinalLag() frames.
  void Pick(const OnsetFrameView& frames, std::int64_t end, float threshold,
            std::vector<float>& adaptedValues, std::vector<float>& values);

  // Frames by which the final values trail the newest novelty.
  int FinalLag() const { return finalLag_; }
  // Frames below this have been through the first stages.
  std::int64_t PickedTo() const { return pickedTo_; }

 private:
  void AddFrame(const OnsetFrameView& frames, std::int64_t newest, float threshold,
                std::vector<float>& adaptedValues, std::vector<float>& values);
  void Adapt(const OnsetFrameView& frames, std::int64_t frame, float threshold,
             std::vector<float>& adaptedValues);
  void Thin(const OnsetFrameView& frames, std::int64_t end, std::int64_t frame, int halfWidth,
            double factor, float threshold) const;
  void Align(const OnsetFrameView& frames, std::int64_t frame, float threshold) const;
  void Finish(const OnsetFrameView& frames, std::int64_t frame, float threshold,
              std::vector<float>& values) const;

  // Stage windows in frames: 10, 25, 50 and 100 ms.
  int width10_ = 0;
  int width25_ = 0;
  int width50_ = 0;
  int width100_ = 0;
  // How far each stage runs behind the newest frame.
  int thinLag1_ = 0;
  int alignLag_ = 0;
  int thinLag2_ = 0;
  int thinLag3_ = 0;
  int thinLag4_ = 0;
  int mergeLag1_ = 0;
  int mergeLag2_ = 0;
  int finalLag_ = 0;
  PeakMergeRule mergeRule1_;
  PeakMergeRule mergeRule2_;
  float adaptCoefficient_ = 1.0f;

  std::int64_t firstFrame_ = 0;
  std::int64_t pickedTo_ = 0;
  float adaptState_ = 0.0f;
};

}  // namespace vmOskel_v1_2
