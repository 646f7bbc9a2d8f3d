// Oskel: audio time-stretching and pitch-shifting.
//
// This header is all that a host needs; it uses standard headers only and
// compiles as C++11 or later.
//
// The life of a stream:
//
//   vmOskel_v1_2::OskelEngine* engine = nullptr;
//   vmOskel_v1_2::OskelEngine::Create(&engine);
//   vmOskel_v1_2::ProcessingInfo* stream = nullptr;
//   engine->CreateProcessingInfo(&stream, channels, sampleRate, 1, true, false, 37.0f, 1024);
//   if (stream == nullptr) give up;  // arguments no stream can run with
//   engine->SetTimeRatio(stream, 1.25);
//   const unsigned room = engine->GetMaxOutputFrames(stream, 1024, 1.25f);
//   while (input left)       // n <= 1024 frames a call, the count room was sized
//                            // for; end = -1 until the last call
//     engine->Process(stream, in, n, 0, out, room, 0, end, &produced, 0, nullptr);
//   while (!engine->IsFinished(stream))  // drain: feed silence, end = -1
//     engine->Process(stream, silence, 1024, 0, out, room, 0, -1, &produced, 0, nullptr);
//   engine->DestroyProcessingInfo(stream);
//   vmOskel_v1_2::OskelEngine::Destroy(engine);
//
// Threads: the engine is immutable once created, and the library starts no
// threads and takes no lock while processing. Calls on different streams may
// run at once on any threads; calls on one stream must not overlap. A stream
// does not depend on the engine that created it: it may outlive the engine and
// be destroyed through any engine. Every call that takes a stream needs a live
// one from CreateProcessingInfo; only DestroyProcessingInfo accepts null.
//
// Delay: a stream holds input back before output appears. The end of the
// stream is marked with an end position inside a processing call's input; the
// stream then keeps asking for input (give it silence) until its output has
// reached the end position mapped through the time ratios in force, when
// IsFinished becomes true. With ProcessFixedOutput the library feeds that
// silence itself once an end position has arrived with real input.
//
// Audio is non-interleaved 32-bit float: an array of one pointer per channel,
// a frame count and a frame offset that applies to every channel. Buffers are
// used only during the call that receives them.
//
// Allocation: creating engines and streams, scheduling changes and supplying
// transient markers may allocate, and throw std::bad_alloc when memory runs
// out; the setters, getters and processing calls do not allocate. Setters
// clamp out-of-range values silently; a NaN value is ignored.
#ifndef OSKEL_ENGINE_H
#define OSKEL_ENGINE_H

#include <stdint.h>

#if defined(_WIN32)
#define OSKEL_EXPORT __declspec(dllexport)
#else
#define OSKEL_EXPORT __attribute__((visibility("default")))
#endif

namespace vmOskel_v1_2 {

// A stream: opaque to the host, valid from CreateProcessingInfo until
// DestroyProcessingInfo.
struct ProcessingInfo;

// A transient position in input frames from the start of the stream, with its
// strength from 0 to 1. A list of markers that a processing call writes ends
// at the first record whose position is -1, or at the end of its array. The
// record is 16 bytes; the last 4 are unused.
struct TransientMarker {
  int64_t position;
  float strength;
  uint32_t unused;
};

// The library's version: major in bits 24-31, minor in bits 16-23 and the
// build number in bits 0-15 (0x01020216 for 1.2.534).
OSKEL_EXPORT uint32_t GetOskelVersion();

// The engine. Create one with OskelEngine::Create; it has no audio state of
// its own, and every operation that takes a stream applies to that stream
// alone. Values are clamped to the ranges given. The time ratio and the pitch
// shift wait: they take effect at the start of a block of input (up to 1024
// frames) as it leaves the stream's delay, at most once per 32 input frames,
// so a value set before the first input applies from the first frame. Until
// then their getters return the value in effect, not the one pending. Every
// other setting takes effect at once.
class OskelEngine {
 public:
  // Builds an engine and stores it in *out (which must not be null).
  // Allocation failure is thrown as std::bad_alloc.
  OSKEL_EXPORT static void Create(OskelEngine** out);
  // Destroys an engine; null is ignored. Streams it created live on.
  OSKEL_EXPORT static void Destroy(OskelEngine* engine);

  // Transient sensitivity, 0.3 to 2.0, default 1.0: how readily onsets are
  // detected. Higher values find more.
  virtual float GetTransientSensitivity(ProcessingInfo* stream) = 0;
  virtual void SetTransientSensitivity(ProcessingInfo* stream, float sensitivity) = 0;

  // Returns 1.5 x frames rounded half away from zero, at most INT32_MAX. The
  // product is rounded to single precision first, so from 2^23 / 1.5 (about
  // 5.6 million) frames on the result can be off by 1, and near the top of
  // the range by up to 64.
  virtual int32_t ScaleByOneAndAHalf(unsigned frames) = 0;

  // Time ratio, output duration over input duration: 0.125 to 8.0, default 1.
  // A time-domain stream that moves from compressing to expanding keeps the
  // splicer's last decision to skip periods; it then lays each period down as
  // a repeat, with a flatter crossfade.
  virtual double GetTimeRatio(ProcessingInfo* stream) = 0;
  virtual void SetTimeRatio(ProcessingInfo* stream, double ratio) = 0;
  // Changes the time ratio when the stream's input reaches inputPosition
  // (frames from the start of the stream). A position already passed counts
  // from that position, or from a quarter of a second behind where the stream
  // has got to if it lies further back. Allocates. On a phase-vocoder stream
  // it drops a time ratio set but not yet applied.
  virtual void ScheduleTimeRatio(ProcessingInfo* stream, int64_t inputPosition, double ratio) = 0;

  // Pitch shift in semitones: -36 to +36, default 0.
  virtual double GetPitchShift(ProcessingInfo* stream) = 0;
  virtual void SetPitchShift(ProcessingInfo* stream, double semitones) = 0;
  // Changes the pitch shift when the input reaches inputPosition; a position
  // already passed counts as for ScheduleTimeRatio. Allocates. On a
  // phase-vocoder stream a scheduled shift does not change what GetPitchShift
  // reports; formant correction follows it from where it is heard.
  virtual void SchedulePitchShift(ProcessingInfo* stream, int64_t inputPosition,
                                  double semitones) = 0;

  // Formant correction, default off: keeps the spectral envelope in place
  // while the pitch moves.
  virtual bool GetFormantCorrection(ProcessingInfo* stream) = 0;
  virtual void SetFormantCorrection(ProcessingInfo* stream, bool enabled) = 0;
  // Formant shift in semitones, -36 to +36, default 0: where the corrected
  // envelope is put. On a time-domain stream the getter reports it relative to
  // the pitch shift (set 5 with the pitch at +3, and it returns 2), so to
  // restore a setting later, keep the value you set rather than the getter's.
  virtual float GetFormantShift(ProcessingInfo* stream) = 0;
  virtual void SetFormantShift(ProcessingInfo* stream, float semitones) = 0;
  // Formant amount, 0 to 1.1, default 1: how much of the correction applies.
  virtual float GetFormantAmount(ProcessingInfo* stream) = 0;
  virtual void SetFormantAmount(ProcessingInfo* stream, float amount) = 0;
  // Formant smoothing of time-domain streams, 0.7 to 4.0, default 1: how
  // broadly the envelope is taken. Phase-vocoder streams report 1 and ignore
  // the setter.
  virtual float GetFormantSmoothing(ProcessingInfo* stream) = 0;
  virtual void SetFormantSmoothing(ProcessingInfo* stream, float smoothing) = 0;

  // Phase-vocoder settings; time-domain streams report 0 and ignore them.
  // Channel coherence, 0 to 4.0, default 1: how firmly the channels keep their
  // phase relation.
  virtual float GetChannelCoherence(ProcessingInfo* stream) = 0;
  virtual void SetChannelCoherence(ProcessingInfo* stream, float coherence) = 0;
  // Harmonic alignment, 0 to 4.0, default 1: how firmly partials lock to the
  // pitch.
  virtual float GetHarmonicAlignment(ProcessingInfo* stream) = 0;
  virtual void SetHarmonicAlignment(ProcessingInfo* stream, float alignment) = 0;
  // Noise randomisation, 0 to 2.0, default 0.2: how freely noisy regions are
  // resynthesised.
  virtual float GetNoiseRandomization(ProcessingInfo* stream) = 0;
  virtual void SetNoiseRandomization(ProcessingInfo* stream, float randomization) = 0;

  // Opens a stream and stores it in *out (which must not be null); a stream
  // that cannot be made for these arguments (no channels, a rate outside 8000
  // to 384000 Hz) is stored as null. channels: the channel count; sampleRate
  // in Hz. phaseVocoder picks the mode. The time-domain mode uses fineSplicing
  // (finer crossfades and no onset alignment) and segmentMs (10 to 100 ms,
  // the longest splice segment). The phase-vocoder mode uses quality:
  //   0 to 9   four bands, each resynthesised at its own resolution; 1 is the
  //            usual choice, higher values are finer in time and slower, 0
  //            is about 2 dB quieter;
  //   10 to 12 one band, faster; the output ends at 14 kHz, the level is up
  //            to 2 dB higher, and below a quarter of time ratio times pitch
  //            ratio it gets rough and can run past the mapped end. 10 and 11
  //            stop detecting transients when compressing strongly: while
  //            the time ratio is below 0.7 (10) or 0.4 (11), every processing
  //            call sets their sensitivity to 0, and it stays 0 afterwards
  //            until the host sets one. Qualities above 12 act as 12.
  // The level thus depends a little on the quality. maxBlock is capped at
  // 1024; streams work in blocks of 1024 frames whatever it is. Allocates;
  // failure is thrown as std::bad_alloc.
  virtual void CreateProcessingInfo(ProcessingInfo** out, unsigned channels, unsigned sampleRate,
                                    unsigned quality, bool phaseVocoder, bool fineSplicing,
                                    float segmentMs, unsigned maxBlock) = 0;

  // The most output frames that one Process call with inputFrames frames can
  // produce at timeRatio; size output buffers with it.
  virtual unsigned GetMaxOutputFrames(ProcessingInfo* stream, unsigned inputFrames,
                                      float timeRatio) = 0;
  // Enough input frames for outputFrames of output at timeRatio, including the
  // stream's delay. It counts a ratio r above 1 as 1/r, so when expanding it
  // asks for up to r^2 times more than the output needs.
  virtual unsigned GetRequiredInputFrames(ProcessingInfo* stream, unsigned outputFrames,
                                          float timeRatio) = 0;

  // Supplies transient positions for a phase-vocoder stream to use in place
  // of its own detection, from now on for the rest of the stream, even when
  // count is 0. All count records are read: a record with position -1 does not
  // end this list. Records with a negative position or a non-finite strength
  // are skipped, and so are those before the input the stream still holds
  // (its last seconds) or more than 24 hours ahead of it. Time-domain streams
  // ignore them. Allocates.
  virtual void SetTransientMarkers(ProcessingInfo* stream, unsigned count,
                                   const TransientMarker* markers) = 0;

  // Processes inFrames frames of in (from inOffset) and writes the output to
  // out (from outOffset), at most outCapacity frames; *produced receives the
  // number written. in and out hold a pointer per channel. endPosition is the
  // frame index, relative to this call's first input frame, where the input
  // ends (0 to inFrames), or -1; an end further ahead can be ignored, and the
  // stream then never finishes. Returns false when the output does not fit:
  // *produced then still counts the frames written, and the rest waits for
  // the next call, as far as the stream's fixed internal buffer holds it (at
  // least a second of output divided by the pitch ratio). A host that keeps
  // reading less than the stream makes loses the oldest unread output. Give
  // at least GetMaxOutputFrames of room for the input and none of this
  // happens. markers, when not null, receives up to markerCapacity transients
  // that a phase-vocoder stream detected, ended by a record with position -1
  // when room is left.
  virtual bool Process(ProcessingInfo* stream, float** in, unsigned inFrames, unsigned inOffset,
                       float** out, unsigned outCapacity, unsigned outOffset, int32_t endPosition,
                       unsigned* produced, unsigned markerCapacity, TransientMarker* markers) = 0;

  // Delivers exactly outFrames frames to out, taking as much of in as that
  // needs (*inConsumed) and keeping surplus output for the next call. Returns
  // false when the input ran out before outFrames were delivered and no end
  // position is known (*outProduced says how many were). Once an end position
  // arrives together with real input, it feeds silence itself until the
  // stream finishes; *outProduced < outFrames with true means the end.
  virtual bool ProcessFixedOutput(ProcessingInfo* stream, float** in, unsigned inFrames,
                                  unsigned* inConsumed, unsigned inOffset, float** out,
                                  unsigned outFrames, unsigned* outProduced, unsigned outOffset,
                                  int32_t endPosition, unsigned markerCapacity,
                                  TransientMarker* markers) = 0;

  // True once the stream's output has reached its mapped end position and,
  // after ProcessFixedOutput, every held frame has been delivered.
  virtual bool IsFinished(ProcessingInfo* stream) = 0;

  // Destroys a stream; null is ignored.
  virtual void DestroyProcessingInfo(ProcessingInfo* stream) = 0;

  virtual ~OskelEngine() {}
};

}  // namespace vmOskel_v1_2

#endif  // OSKEL_ENGINE_H
