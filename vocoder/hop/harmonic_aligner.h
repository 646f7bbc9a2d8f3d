// Pitch-synchronous phase alignment of voiced, steady, non-transient sound:
// the synthesis phases of peaks that sit on harmonics of the tracked pitch
// move onto the phases of a frame shifted by whole periods, so the shape of
// each period survives the stretch. How far a peak may deviate and still be
// moved (its tolerance) depends on its band's voicing and transientness, the
// stretch amount, its distance from the harmonic and its recent history.
// Init allocates; the hop operations do not.
#pragma once

#include <array>
#include <vector>

#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/hop_cues.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

class HarmonicAligner {
 public:
  void Init(int channels, int bins);

  // Prepares the hop's pitch grid. active: the alignment runs on this hop
  // (modes below 10, alignment on, not the first hop). amount: the stream's
  // harmonic alignment setting.
  void BeginHop(bool active, float amount, double ratio, TransientStage stage, int fftSize,
                int lastHa, int lastHs, const HopCueValues& cue, float voicing);
  // Aligns one channel's synthesis phases; nothing when the hop is not active.
  void Align(int channel, const HopGeometry& geometry, const HopCues& cues, TransientStage stage,
             ChannelSpectrum& spectrum);
  // After the last channel: the offset between the time grids carries over.
  void EndHop() { pitchResidual = active ? residual : 0.0f; }

  float PitchResidual() const { return pitchResidual; }

 private:
  struct Tolerances {
    float nearHarmonic;
    float farFromHarmonic;
  };
  Tolerances BandTolerances(float transientness, int band) const;

  DSP::DataTail phaseDeviation;      // per channel and bin: 0 where the last look accepted
  DSP::DataTail prevPhaseDeviation;  // the look before
  // Working rows: per region bin, its peak's decision and the deviation it keeps.
  IppVector<float> acceptedBins;
  IppVector<float> nextDeviations;
  // Per peak, what its tolerance needs besides the spacing (see MeasurePeaks).
  IppVector<float> peakDeviations;
  IppVector<float> shrinkFactors;
  IppVector<float> bonusWeights;
  IppVector<float> acceptAny;
  IppVector<float> harmonicGuesses;
  std::array<IppVector<float>, 3> refinedSpacings;
  // Per peak: where the walk along the grid left it, its band's tolerances,
  // then its decision and the deviation it keeps (filled into the region
  // bins' rows above).
  IppVector<float> onHarmonics;
  IppVector<float> harmonicDistances;
  IppVector<float> nearTolerances;
  IppVector<float> farTolerances;
  IppVector<float> acceptedPeaks;
  IppVector<float> nextPeakDeviations;
  float pitchResidual = 0.0f;

  // The hop's grid.
  bool active = false;
  float strength = 0.0f;
  float maxTolerance = 0.0f;
  float spacing0 = 0.0f;  // harmonic spacing in bins
  float residual = 0.0f;  // offset between the analysis and synthesis grids, samples
  float slope = 0.0f;     // the phase slope across bins of a frame shifted by residual
  int lowBin = 0;         // peaks below 0.9 x the fundamental are left alone
  float voicedness = 0.0f;
};

// Pulls every bin of a peak region towards the phase relation it has with
// its peak in the analysis: fully when compressing or when the last
// synthesis advance was not longer than the analysis advance, otherwise the
// more selectively (by peakiness) the longer it was.
void LockToPeaks(double ratio, int lastHa, int lastHs, float lockingWidth,
                 ChannelSpectrum& spectrum);

}  // namespace vmOskel_v1_2
