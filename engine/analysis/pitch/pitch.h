#pragma once

#include <vector>

#include "engine/analysis/pitch/frame_autocorrelation.h"
#include "engine/analysis/pitch/frame_source.h"
#include "engine/analysis/pitch/harmonic_refinement.h"
#include "engine/analysis/pitch/median_history.h"
#include "engine/analysis/pitch/pitch_candidate.h"
#include "foundation/math/optional.h"

namespace vmOskel_v1_2 {

// Estimates the fundamental period of a short stretch of audio (lags in
// samples, frequencies in Hz) from the spectrally whitened autocorrelation of
// one frame: the best lag in a range, corrected for octave errors, refined to
// a fraction of a sample, and rated by how clearly it stands above its rivals.
// It can list several ranked candidates, the median of recent estimates and an
// octave alternative, each sharpened by frequency reassignment when refinement
// is on. Setup sizes everything; analyses then allocate nothing.
class Pitch {
 public:
  Pitch() = default;
  virtual ~Pitch() = default;

  // minLag and maxLag (1 <= minLag <= maxLag) become the default search range;
  // hop (>= 1) is the spacing of successive analyses and sets how many of them
  // the median spans (0.08 s). Allocates; may be called again to re-size.
  void Setup(float sampleRate, unsigned minLag, unsigned maxLag, unsigned hop);

  // Sharpens every estimate on its harmonics (see HarmonicRefinement).
  void SetRefinement(bool on) { refine_ = on; }

  // Analyses the frame centred on sample `position` of `channels` (the sum of
  // the first two; `length` samples each, read as a ring when `wrap`). Returns
  // the best lag in samples, fractional. Every output may be null:
  // periodOut receives that lag rounded; shapeOut a crossfade shape index in
  // [0, shapeCount) that grows with the periodicity; rmsOut the frame's RMS
  // level. A candidates vector of n >= 2 records receives n - 1 ranked
  // candidates, then the median of recent first candidates in the last
  // record; an octave alternative, when the half lag nearly won, replaces the
  // last ranked candidate. An unset lag bound takes the default, and any
  // range must lie within the one given to Setup. `hop` is not used here.
  float Analyze(const float* const* channels, unsigned channelCount, unsigned length,
                unsigned* periodOut, unsigned* shapeOut, unsigned shapeCount, float* rmsOut,
                int position, unsigned hop, bool wrap, Util::Optional<unsigned> minLag,
                Util::Optional<unsigned> maxLag, std::vector<PitchCandidate>* candidates);

  // A simpler estimator on the plain autocorrelation, smoothed across calls
  // spaced `hop` samples apart. Same arguments and outputs as Analyze, without
  // candidates; periodOut receives the integer peak lag.
  float AnalyzeSmoothed(const float* const* channels, unsigned channelCount, unsigned length,
                        unsigned* periodOut, unsigned* shapeOut, unsigned shapeCount, float* rmsOut,
                        int position, unsigned hop, bool wrap, Util::Optional<unsigned> minLag,
                        Util::Optional<unsigned> maxLag);

  // Forgets the previous analyses: the next one makes no octave correction.
  void Reset();

  float GetSampleRate() const { return sampleRate_; }
  unsigned GetRefineSize() const { return refinement_.Size(); }
  unsigned GetFrameLength() const { return autocorrelation_.FrameLength(); }
  // Samples of input one analysis reads around its centre.
  unsigned GetSpan() const;
  // The packed spectrum of the last analysis: the Gaussian-windowed spectrum
  // of GetRefineSize() points when refinement is on, else the whitened one.
  const float* GetSpectrum() const;

 private:
  struct LagRange {
    int min = 0;
    int max = 0;
  };
  struct RankedPeaks {
    float bestLag = 0.0f;
    float octaveRatio = 0.0f;  // set when the half lag of the best peak nearly won
  };
  LagRange ResolveRange(Util::Optional<unsigned> minLag, Util::Optional<unsigned> maxLag) const;
  // Gathers the analysis frame and returns its sum of squares.
  float GatherFrameEnergy(const FrameSource& source, int position, float* rmsOut);
  void GatherRefinementFrame(const FrameSource& source, int position);
  // Finds the best peaks of the score in turn, masking each one's region.
  RankedPeaks RankPeaks(LagRange range, unsigned* shapeOut, unsigned shapeCount,
                        std::vector<PitchCandidate>* candidates);
  // Adds the median and the octave alternative, then weighs every record by
  // its harmonics' share of the spectrum.
  void CompleteCandidateList(std::vector<PitchCandidate>& records, float octaveRatio);
  void WeighByHarmonics(std::vector<PitchCandidate>& records) const;

  float sampleRate_ = 0.0f;
  float smoothingTime_ = 0.01f;  // seconds; the smoothed estimator's score follows this fast
  unsigned defaultMinLag_ = 0;
  unsigned defaultMaxLag_ = 0;
  FrameAutocorrelation autocorrelation_;
  HarmonicRefinement refinement_;
  std::vector<float> score_;  // lag score; entries from the bin count up stay 0
  bool firstFrame_ = true;
  bool refine_ = false;
  unsigned previousLag_ = 0;
  MedianHistory median_;
};

}  // namespace vmOskel_v1_2
