// The engine behind the public interface: it clamps each value, picks the
// stream's mode and forwards the call. It holds no audio state.
#pragma once

#include <memory>

#include "engine/stream/oskel_impl.h"
#include "oskel/engine.h"

namespace vmOskel_v1_2 {

// Forward declarations are enough for the unique_ptr members below, but deleting a mode needs its
// full type, so the constructor and destructor must be defined where both classes are complete.
class OskelImplTD;
class OskelImplVoc;

// One engine can serve many streams, because what changes during processing lives in the
// ProcessingInfo passed to each call.
class OskelEngineImpl final : public OskelEngine {
 public:
  OskelEngineImpl();
  ~OskelEngineImpl() override;

  float GetTransientSensitivity(ProcessingInfo* stream) override;
  void SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) override;
  int32_t ScaleByOneAndAHalf(unsigned frames) override;
  double GetTimeRatio(ProcessingInfo* stream) override;
  void SetTimeRatio(ProcessingInfo* stream, double ratio) override;
  void ScheduleTimeRatio(ProcessingInfo* stream, int64_t inputPosition, double ratio) override;
  double GetPitchShift(ProcessingInfo* stream) override;
  void SetPitchShift(ProcessingInfo* stream, double semitones) override;
  void SchedulePitchShift(ProcessingInfo* stream, int64_t inputPosition, double semitones) override;
  bool GetFormantCorrection(ProcessingInfo* stream) override;
  void SetFormantCorrection(ProcessingInfo* stream, bool enabled) override;
  float GetFormantShift(ProcessingInfo* stream) override;
  void SetFormantShift(ProcessingInfo* stream, float semitones) override;
  float GetFormantAmount(ProcessingInfo* stream) override;
  void SetFormantAmount(ProcessingInfo* stream, float amount) override;
  float GetFormantSmoothing(ProcessingInfo* stream) override;
  void SetFormantSmoothing(ProcessingInfo* stream, float smoothing) override;
  float GetChannelCoherence(ProcessingInfo* stream) override;
  void SetChannelCoherence(ProcessingInfo* stream, float coherence) override;
  float GetHarmonicAlignment(ProcessingInfo* stream) override;
  void SetHarmonicAlignment(ProcessingInfo* stream, float alignment) override;
  float GetNoiseRandomization(ProcessingInfo* stream) override;
  void SetNoiseRandomization(ProcessingInfo* stream, float randomization) override;
  void CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                            unsigned quality, bool phaseVocoder, bool fineSplicing, float segmentMs,
                            unsigned maxBlock) override;
  unsigned GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                              float timeRatio) override;
  unsigned GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                  float timeRatio) override;
  void SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                           const TransientMarker* markers) override;
  // Feeds the input in chunks of at most kMaxBlockFrames and appends each chunk's output behind
  // the last. It returns false only when outCapacity is below RoomNeeded and a chunk's output did
  // not fit; *produced then counts the frames written, and later chunks have not been fed.
  bool Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
               float** out, unsigned outCapacity, unsigned outOffset, int32_t endPosition,
               unsigned* produced, unsigned markerCapacity, TransientMarker* markers) override;
  // Surplus output held from earlier calls goes out first, and input is taken only for the rest.
  // With outFrames 512 and 200 frames held, 312 are still needed; if the next chunk yields 400,
  // 312 are delivered and 88 stay in outputTail. It returns false when the input runs out early
  // and no end has come; *inConsumed and *outProduced then still count what was taken and written.
  bool ProcessFixedOutput(ProcessingInfo* stream, float** in, unsigned inFrames,
                          unsigned* inConsumed, unsigned inOffset, float** out, unsigned outFrames,
                          unsigned* outProduced, unsigned outOffset, int32_t endPosition,
                          unsigned markerCapacity, TransientMarker* markers) override;
  // A mode can be finished while outputTail still holds frames for the host, so ProcessFixedOutput
  // keeps its own done flag, which turns true only on a call that delivers fewer than outFrames
  // frames.
  bool IsFinished(ProcessingInfo* stream) override;
  void DestroyProcessingInfo(ProcessingInfo* stream) override;

 private:
  OskelImpl& ModeOf(const ProcessingInfo* stream) const;
  // The output room with which no output of a call is ever left behind for
  // good: what does not fit waits in the mode for the next calls.
  unsigned RoomNeeded(ProcessingInfo* stream, unsigned inputFrames) const;

  std::unique_ptr<OskelImplTD> tdMode;
  std::unique_ptr<OskelImplVoc> vocMode;  // built after tdMode, destroyed before it
};

}  // namespace vmOskel_v1_2
