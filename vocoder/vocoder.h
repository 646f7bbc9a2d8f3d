// The multi-band phase-vocoder core of a phase-vocoder stream. It lengthens
// its input by time ratio x pitch ratio (the stream later resamples by the
// pitch ratio) into the stream's output ring, hop by hop as the input
// allows, placing transients at the output position its time map gives
// them. The Vocoder conducts; each step of a hop is a stage that owns its
// own state. SetBlockSize and Init allocate; Write allocates nothing, and
// neither do the immediate setters.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/analysis/onset/onset_detector.h"
#include "vocoder/hop/band_input.h"
#include "vocoder/hop/channel_coherence.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/formant_corrector.h"
#include "vocoder/hop/harmonic_aligner.h"
#include "vocoder/hop/hop_cues.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"
#include "vocoder/hop/noise_randomizer.h"
#include "vocoder/hop/phase_aligner.h"
#include "vocoder/hop/phase_propagator.h"
#include "vocoder/hop/phase_resetter.h"
#include "vocoder/hop/spectrum_analyzer.h"
#include "vocoder/hop/synthesizer.h"
#include "vocoder/hop/transient_planner.h"
#include "vocoder/hop/vocoder_time_map.h"

namespace vmOskel_v1_2 {

class PitchStreaming;

// The stream's settings that the hops read.
struct VocoderSettings {
  FormantSettings formant;
  float channelCoherence = 1.0f;    // 0 to 4
  float noiseRandomization = 0.2f;  // 0 to 2
  float harmonicAlignment = 1.0f;   // 0 to 4; 0 switches the alignment off
  float lockingWidth = 1.0f;
};

class Vocoder {
 public:
  // The longest block that Write receives.
  void SetBlockSize(int frames) { maxBlock = frames; }
  // Sets the vocoder up for a stream. mode: the quality, 0 to 12. The output
  // ring's channels hold outRingCapacity frames; output frame k goes to index
  // k mod outRingCapacity. stretch, pitch: the time and pitch ratio parts.
  void Init(int channels, unsigned sampleRate, int mode, float* const* outRing, int outRingCapacity,
            double stretch, double pitch, float formantFactor);
  // The stream's pitch tracker, read by the harmonic alignment (not owned).
  void SetPitchTracker(const PitchStreaming* tracker) { pitchTracker = tracker; }

  // Takes n input frames (n <= the block size), runs every hop that the input
  // allows and that writes no output frame from outputLimit on (the ring
  // still holds unread output there), and returns how many output frames
  // became final. Hops held back run in later calls, before the new input.
  int Write(float** in, unsigned n, std::int64_t outputLimit);

  // Immediate changes of the ratio's parts, and changes at input positions.
  void SetStretch(double value);
  void SetPitch(double value);
  void ScheduleStretch(std::int64_t inputPosition, double value) {
    timeMap.ScheduleStretch(inputPosition, value);
  }
  void SchedulePitch(std::int64_t inputPosition, double value) {
    timeMap.SchedulePitch(inputPosition, value);
  }
  void SetFormantFactor(float factor) { settings.formant.factor = factor; }
  // The formant shift as a frequency ratio (2^(-semitones / 12)): a scheduled
  // pitch change sets the formant factor to it x the new pitch ratio.
  void SetFormantShift(double ratio) { formantShift = ratio; }

  VocoderSettings& Settings() { return settings; }
  const VocoderSettings& Settings() const { return settings; }
  OnsetDetector& Onsets() { return onsets; }
  const OnsetDetector& Onsets() const { return onsets; }
  // Output frames at which a scheduled pitch ratio takes over.
  PositionQueue<double>& PitchChanges() { return timeMap.PitchChanges(); }

  // Output frames below this are final.
  std::int64_t FramesFinished() const { return position.framesFinished; }
  // The newest output frame written, plus one.
  std::int64_t SynthesisEnd() const { return synth.SynthesisEnd(); }
  // The analysis position, in input frames.
  std::int64_t AnalysisPosition() const { return position.inPos; }
  double InputPositionOf(double output) const { return timeMap.InputPositionOf(output); }
  // Look-ahead frames the stream adds to its input delay.
  int Latency() const { return latency; }
  int FrameLength() const { return geometry.FrameLength(); }
  int CrossoverLatency() const { return input.CrossoverLatency(); }
  const HopGeometry& Geometry() const { return geometry; }

 private:
  // Runs hops while the input below `limit` allows, the analysis position is
  // below inputEnd, and the output below outputLimit has room for the hop.
  void ProcessAvailable(std::int64_t limit, std::int64_t inputEnd, std::int64_t outputLimit);
  // Scheduled changes that the analysis position reached, and a re-anchoring
  // deferred until a transient was placed.
  void ApplyScheduled();
  void Apply(const RatioChange& change);
  void Configure(double ratio);
  // Holds the analysis position on input the rings have or will soon have.
  void HoldInputInRings();
  void RunHop();
  void AnalyseChannels(const HopPlan& plan);
  void Synthesize(const HopPlan& plan);
  void Advance(const HopPlan& plan);
  // How far a hop moves the exact synthesis position.
  double ExactAdvance(const HopPlan& plan) const;
  // The advance that the overlap gain counts, of a hop or the one before.
  double GainAdvance(int advance, double exactAdvance) const;

  int channels = 0;
  unsigned sampleRate = 0;
  int maxBlock = 16384;
  int latency = 0;
  VocoderSettings settings;
  double formantShift = 1.0;
  const PitchStreaming* pitchTracker = nullptr;
  OnsetDetector onsets;

  HopGeometry geometry;
  VocoderTimeMap timeMap;
  BandInput input;
  HopPosition position;
  TransientPlanner planner;
  HopCues cues;
  SpectrumAnalyzer analyzer;
  std::vector<ChannelSpectrum> spectra;
  std::vector<const float*> analysisPhases;  // every channel's phase row
  std::vector<float*> synthesisPhases;       // every channel's synthPhase row
  PhasePropagator propagator;
  HarmonicAligner harmonics;
  PhaseAligner phaseAligner;
  ChannelCoherence coherence;
  NoiseRandomizer noise;
  PhaseResetter resets;
  FormantCorrector formant;
  Synthesizer synth;
};

}  // namespace vmOskel_v1_2
