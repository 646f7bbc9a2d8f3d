#include "vocoder/vocoder.h"

#include <algorithm>
#include <limits>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"
#include "vocoder/hop/hop_kernels.h"
#include "vocoder/hop/phase_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// The stream delays its input by this much more than the onset detector's
// latency, so that the detector and the pitch tracker see that far ahead.
constexpr float kLookaheadSeconds = 0.2f;
// The analysis position is held no further ahead of the input than this.
constexpr double kLongestInputWaitSeconds = 2.0;

}  // namespace

void Vocoder::Init(int channelCount, unsigned rate, int mode, float* const* outRing,
                   int outRingCapacity, double stretch, double pitch, float formantFactor) {
  channels = channelCount;
  sampleRate = rate;
  settings = VocoderSettings{};
  settings.formant.factor = formantFactor;
  formantShift = 1.0;
  timeMap.Init(stretch, pitch);
  geometry.Init(mode, sampleRate, timeMap.Ratio());
  input.Init(channels, sampleRate, maxBlock, geometry.SingleBand());

  const int bins = geometry.Bins();
  spectra.resize(static_cast<std::size_t>(channels));
  analysisPhases.resize(spectra.size());
  synthesisPhases.resize(spectra.size());
  for (std::size_t c = 0; c < spectra.size(); ++c) {
    spectra[c].Init(bins);
    analysisPhases[c] = spectra[c].phase.data();
    synthesisPhases[c] = spectra[c].synthPhase.data();
  }
  analyzer.Init(geometry);
  propagator.Init(bins);
  harmonics.Init(channels, bins);
  phaseAligner.Init(channels);
  coherence.Init(bins);
  resets.Init(channels, bins);
  formant.Init(channels, geometry);
  cues.Init(channels, geometry);
  noise.Init(channels, geometry, input.BandSplitter());
  planner.Start(geometry);
  synth.Init(channels, geometry, outRing, outRingCapacity);
  latency = RoundToInt(kLookaheadSeconds * static_cast<float>(sampleRate));
  position = HopPosition{};
}

void Vocoder::SetStretch(double value) {
  Apply(timeMap.SetStretch(value, position, planner.Stage()));
}

void Vocoder::SetPitch(double value) {
  Apply(timeMap.SetPitch(value, position, planner.Stage()));
}

void Vocoder::Apply(const RatioChange& change) {
  switch (change.move) {
    case RatioChange::Move::kNone:
      return;
    case RatioChange::Move::kRestart:
      planner.SetStage(TransientStage::kTransient);
      break;
    case RatioChange::Move::kDeferred:
      break;
    case RatioChange::Move::kJump:
      position.inPos = change.inPos;
      planner.SetStage(TransientStage::kSteady);
      break;
  }
  Configure(change.ratio);
}

void Vocoder::Configure(double ratio) {
  geometry.Configure(ratio);
  cues.Restart();
}

int Vocoder::Write(float** in, unsigned n, std::int64_t outputLimit) {
  const std::int64_t startOutPos = position.outPos;
  // Hops held back for lack of output room run before the block overwrites
  // the input they need: when the host leaves the output unread that long,
  // the oldest output is lost rather than the input.
  const std::int64_t oldestKept =
      input.InputCount() + n - input.RingLength() + geometry.HalfFrame();
  if (position.inPos < oldestKept && input.InputCount() > 0) {
    ProcessAvailable(input.InputCount(), oldestKept, std::numeric_limits<std::int64_t>::max());
  }
  input.Write(in, n);
  // Until the crossover's delay has filled no band frame is complete.
  if (input.InputCount() > 0) {
    ProcessAvailable(input.InputCount(), std::numeric_limits<std::int64_t>::max(), outputLimit);
  }
  const int half = geometry.HalfFrame();
  const std::int64_t finished = std::max<std::int64_t>(0, position.outPos - half) -
                                std::max<std::int64_t>(0, startOutPos - half);
  const std::int64_t result = std::max<std::int64_t>(0, finished);
  position.framesFinished += result;
  return static_cast<int>(result);
}

void Vocoder::ProcessAvailable(std::int64_t limit, std::int64_t inputEnd,
                               std::int64_t outputLimit) {
  const int half = geometry.HalfFrame();
  // A hop needs the input up to half a frame past its analysis position, and
  // writes the output up to half a frame past its synthesis position.
  while (position.inPos + half < limit && position.inPos < inputEnd &&
         position.outPos + half <= outputLimit) {
    ApplyScheduled();
    HoldInputInRings();
    if (position.inPos + half >= limit) break;
    RunHop();
  }
}

void Vocoder::ApplyScheduled() {
  for (;;) {
    const double pitch = timeMap.Pitch();
    const auto change = timeMap.ApplyNextScheduled(position, planner.Stage());
    if (!change) break;
    // From this hop on the output is read at the new pitch ratio: the
    // envelope is corrected for it, as for an immediate pitch shift.
    if (timeMap.Pitch() != pitch) {
      settings.formant.factor = static_cast<float>(formantShift * timeMap.Pitch());
    }
    Apply(*change);
  }
  if (const auto deferred = timeMap.TakeDeferredPosition(position.outPos, planner.Stage())) {
    position.inPos = *deferred;
    planner.SetStage(TransientStage::kSteady);
  }
}

void Vocoder::HoldInputInRings() {
  const std::int64_t oldest = input.InputCount() - input.RingLength() + geometry.HalfFrame();
  const std::int64_t latest =
      input.InputCount() + static_cast<std::int64_t>(kLongestInputWaitSeconds * sampleRate);
  const std::int64_t held = std::clamp(position.inPos, oldest, latest);
  if (held == position.inPos) return;
  position.inPos = held;
  timeMap.AnchorAt(position.inPos, position.outPos);
}

void Vocoder::RunHop() {
  const HopPlan plan = planner.Plan(position, timeMap, geometry, onsets);
  if (plan.clearResetMarks) resets.ClearMarks();
  if (plan.restartResetCount) resets.RestartCount();
  AnalyseChannels(plan);

  if (channels >= 2) {
    coherence.Align(spectra, settings.channelCoherence, analysisPhases.data(),
                    synthesisPhases.data(), phaseAligner);
  }
  const bool randomize =
      !geometry.SingleBand() && !position.firstHop && plan.stage != TransientStage::kTransient &&
      timeMap.Ratio() > 1.0 &&
      (plan.stage == TransientStage::kSteady || plan.transientFrames >= plan.maxTransientFrames);
  if (randomize) {
    noise.Randomize(NoiseHop{position.lastHa, position.lastHs, settings.noiseRandomization},
                    geometry, coherence.Weights(), analysisPhases.data(), spectra, phaseAligner);
  }
  Synthesize(plan);
  Advance(plan);
}

void Vocoder::AnalyseChannels(const HopPlan& plan) {
  const bool align = !geometry.SingleBand() && settings.harmonicAlignment != 0.0f;
  const HopCueValues cue = cues.Update(input, pitchTracker, position.inPos, position.lastHa, align);
  harmonics.BeginHop(align && !position.firstHop, settings.harmonicAlignment, timeMap.Ratio(),
                     plan.stage, geometry.FFTSize(), position.lastHa, position.lastHs, cue,
                     cues.Voicing());
  for (int c = 0; c < channels; ++c) {
    ChannelSpectrum& spectrum = spectra[static_cast<std::size_t>(c)];
    analyzer.Analyze(c, input, geometry, position.inPos, plan, position.firstHop, spectrum);
    if (position.firstHop) continue;
    propagator.Propagate(position.lastHa, position.lastHs, geometry.FFTSize(), geometry.BinsUsed(),
                         spectrum);
    harmonics.Align(c, geometry, cues, plan.stage, spectrum);
    LockToPeaks(timeMap.Ratio(), position.lastHa, position.lastHs, settings.lockingWidth, spectrum);
  }
  harmonics.EndHop();
}

void Vocoder::Synthesize(const HopPlan& plan) {
  const bool transient = plan.stage == TransientStage::kTransient;
  if (!position.firstHop && !transient) {
    resets.ResetAtOnset(onsets, position.inPos, geometry, spectra);
  }
  const int binsUsed = geometry.BinsUsed();
  const float gain = synth.OverlapGain(geometry, GainAdvance(position.lastHs, position.lastExactHs),
                                       GainAdvance(plan.synthesisAdvance, ExactAdvance(plan)));
  for (int c = 0; c < channels; ++c) {
    ChannelSpectrum& spectrum = spectra[static_cast<std::size_t>(c)];
    if (position.firstHop) {
      const double ratio = timeMap.Ratio();
      for (int bin = 0; bin < binsUsed; ++bin) {
        spectrum.synthPhase[static_cast<std::size_t>(bin)] =
            static_cast<float>(ratio * spectrum.phase[static_cast<std::size_t>(bin)]);
      }
    } else if (transient) {
      resets.ResetInTransient(c, onsets, position.inPos, position.outPos, plan, geometry, spectrum);
    }
    IPP::Copy_Float(binsUsed, spectrum.phase.data(), spectrum.prevPhase.data());
    IPP::Copy_Float(binsUsed, spectrum.magnitude.data(), spectrum.prevMagnitude.data());
    formant.Correct(c, settings.formant, plan.stage, position.lastHa, geometry,
                    spectrum.magnitude.data());
    synth.Transform(c, spectrum.magnitude.data(), spectrum.synthPhase.data(), geometry);
    // Wrapped, the phases keep their precision however long the stream runs.
    phase_kernels::WrapPhases(static_cast<std::size_t>(binsUsed), spectrum.synthPhase.data());
  }
  synth.OverlapAddAll(geometry, position.outPos, gain);
  synth.EndHop(position.outPos, geometry);
}

// Default hops advance by the exact, fractional ratio x ha.
double Vocoder::ExactAdvance(const HopPlan& plan) const {
  const int synthesisAdvance = std::max(1, plan.synthesisAdvance);
  return synthesisAdvance == geometry.Hs() ? geometry.ExactHs()
                                           : static_cast<double>(synthesisAdvance);
}

// When the default hop is a single output frame, the output advances by
// anything below one and a half frames a hop (strong compression in the
// modes with the shortest hops), and counting whole frames would misstate
// the overlap by up to several times: the overlap gain counts the exact
// advance then.
double Vocoder::GainAdvance(int advance, double exactAdvance) const {
  return geometry.Hs() == 1 ? exactAdvance : static_cast<double>(advance);
}

void Vocoder::Advance(const HopPlan& plan) {
  position.inPos += plan.analysisAdvance;
  const int analysisAdvance = std::max(1, plan.analysisAdvance);
  const double exactAdvance = ExactAdvance(plan);
  position.exactOutPos += exactAdvance;
  const std::int64_t previousOutPos = position.outPos;
  position.outPos = RoundToInt64(position.exactOutPos);
  resets.Count(analysisAdvance);
  position.lastHa = analysisAdvance;
  position.lastHs = static_cast<int>(static_cast<std::uint32_t>(position.outPos - previousOutPos));
  position.lastExactHs = exactAdvance;
  position.firstHop = false;
}

}  // namespace vmOskel_v1_2
