// Aligns bins across all channels: each channel's synthesis phase moves
// towards its analysis phase plus one offset common to all channels, so that
// the channels keep the phase differences they had in the input. The common
// offset is the circular mean of the channels' differences taken where their
// spread is least. Init allocates; the alignment does not.
#pragma once

#include <vector>

namespace vmOskel_v1_2 {

class PhaseAligner {
 public:
  void Init(int channels);

  // For every channel c: synthesis[c][synthesisBin] moves by the fraction
  // weight towards analysis[c][analysisBin] + the common offset, wrapped.
  void AlignPhases(const float* const* analysis, float* const* synthesis, int analysisBin,
                   int synthesisBin, float weight);
  // AlignPhases(analysis, synthesis, b, b, weights[b]) for b = begin .. end - 1
  // in order, two channels a vector of bins at a time.
  void AlignBins(const float* const* analysis, float* const* synthesis, int begin, int end,
                 const float* weights);

 private:
  void AlignMany(const float* const* analysis, float* const* synthesis, int analysisBin,
                 int synthesisBin, float weight);
  void AlignTwo(const float* const* analysis, float* const* synthesis, int analysisBin,
                int synthesisBin, float weight);
  void KeepPasses(int lowest);

  int channels = 0;
  std::vector<float> differences;
  std::vector<int> rounds;  // the pass in which each difference was raised by a turn
};

}  // namespace vmOskel_v1_2
