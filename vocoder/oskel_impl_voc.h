// The phase-vocoder processing mode: splits the input into bands and
// resynthesises it from short-time spectra, stretched by time ratio x pitch
// ratio with transients placed unsmeared, then reads the result through the
// resampler at the pitch ratio. The mode object holds only the resampler's
// tables; every stream keeps its own state in a ProcessingInfoVoc.
#pragma once

#include "engine/stream/oskel_impl.h"
#include "engine/stream/resampler.h"
#include "vocoder/processing_info_voc.h"

namespace vmOskel_v1_2 {

class OskelImplVoc final : public OskelImpl {
 public:
  OskelImplVoc();

  float GetTransientSensitivity(ProcessingInfo* stream) override;
  void SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) override;
  double GetTimeRatio(ProcessingInfo* stream) override;
  void SetTimeRatio(ProcessingInfo* stream, double ratio) override;
  void ScheduleTimeRatio(ProcessingInfo* stream, std::int64_t position, double ratio) override;
  double GetPitchShift(ProcessingInfo* stream) override;
  void SetPitchShift(ProcessingInfo* stream, double semitones) override;
  void SchedulePitchShift(ProcessingInfo* stream, std::int64_t position, double semitones) override;
  bool GetFormantCorrection(ProcessingInfo* stream) override;
  void SetFormantCorrection(ProcessingInfo* stream, bool enabled) override;
  float GetFormantAmount(ProcessingInfo* stream) override;
  void SetFormantAmount(ProcessingInfo* stream, float amount) override;
  float GetFormantShift(ProcessingInfo* stream) override;
  void SetFormantShift(ProcessingInfo* stream, float semitones) override;
  float GetFormantSmoothing(ProcessingInfo* stream) override;
  void SetFormantSmoothing(ProcessingInfo* stream, float smoothing) override;
  float GetChannelCoherence(ProcessingInfo* stream) override;
  void SetChannelCoherence(ProcessingInfo* stream, float coherence) override;
  unsigned GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                              float timeRatio) override;
  unsigned GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                  float timeRatio) override;
  int CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                           unsigned quality, bool phaseVocoder, bool fineSplicing, float segmentMs,
                           unsigned maxBlock) override;
  void SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                           const TransientMarker* markers) override;
  bool Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
               float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
               unsigned* produced, unsigned markerCapacity, TransientMarker* markers) override;
  bool IsFinished(ProcessingInfo* stream) override;

  // The slots this mode adds after the destructor: the settings that only it
  // has.
  virtual float GetHarmonicAlignment(ProcessingInfo* stream);
  virtual void SetHarmonicAlignment(ProcessingInfo* stream, float alignment);
  virtual float GetNoiseRandomization(ProcessingInfo* stream);
  virtual void SetNoiseRandomization(ProcessingInfo* stream, float randomization);

  // The output room with which no output is ever left behind for good.
  unsigned RoomNeeded(ProcessingInfo* stream, unsigned inputFrames);

  // The stream's time map, which decides where its output ends: the output
  // frame of an input frame (held within +-1e15 and rounded), the same before
  // holding and rounding, and the input frame of an output frame.
  std::int64_t OutputPositionOf(const ProcessingInfo* stream, std::int64_t input) const;
  double OutputPositionUnrounded(const ProcessingInfo* stream, std::int64_t input) const;
  std::int64_t InputPositionOf(const ProcessingInfo* stream, std::int64_t output) const;

 private:
  // The frames that leave the input delay: applies what is due, feeds the
  // vocoder and resamples its final output into the host's.
  bool Render(ProcessingInfoVoc& stream, float** in, unsigned frames, float** out,
              unsigned outCapacity, unsigned outOffset, std::int32_t end, unsigned* produced);
  void ApplyTimeRatioNow(ProcessingInfoVoc& stream, double ratio);
  void ApplyPitchShiftNow(ProcessingInfoVoc& stream, double semitones);
  void ApplyDueSchedule(ProcessingInfoVoc& stream);
  std::int64_t LatestSchedulePosition(const ProcessingInfoVoc& stream, std::int64_t position) const;
  // The output frame where the stream ends, as far as it is known.
  std::int64_t EndFrame(const ProcessingInfoVoc& stream) const;
  // Before the map changes at an input position after the end: the end
  // keeps the output frame that the map gave it.
  void KeepEndBefore(ProcessingInfoVoc& stream, double position) const;
  void ReportMarkers(ProcessingInfoVoc& stream, unsigned capacity, TransientMarker* markers);
  bool AnalyseOnly(ProcessingInfoVoc& stream, unsigned frames, std::int32_t end,
                   unsigned* produced);

  Resampler resampler;
};

}  // namespace vmOskel_v1_2
