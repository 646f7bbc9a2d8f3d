// The interface that each processing mode implements. A mode object holds no
// per-stream state; every operation but creation takes the stream first.
#pragma once

#include <cstdint>

#include "engine/stream/processing_info.h"
#include "oskel/engine.h"

namespace vmOskel_v1_2 {

class OskelImpl {
 public:
  virtual float GetTransientSensitivity(ProcessingInfo* stream) = 0;
  virtual void SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) = 0;
  virtual double GetTimeRatio(ProcessingInfo* stream) = 0;
  virtual void SetTimeRatio(ProcessingInfo* stream, double ratio) = 0;
  virtual void ScheduleTimeRatio(ProcessingInfo* stream, std::int64_t position, double ratio) = 0;
  virtual double GetPitchShift(ProcessingInfo* stream) = 0;
  virtual void SetPitchShift(ProcessingInfo* stream, double semitones) = 0;
  virtual void SchedulePitchShift(ProcessingInfo* stream, std::int64_t position,
                                  double semitones) = 0;
  virtual bool GetFormantCorrection(ProcessingInfo* stream) = 0;
  virtual void SetFormantCorrection(ProcessingInfo* stream, bool enabled) = 0;
  virtual float GetFormantAmount(ProcessingInfo* stream) = 0;
  virtual void SetFormantAmount(ProcessingInfo* stream, float amount) = 0;
  virtual float GetFormantShift(ProcessingInfo* stream) = 0;
  virtual void SetFormantShift(ProcessingInfo* stream, float semitones) = 0;
  virtual float GetFormantSmoothing(ProcessingInfo* stream) = 0;
  virtual void SetFormantSmoothing(ProcessingInfo* stream, float smoothing) = 0;
  virtual float GetChannelCoherence(ProcessingInfo* stream) = 0;
  virtual void SetChannelCoherence(ProcessingInfo* stream, float coherence) = 0;
  virtual unsigned GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                                      float timeRatio) = 0;
  virtual unsigned GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                          float timeRatio) = 0;
  // Stores a new stream in *out, or null when these arguments cannot make one.
  virtual int CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                                   unsigned quality, bool phaseVocoder, bool fineSplicing,
                                   float segmentMs, unsigned maxBlock) = 0;
  virtual void SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                                   const TransientMarker* markers) = 0;
  // Takes at most kMaxBlockFrames input frames. Writes what fits into
  // outCapacity and reports it in *produced; returns false when output was
  // left waiting for lack of room (it is delivered by later calls).
  virtual bool Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
                       float** out, unsigned outCapacity, unsigned outOffset, std::int32_t end,
                       unsigned* produced, unsigned markerCapacity, TransientMarker* markers) = 0;
  virtual bool IsFinished(ProcessingInfo* stream) = 0;
  virtual ~OskelImpl() = default;
};

}  // namespace vmOskel_v1_2
