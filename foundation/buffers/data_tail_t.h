#pragma once

#include <vector>

#include "foundation/kit/ipp_vector.h"

namespace DSP {

// Per-channel sample store of tailLength samples of history followed by
// blockLength samples of room (float or double), with one write position
// shared by all channels. Linear use: append a block behind the history,
// process the whole buffer, then Advance to slide the newest history back to
// the front. Ring use: AppendCircular and ReadCircular treat the same storage
// as a ring of tailLength + blockLength samples.
//
// Counts and positions are in samples per channel. Append, ReadCircular and
// ReadAndPop trust their counts: callers keep writePos + n within the buffer.
// Only the resizes, SetBlockLength, SetTailLength and Reserve allocate.
template <class T>
class DataTailT {
 public:
  using Sample = T;

  // An empty buffer: no channels, no samples.
  DataTailT() = default;
  // channels of blockLength samples and no history, cleared.
  DataTailT(int channels, int blockLength);
  // channels of tailLength + blockLength samples, cleared; writePos = tailLength.
  DataTailT(int channels, int blockLength, int tailLength);

  // Copies have the same shape and user value; only the valid samples (those
  // below writePos) are copied. Beyond them a new copy holds zeros and an
  // assigned one keeps what it held.
  DataTailT(const DataTailT& other);
  DataTailT& operator=(const DataTailT& other);
  // Moves take the storage, samples and all; the source is left empty.
  DataTailT(DataTailT&& other) noexcept;
  DataTailT& operator=(DataTailT&& other) noexcept;
  virtual ~DataTailT() = default;

  // Sets the shape. Existing samples are kept where they still fit and new ones
  // are 0; with clear every sample becomes 0 and writePos = tailLength, without
  // it writePos stays (limited to the new length). userValue is carried along
  // for the owner (a sample rate, or 0) and not interpreted here.
  void Resize(int channels, int userValue, int blockLength, int tailLength, bool clear);
  // Resize with no history, cleared.
  void Resize(int channels, int userValue, int blockLength);
  // Reserves storage so that later resizes up to this many channels and
  // samples per channel allocate nothing, and gives every channel at least one
  // sample so that every channel pointer is valid. The shape stays.
  void Reserve(int channels, int samples);

  // writePos = tailLength; every sample = value.
  void Fill(T value);
  void Clear() { Fill(T{0}); }
  // writePos = tailLength; the history is zeroed, the room left as it is.
  void ZeroTail();

  // Appends n samples of every channel, read from src[ch] + srcOffset, at writePos.
  void Append(const T* const* src, int n, int srcOffset);
  // Ring write of n samples of every channel at writePos, wrapping at the end
  // of the storage. Of more samples than the ring holds only the last fit.
  void AppendCircular(const T* const* src, unsigned n, int srcOffset);
  // Ring read of n samples (n <= the ring length) that start delay samples
  // after writePos (a delay of -n reads the n samples written last), into
  // dst[ch] + dstOffset. channel -1 reads every channel, otherwise only that one.
  void ReadCircular(T* const* dst, int n, int delay, int dstOffset, int channel) const;

  // Drops the n oldest samples and keeps up to tailLength of the ones after
  // them at the front: after appending n samples to a full history, the newest
  // tailLength samples become the history again. Advancing past writePos
  // empties the buffer.
  void Advance(int n);
  // Drops the first min(n, writePos) valid samples, moving the rest to the front.
  void Pop(unsigned n);
  // Copies the first n samples of every channel to dst[ch] + dstOffset, valid
  // or not, then Pop(n).
  void ReadAndPop(T* const* dst, unsigned n, int dstOffset);

  // Changes the room to n samples (at least 1 when there is no history),
  // keeping the first tailLength samples; the rest becomes 0 and
  // writePos = tailLength.
  virtual void SetBlockLength(int n);
  // Changes the history length, keeping the valid samples right-aligned at
  // the new history: growing puts zeros in front, shrinking drops the oldest.
  // Callers keep writePos >= the amount the history shrinks by.
  void SetTailLength(int newTail);

  // Samples per channel in channel 0's storage; 0 without channel storage.
  int Capacity() const;
  int GetWritePos() const { return writePos_; }
  // Owners that fill the storage themselves set the valid count directly.
  void SetWritePos(int writePos);
  int GetTotalLength() const { return tailLength_ + blockLength_; }
  int GetTailLength() const { return tailLength_; }
  int GetBlockLength() const { return blockLength_; }
  int GetChannelCount() const { return channelCount_; }
  int GetUserValue() const { return userValue_; }

  // Start of channel ch's storage; null while the buffer holds no samples.
  T* Channel(int ch) const { return channelPointers_[ch]; }
  // The table of channel starts, one per channel.
  T* const* Channels() const { return channelPointers_.data(); }
  // A table of every channel's start + offset, valid until the next call.
  T** ChannelPointers(int offset);

 protected:
  // Whether a resize to fewer channels keeps the storage of the channels it
  // drops, so that growing again allocates nothing.
  enum class SpareChannels { kRelease, kKeep };
  explicit DataTailT(SpareChannels spare) : spareChannels_(spare) {}

  // Takes other's shape and user value and copies its first `samples` samples
  // of every channel; writePos = other's.
  void CopyFrom(const DataTailT& other, int samples);

 private:
  void PointChannels();
  void MoveWithin(int count, int from, int to);
  void ZeroRange(int first, int count);

  IppVector<T*> channelPointers_;
  IppVector<IppVector<T>> channelStorage_;
  std::vector<T*> pointerScratch_;
  int tailLength_ = 0;
  int writePos_ = 0;
  int blockLength_ = 0;
  int channelCount_ = 0;
  int userValue_ = 0;
  SpareChannels spareChannels_ = SpareChannels::kRelease;
};

extern template class DataTailT<float>;
extern template class DataTailT<double>;

}  // namespace DSP
