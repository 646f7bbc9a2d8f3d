// The time-domain processing mode: stretches by splicing crossfaded,
// pitch-period-sized segments of the input, then reads the result through the
// resampler at the pitch ratio. The mode object holds only the resampler's
// tables; every stream keeps its own state in a ProcessingInfoTD.
#pragma once

#include "engine/stream/oskel_impl.h"
#include "engine/stream/resampler.h"
#include "engine/time_domain/processing_info_td.h"

namespace vmOskel_v1_2 {

class OskelImplTD final : public OskelImpl {
 public:
  OskelImplTD();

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

  // The slots this mode adds after the destructor. The fixed parameter has no
  // effect: it reads 0.2 whatever was set.
  virtual float GetFixedParameter(ProcessingInfo* stream);
  virtual void SetFixedParameter(ProcessingInfo* stream, float value);
  // The frames that leave the input delay (inOffset 0, end relative to them):
  // splices them and resamples what is final into the host's output. The
  // markers are not used.
  virtual bool Render(ProcessingInfo* stream, float** in, unsigned frames, unsigned inOffset,
                      float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
                      unsigned* produced, unsigned markerCapacity, TransientMarker* markers);

  // The output room with which no output is ever left behind for good.
  unsigned RoomNeeded(ProcessingInfo* stream, unsigned inputFrames);

  // Sets up the resampler; the constructor does this.
  void InitResampler();
  // A pitch shift applied as from a given input frame or output frame rather
  // than from the frames fed so far; the time map bends there.
  void ApplyPitchShiftAtInput(ProcessingInfo* stream, double semitones, std::uint64_t input);
  void ApplyPitchShiftAtOutput(ProcessingInfo* stream, double semitones, std::uint64_t output);

 private:
  bool Synthesize(ProcessingInfoTD& stream, std::uint64_t limit, float** out, unsigned outCapacity,
                  unsigned outOffset, unsigned* produced);
  void ApplyTimeRatioNow(ProcessingInfoTD& stream, double ratio);
  void ApplyPitchShiftNow(ProcessingInfoTD& stream, double semitones, bool immediate);
  // The pitch shift itself, once the time map has bent: the splice ratio and
  // the formant warp follow it.
  void SetPitchFrom(ProcessingInfoTD& stream, double semitones, bool immediate);
  void ApplyDueSchedule(ProcessingInfoTD& stream);
  // Makes room in the synthesis ring for the next splice, dropping the oldest
  // unread output if the host has not taken it.
  SynthesisRoom MakeRoom(ProcessingInfoTD& stream);
  std::int64_t LatestSchedulePosition(const ProcessingInfoTD& stream, std::int64_t position) const;

  Resampler resampler;
};

}  // namespace vmOskel_v1_2
