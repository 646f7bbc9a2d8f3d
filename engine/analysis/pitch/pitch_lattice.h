#pragma once

#include <array>
#include <cassert>
#include <vector>

#include "engine/analysis/pitch/pitch_candidate.h"

namespace vmOskel_v1_2 {

// Candidates per analysed frame: five ranked ones and the median or an
// octave alternative.
inline constexpr int kCandidatesPerFrame = 6;

// One lattice node's best path so far: its accumulated cost (kUnreachable
// when no path may pass) and the candidate of the frame before it lies on.
struct PathCost {
  float cost = 0.0f;
  int previous = 0;
};

inline constexpr float kUnreachable = 1e12f;

// One analysed frame of the pitch lattice and what the path search knows of it.
struct LatticeFrame {
  std::vector<PitchCandidate> candidates = std::vector<PitchCandidate>(kCandidatesPerFrame);
  std::array<PathCost, kCandidatesPerFrame> costs{};
  // Cost of the step from candidate i of the frame before to candidate j of
  // this one, [i][j]; fixed once both frames are analysed.
  std::array<std::array<double, kCandidatesPerFrame>, kCandidatesPerFrame> stepCosts{};
  float onset = 0.0f;    // spectral change since the frame before, 0 to 1
  PitchCandidate track;  // the decided candidate, its strength averaged along the path
};

// The last Rows() analysed frames, row 0 the oldest, Rows() - 1 the newest.
// Stored as a ring, so moving every row down one place moves no data.
class PitchLattice {
 public:
  // rows frames, all zero; allocates.
  void Resize(unsigned rows) {
    frames_.assign(rows, LatticeFrame{});
    oldest_ = 0;
  }

  unsigned Rows() const { return static_cast<unsigned>(frames_.size()); }

  LatticeFrame& operator[](unsigned row) { return frames_[Slot(row)]; }
  const LatticeFrame& operator[](unsigned row) const { return frames_[Slot(row)]; }

  // Every row moves down one place and the oldest frame is dropped. The new
  // newest row starts as a copy of the one that was newest, as if the rows
  // had been shifted.
  void Advance() {
    if (frames_.size() < 2) return;
    const unsigned newest = Slot(Rows() - 1);
    oldest_ = (oldest_ + 1) % Rows();
    frames_[Slot(Rows() - 1)] = frames_[newest];  // same sizes: copies, no allocation
  }

 private:
  unsigned Slot(unsigned row) const {
    assert(row < Rows());
    const unsigned slot = oldest_ + row;
    return slot < Rows() ? slot : slot - Rows();
  }

  std::vector<LatticeFrame> frames_;
  unsigned oldest_ = 0;
};

}  // namespace vmOskel_v1_2
