// Onset detection over a stream's input.
#pragma once

#include <cstdint>

#include "engine/analysis/onset/onset_curve.h"
#include "engine/analysis/onset/onset_frames.h"
#include "engine/analysis/onset/onset_peak_picker.h"
#include "engine/analysis/onset/spectral_novelty.h"

namespace vmOskel_v1_2 {

// Finds note onsets and other transients in a stream's input, block by block.
// Its OnsetCurve holds one strength per analysis frame (0 where there is no
// onset), frame k centred on input sample k * hop + frameOffset counted from
// the first sample passed to Analyze after Init; element i holds frame
// GetDroppedFrames() + i, since frames older than about two seconds are
// dropped. The final values trail the input by GetLatency() samples. Every
// position taken or returned is such a 64-bit input position, -1 for none.
//
// Call Init once, then per block Analyze followed by PickPeaks. Neither
// allocates for blocks of up to 16384 frames. The results do not depend on how
// the input is divided into blocks. An owner may write strengths into values
// itself, in place of the analysis.
class OnsetDetector : public OnsetCurve {
 public:
  // Search directions of NextOnset.
  static constexpr int kBothDirections = 0;
  static constexpr int kForward = 1;
  static constexpr int kBackward = 2;

  // Sets the detector up for a new stream of sampleRate Hz (positive). Only
  // channels 0 and 1 are read; a detector of 0 channels hears silence.
  void Init(int channels, float sampleRate, float sensitivity);

  // Takes n new frames of input, channel c at in[c] + offset, and analyses
  // every complete hop. Samples that are not finite or lie beyond +-2^32 count
  // as 0. While the sensitivity is 0 or below the input is skipped, but it
  // still counts: when analysis resumes, frames continue at the position the
  // input has reached, as if a new stream began there, and the frames held
  // from before are dropped.
  void Analyze(const float* const* in, unsigned n, unsigned offset);
  // Turns the frames analysed so far into final values; call after Analyze.
  void PickPeaks();
  // Marks the end of the input. There is nothing left to do then: every frame
  // is analysed as soon as all its samples have arrived.
  void Finish() {}

  // Input frames after which the final values cover a given input frame.
  int GetLatency() const;

  // The threshold on the adapted novelty is 1 / sensitivity: higher values
  // find more onsets. 0 or below switches the analysis off. Takes effect with
  // the next Analyze and PickPeaks.
  float GetSensitivity() const { return transientSensitivity_; }
  void SetSensitivity(float sensitivity) { transientSensitivity_ = sensitivity; }

  // The position of the strongest onset in [from, from + length), or -1. The
  // frames nearest to both ends are searched, and a maximum whose centre lies
  // outside the window gives -1.
  std::int64_t StrongestOnset(std::int64_t from, std::int64_t length) const;
  // The position of the nearest frame within maxFrames of position's frame
  // whose value exceeds 1 / threshold, or -1: searching kForward, kBackward or
  // (any other value) both ways, the later frame first at each distance.
  // skipFirst passes over the frame nearest to position itself.
  std::int64_t NextOnset(std::int64_t position, bool skipFirst, float threshold, int direction,
                         unsigned maxFrames) const;
  // Root mean square of adaptedValues over the frames within window samples
  // of position; 0 when no such frame is stored.
  float RmsAround(std::int64_t position, int window) const;

  // The frame number held by element 0 of values and adaptedValues.
  std::int64_t GetDroppedFrames() const { return droppedFrames_; }

  // MergePeaks over count frames of whole curves, element i holding frame i,
  // on this detector's frame grid.
  void MergeAllPeaks(float* novelty, const float* loudness, int count, float tolerance,
                     float factor, float threshold, float sampleRate, bool merge) const;

 private:
  void DropOldFrames();
  void ResumeAfterSkip();
  bool Stores(std::int64_t frame) const {
    return frame >= droppedFrames_ &&
           frame - droppedFrames_ < static_cast<std::int64_t>(values.size());
  }
  float ValueAt(std::int64_t frame) const {
    return values[static_cast<std::size_t>(frame - droppedFrames_)];
  }

  SpectralNovelty analysis_;
  OnsetPeakPicker picker_;
  OnsetFrames frames_;
  float sampleRate_ = 0.0f;
  float transientSensitivity_ = 1.0f;
  std::int64_t droppedFrames_ = 0;
  std::int64_t historyCap_ = 0;    // frames kept before a block is added
  std::int64_t samplesTaken_ = 0;  // input samples passed to Analyze, skipped ones too
  bool skipped_ = false;           // input was skipped since the last analysis
};

}  // namespace vmOskel_v1_2
