// The two processing calls: Process cuts the host's input into blocks for the
// stream's mode; ProcessFixedOutput delivers an exact number of frames,
// keeping surplus output and feeding silence after the end.
#include <algorithm>
#include <cstring>

#include "engine/api/oskel_engine_impl.h"
#include "engine/stream/input_guard.h"
#include "engine/stream/stream_constants.h"
#include "foundation/platform/denormal_guard.h"

namespace vmOskel_v1_2 {
namespace {

constexpr TransientMarker kEndOfList{-1, -1.0f, 0};

// Clears a marker array and ends its (empty) list at the first record.
void PrepareMarkers(TransientMarker* markers, unsigned capacity) {
  if (markers == nullptr || capacity == 0) return;
  std::memset(static_cast<void*>(markers), 0, sizeof(TransientMarker) * capacity);
  markers[0] = kEndOfList;
}

// The number of records at the front of the array that hold markers.
unsigned CountFilled(const TransientMarker* markers, unsigned from, unsigned capacity) {
  while (from < capacity && markers[from].position != -1)
    ++from;
  return from;
}

// The end position relative to a chunk starting at chunkStart, or -1 while
// the end lies more than one block ahead of the chunk (or before it).
int32_t ChunkEnd(int32_t endPosition, unsigned chunkStart) {
  if (endPosition == -1) return -1;
  const unsigned relative = static_cast<unsigned>(endPosition) - chunkStart;
  return relative > kMaxBlockFrames ? -1 : static_cast<int32_t>(relative);
}

// Copies one chunk of the host's input into the stream's own block, so that
// the modes never see samples that no audio can hold. The host's buffers stay
// as they are.
float** CleanChunk(ProcessingInfo& stream, float* const* in, unsigned offset, unsigned frames) {
  float** clean = stream.cleanInput.ChannelPointers(0);
  for (unsigned channel = 0; channel < stream.channelCount; ++channel) {
    CopyUsableSamples(in[channel] + offset, clean[channel], frames);
  }
  return clean;
}

void CopyOldest(DSP::DataTail& tail, unsigned frames, float** out, unsigned outOffset,
                unsigned channels) {
  for (unsigned channel = 0; channel < channels; ++channel) {
    std::copy_n(tail.ChannelPointers(0)[channel], frames, out[channel] + outOffset);
  }
  tail.Pop(frames);
}

}  // namespace

bool OskelEngineImpl::Process(ProcessingInfo* stream, float** in, unsigned inFrames,
                              unsigned inOffset, float** out, unsigned outCapacity,
                              unsigned outOffset, int32_t endPosition, unsigned* produced,
                              unsigned markerCapacity, TransientMarker* markers) {
  // Subnormal samples in a fading signal would slow every stage down; the
  // host's own mode comes back on return.
  const Util::DenormalGuard denormals;
  PrepareMarkers(markers, markerCapacity);
  if (markers == nullptr) markerCapacity = 0;
  stream->busy = false;
  if (inFrames == 0) {
    *produced = 0;
    return true;
  }

  OskelImpl& mode = ModeOf(stream);
  const bool roomPromised = outCapacity >= RoomNeeded(stream, inFrames);
  unsigned total = 0;
  unsigned used = 0;
  for (unsigned start = 0; start < inFrames; start += kMaxBlockFrames) {
    const unsigned frames = std::min(inFrames - start, kMaxBlockFrames);
    if (markerCapacity > 0) used = CountFilled(markers, used, markerCapacity);
    unsigned got = 0;
    const int32_t chunkEnd = ChunkEnd(endPosition, start);
    if (chunkEnd >= 0 && static_cast<unsigned>(chunkEnd) <= frames) stream->endArrived = true;
    const bool fitted =
        mode.Process(stream, CleanChunk(*stream, in, inOffset + start, frames), frames, 0, out,
                     outCapacity - total, outOffset + total, chunkEnd, &got, markerCapacity - used,
                     markers == nullptr ? nullptr : markers + used);
    total += got;
    if (!fitted && !roomPromised) {
      *produced = total;
      return false;
    }
    if (mode.IsFinished(stream)) break;
  }
  *produced = total;
  return true;
}

bool OskelEngineImpl::ProcessFixedOutput(ProcessingInfo* stream, float** in, unsigned inFrames,
                                         unsigned* inConsumed, unsigned inOffset, float** out,
                                         unsigned outFrames, unsigned* outProduced,
                                         unsigned outOffset, int32_t endPosition,
                                         unsigned markerCapacity, TransientMarker* markers) {
  // Subnormal samples in a fading signal would slow every stage down; the
  // host's own mode comes back on return.
  const Util::DenormalGuard denormals;
  PrepareMarkers(markers, markerCapacity);
  if (markers == nullptr) markerCapacity = 0;
  *inConsumed = 0;
  *outProduced = 0;
  DSP::DataTail& overflow = stream->outputTail;
  const unsigned channels = stream->channelCount;
  const unsigned held = static_cast<unsigned>(overflow.GetWritePos());
  if (held >= outFrames) {
    CopyOldest(overflow, outFrames, out, outOffset, channels);
    *outProduced = outFrames;
    stream->done = false;
    stream->busy = true;
    return true;
  }
  const unsigned need = outFrames - held;
  if (held > 0) {
    CopyOldest(overflow, held, out, outOffset, channels);
    *outProduced = held;
  }

  OskelImpl& mode = ModeOf(stream);
  const unsigned overflowRoom = static_cast<unsigned>(overflow.Capacity());
  unsigned gained = 0;
  unsigned consumed = 0;
  unsigned used = 0;
  while (gained < need) {
    if (mode.IsFinished(stream)) break;
    stream->busy = true;
    const bool flushing = consumed >= inFrames;
    // Without an end position the host must give more input; once the end
    // has come with real input, silence drains the stream even on calls
    // that no longer name it.
    if (flushing && endPosition == -1 && !stream->endArrived) return false;
    float** source = flushing ? stream->flushTail.ChannelPointers(0) : in;
    const unsigned sourceOffset = flushing ? 0 : inOffset + consumed;
    const unsigned chunk =
        flushing ? std::min(static_cast<unsigned>(stream->flushTail.Capacity()), kMaxBlockFrames)
                 : std::min(inFrames - consumed, kMaxBlockFrames);
    // The end reaches the stream only with the chunk of real input holding it.
    int32_t chunkEnd = -1;
    if (!flushing && endPosition != -1 && consumed <= static_cast<unsigned>(endPosition) &&
        static_cast<unsigned>(endPosition) <= consumed + chunk) {
      chunkEnd = static_cast<int32_t>(static_cast<unsigned>(endPosition) - consumed);
    }

    if (markerCapacity > 0) used = CountFilled(markers, used, markerCapacity);
    unsigned got = 0;
    const bool ok = Process(stream, source, chunk, sourceOffset, overflow.ChannelPointers(0),
                            overflowRoom, 0, chunkEnd, &got, markerCapacity - used,
                            markers == nullptr ? nullptr : markers + used);
    stream->busy = true;
    if (!ok) return false;

    overflow.SetWritePos(static_cast<int>(got));
    const unsigned delivered = std::min(got, outFrames - *outProduced);
    CopyOldest(overflow, delivered, out, outOffset + *outProduced, channels);
    *outProduced += delivered;
    gained += got;
    if (!flushing) {
      consumed += chunk;
      *inConsumed += chunk;
    }
  }
  stream->done = mode.IsFinished(stream) && *outProduced < outFrames;
  stream->busy = true;
  return true;
}

}  // namespace vmOskel_v1_2
