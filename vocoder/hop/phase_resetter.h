// Phase resets around transients: at an onset the bins above about 1500 Hz
// take their analysis phases, and inside a transient region every region
// whose energy rises steeply (or that is flat) does, and stays reset for the
// rest of the region. The attack then keeps its shape instead of being smeared
// by the propagated phases. Init allocates; the hop operations do not.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/buffers/data_tail.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

class OnsetDetector;

class PhaseResetter {
 public:
  void Init(int channels, int bins);

  // The stage machine planned a transient region: its marks start afresh.
  void ClearMarks() { marks.Fill(0.0f); }
  // The middle of a transient region: the next onset reset may follow soon.
  void RestartCount() { samplesSinceReset = 0; }
  // Input frames the hop advanced by.
  void Count(int advance) { samplesSinceReset += advance; }

  // Outside transient regions: when an onset is heard around inPos, resets
  // the upper bins of every channel.
  void ResetAtOnset(const OnsetDetector& onsets, std::int64_t inPos, const HopGeometry& geometry,
                    std::vector<ChannelSpectrum>& spectra);
  // Inside a transient region: resets the regions of one channel whose
  // energy rises steeply, and those reset earlier in the region.
  void ResetInTransient(int channel, const OnsetDetector& onsets, std::int64_t inPos,
                        std::int64_t outPos, const HopPlan& plan, const HopGeometry& geometry,
                        ChannelSpectrum& spectrum);

 private:
  DSP::DataTail marks;        // per channel and bin: 1 when reset in the current region
  std::vector<float> scores;  // per region: how readily it resets
  std::int64_t samplesSinceReset = 100000;
};

}  // namespace vmOskel_v1_2
