/*
 * Keeps each channel in its own storage row and reaches the samples through channelPointers_, a
 * table of row starts that has to be rebuilt whenever a row may have moved. Resize is the one
 * place that changes the shape; copies, SetBlockLength and SetTailLength go through it and then
 * repair the contents and writePos_. Linear use runs Append, then Advance or Pop, which slide the
 * surviving samples to index 0. Ring use leaves samples where they are and wraps writePos_
 * instead.
 */
#include "foundation/buffers/data_tail_t.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// The kit's overlap-safe move, fill and zero for either sample type.
void MoveSamples(int count, const float* src, float* dst) {
  IPP::Move_Float(count, src, dst);
}
void MoveSamples(int count, const double* src, double* dst) {
  IPP::Move_Double(count, src, dst);
}
void SetSamples(int count, float* dst, float value) {
  IPP::Set_Float(count, dst, value);
}
void SetSamples(int count, double* dst, double value) {
  IPP::Set_Double(count, dst, value);
}
void ZeroSamples(int count, float* dst) {
  IPP::Zero_Float(count, dst);
}
void ZeroSamples(int count, double* dst) {
  IPP::Zero_Double(count, dst);
}

}  // namespace

template <class T>
DataTailT<T>::DataTailT(int channels, int blockLength) {
  Resize(channels, 0, blockLength, 0, true);
}

template <class T>
DataTailT<T>::DataTailT(int channels, int blockLength, int tailLength) {
  Resize(channels, 0, blockLength, tailLength, true);
}

template <class T>
DataTailT<T>::DataTailT(const DataTailT& other) : spareChannels_(other.spareChannels_) {
  CopyFrom(other, other.writePos_);
}

// The target keeps its own spareChannels_, here and in the move assignment; only the constructors
// take it from the source.
template <class T>
DataTailT<T>& DataTailT<T>::operator=(const DataTailT& other) {
  if (this != &other) CopyFrom(other, other.writePos_);
  return *this;
}

// The pointer table is taken over as it is, not rebuilt, so it relies on the rows keeping their
// addresses when channelStorage_ moves. Zeroing the counts and clearing the tables leaves the
// source a consistent empty buffer that can be resized again.
template <class T>
DataTailT<T>::DataTailT(DataTailT&& other) noexcept
    : channelPointers_(std::move(other.channelPointers_)),
      channelStorage_(std::move(other.channelStorage_)),
      pointerScratch_(std::move(other.pointerScratch_)),
      tailLength_(std::exchange(other.tailLength_, 0)),
      writePos_(std::exchange(other.writePos_, 0)),
      blockLength_(std::exchange(other.blockLength_, 0)),
      channelCount_(std::exchange(other.channelCount_, 0)),
      userValue_(std::exchange(other.userValue_, 0)),
      spareChannels_(other.spareChannels_) {
  other.channelPointers_.clear();
  other.channelStorage_.clear();
  other.pointerScratch_.clear();
}

template <class T>
DataTailT<T>& DataTailT<T>::operator=(DataTailT&& other) noexcept {
  if (this == &other) return *this;
  channelPointers_ = std::move(other.channelPointers_);
  channelStorage_ = std::move(other.channelStorage_);
  pointerScratch_ = std::move(other.pointerScratch_);
  tailLength_ = std::exchange(other.tailLength_, 0);
  writePos_ = std::exchange(other.writePos_, 0);
  blockLength_ = std::exchange(other.blockLength_, 0);
  channelCount_ = std::exchange(other.channelCount_, 0);
  userValue_ = std::exchange(other.userValue_, 0);
  other.channelPointers_.clear();
  other.channelStorage_.clear();
  other.pointerScratch_.clear();
  return *this;
}

// Samples keep their index, not their role: a new tailLength alone does not shift the history,
// which is why SetTailLength slides the samples itself.
template <class T>
void DataTailT<T>::Resize(int channels, int userValue, int blockLength, int tailLength,
                          bool clear) {
  assert(channels >= 0 && blockLength >= 0 && tailLength >= 0);
  channelCount_ = channels;
  userValue_ = userValue;
  blockLength_ = blockLength;
  tailLength_ = tailLength;
  const int length = GetTotalLength();

  // With kKeep the row table only grows, so going from 2 channels to 1 and back finds the second
  // row still there. channelStorage_ may therefore hold more rows than channelCount_.
  if (spareChannels_ == SpareChannels::kRelease ||
      channelStorage_.size() < static_cast<std::size_t>(channels)) {
    channelStorage_.resize(channels);
  }
  for (int ch = 0; ch < channels; ++ch) {
    IppVector<T>& storage = channelStorage_[ch];
    const auto kept = static_cast<int>(std::min<std::size_t>(storage.size(), length));
    storage.resize(length);
    // Samples the resize added are already 0; only the kept ones need clearing.
    if (clear && kept > 0) ZeroSamples(kept, storage.data());
  }
  // Resizing a row can move its block, so the pointers are taken only after the loop above.
  channelPointers_.resize(channels);
  PointChannels();
  // Sized here so that ChannelPointers has nothing to allocate while processing.
  pointerScratch_.resize(channels);

  if (clear) {
    writePos_ = tailLength;
  } else {
    writePos_ = std::min(writePos_, length);
  }
}

template <class T>
void DataTailT<T>::Resize(int channels, int userValue, int blockLength) {
  Resize(channels, userValue, blockLength, 0, true);
}

template <class T>
void DataTailT<T>::Reserve(int channels, int samples) {
  assert(channels >= 0 && samples >= 0);
  const std::size_t rows = std::max(channels, channelCount_);
  if (channelStorage_.size() < rows) channelStorage_.resize(rows);
  channelPointers_.reserve(rows);
  pointerScratch_.reserve(rows);
  // Covers spare rows too. The single sample given to an empty row makes its pointer non-null even
  // at a total length of 0.
  for (IppVector<T>& storage : channelStorage_) {
    storage.reserve(samples);
    if (storage.empty()) storage.resize(1);
  }
  PointChannels();
}

template <class T>
void DataTailT<T>::Fill(T value) {
  writePos_ = tailLength_;
  const int length = GetTotalLength();
  // Without samples the channel pointers may be null.
  if (length <= 0) return;
  for (int ch = 0; ch < channelCount_; ++ch)
    SetSamples(length, channelPointers_[ch], value);
}

template <class T>
void DataTailT<T>::ZeroTail() {
  writePos_ = tailLength_;
  ZeroRange(0, tailLength_);
}

template <class T>
void DataTailT<T>::Append(const T* const* src, int n, int srcOffset) {
  assert(n >= 0 && writePos_ + n <= GetTotalLength());
  if (n <= 0) return;
  for (int ch = 0; ch < channelCount_; ++ch) {
    MoveSamples(n, src[ch] + srcOffset, channelPointers_[ch] + writePos_);
  }
  writePos_ += n;
}

// With a ring of 8, writePos 6 and n = 5, 2 samples go to 6 and 7, 3 go to 0 to 2, and writePos
// becomes 3. With n = 11 the first 3 source samples are skipped and 8 are written from the old
// writePos, which is where writePos ends up again.
template <class T>
void DataTailT<T>::AppendCircular(const T* const* src, unsigned n, int srcOffset) {
  const int length = GetTotalLength();
  if (length <= 0 || n == 0) return;
  // Of more samples than the ring holds, only the last `length` survive.
  if (n > static_cast<unsigned>(length)) {
    srcOffset += static_cast<int>(n - static_cast<unsigned>(length));
    n = static_cast<unsigned>(length);
  }
  const int count = static_cast<int>(n);
  if (writePos_ + count <= length) {
    Append(src, count, srcOffset);  // may leave writePos at length, the same place as 0
    return;
  }
  // This is 0 when writePos_ stands at length; everything then goes to the front of the ring.
  const int first = length - writePos_;
  for (int ch = 0; ch < channelCount_; ++ch) {
    MoveSamples(first, src[ch] + srcOffset, channelPointers_[ch] + writePos_);
    MoveSamples(count - first, src[ch] + srcOffset + first, channelPointers_[ch]);
  }
  writePos_ = count - first;
}

template <class T>
void DataTailT<T>::ReadCircular(T* const* dst, int n, int delay, int dstOffset, int channel) const {
  const int length = GetTotalLength();
  assert(n >= 0 && (length == 0 || n <= length));
  assert(channel >= -1 && channel < channelCount_);
  if (n <= 0 || length <= 0) return;

  // The sum is 64-bit so that a large delay cannot overflow, and % keeps the sign of a negative
  // sum, hence the correction. With length 8, writePos 3, delay -5 and n = 5, the remainder -2
  // becomes 6, so the read takes 6 and 7, then 0 to 2.
  std::int64_t start = (static_cast<std::int64_t>(writePos_) + delay) % length;
  if (start < 0) start += length;
  const int begin = static_cast<int>(start);
  const int first = std::min(n, length - begin);

  // A single channel still lands in dst[channel], not dst[0].
  const int firstChannel = channel < 0 ? 0 : channel;
  const int endChannel = channel < 0 ? channelCount_ : channel + 1;
  for (int ch = firstChannel; ch < endChannel; ++ch) {
    const T* ring = channelPointers_[ch];
    MoveSamples(first, ring + begin, dst[ch] + dstOffset);
    MoveSamples(n - first, ring, dst[ch] + dstOffset + first);
  }
}

template <class T>
void DataTailT<T>::Advance(int n) {
  assert(n >= 0);
  if (n <= 0) return;
  // With tail 4, block 8 and writePos 12, Advance(8) moves samples 8 to 11 to the front.
  // Advance(6) also keeps only 4, samples 6 to 9, and loses 10 and 11, whereas Pop(6) would keep
  // all 6.
  const int kept = std::min({tailLength_, writePos_ - n, GetTotalLength() - n});
  if (kept <= 0) {
    writePos_ = 0;  // advancing past the valid samples leaves none
    return;
  }
  MoveWithin(kept, n, 0);
  writePos_ = kept;
}

template <class T>
void DataTailT<T>::Pop(unsigned n) {
  if (n == 0 || writePos_ <= 0) return;
  // The minimum is taken unsigned, before the cast, so an n beyond the int range just empties the
  // buffer.
  const int dropped = static_cast<int>(std::min(n, static_cast<unsigned>(writePos_)));
  MoveWithin(writePos_ - dropped, dropped, 0);
  writePos_ -= dropped;
}

template <class T>
void DataTailT<T>::ReadAndPop(T* const* dst, unsigned n, int dstOffset) {
  assert(n <= static_cast<unsigned>(GetTotalLength()));
  if (n == 0) return;
  // The copy comes first because Pop overwrites the front.
  for (int ch = 0; ch < channelCount_; ++ch) {
    MoveSamples(static_cast<int>(n), channelPointers_[ch], dst[ch] + dstOffset);
  }
  Pop(n);
}

// The first tailLength samples count as the history wherever writePos_ stood before.
template <class T>
void DataTailT<T>::SetBlockLength(int n) {
  assert(n >= 0);
  n = std::max(n, 0);
  if (n + tailLength_ <= 0) n = 1;
  if (tailLength_ == 0) {
    Resize(channelCount_, userValue_, n, 0, true);
    return;
  }
  // The history is already at the front, and a resize keeps what fits, so it
  // only has to be kept in place while the rest is cleared.
  Resize(channelCount_, userValue_, n, tailLength_, false);
  ZeroRange(tailLength_, n);
  writePos_ = tailLength_;
}

// Growing the tail from 2 to 4 with block 4 and 5 valid samples moves 0 to 4 up to 2 to 6, zeroes
// 0, 1 and 7, and sets writePos to 7. An unchanged length takes the other branch with nothing
// dropped, which still zeroes the room past writePos.
template <class T>
void DataTailT<T>::SetTailLength(int newTail) {
  assert(newTail >= 0);
  const int oldTail = tailLength_;
  const int valid = writePos_;
  if (newTail > oldTail) {
    // Grow first, then slide the valid samples right by the new history.
    const int shift = newTail - oldTail;
    Resize(channelCount_, userValue_, blockLength_, newTail, false);
    MoveWithin(valid, 0, shift);
    ZeroRange(0, shift);
    ZeroRange(shift + valid, GetTotalLength() - shift - valid);
    writePos_ = shift + valid;
  } else {
    // Drop the oldest samples first, then shrink.
    const int dropped = oldTail - newTail;
    assert(valid >= dropped);
    const int kept = std::max(valid - dropped, 0);
    // Resizing before this move would cut off the newest samples at the end of a full buffer.
    MoveWithin(kept, dropped, 0);
    Resize(channelCount_, userValue_, blockLength_, newTail, false);
    ZeroRange(kept, GetTotalLength() - kept);
    writePos_ = kept;
  }
}

// This is the row's current size, not what Reserve set aside. With kKeep it can be non-zero while
// the buffer has no channels.
template <class T>
int DataTailT<T>::Capacity() const {
  return channelStorage_.empty() ? 0 : static_cast<int>(channelStorage_[0].size());
}

template <class T>
void DataTailT<T>::SetWritePos(int writePos) {
  assert(writePos >= 0 && writePos <= GetTotalLength());
  writePos_ = writePos;
}

template <class T>
T** DataTailT<T>::ChannelPointers(int offset) {
  pointerScratch_.resize(channelCount_);
  for (int ch = 0; ch < channelCount_; ++ch)
    pointerScratch_[ch] = channelPointers_[ch] + offset;
  return pointerScratch_.data();
}

template <class T>
void DataTailT<T>::CopyFrom(const DataTailT& other, int samples) {
  Resize(other.channelCount_, other.userValue_, other.blockLength_, other.tailLength_, false);
  for (int ch = 0; ch < channelCount_; ++ch) {
    MoveSamples(samples, other.channelPointers_[ch], channelPointers_[ch]);
  }
  // Set last, because Resize limits the target's old writePos_ to the new length.
  writePos_ = other.writePos_;
}

// Needs at least as many rows in channelStorage_ as entries in channelPointers_.
template <class T>
void DataTailT<T>::PointChannels() {
  for (std::size_t ch = 0; ch < channelPointers_.size(); ++ch) {
    IppVector<T>& storage = channelStorage_[ch];
    channelPointers_[ch] = storage.empty() ? nullptr : storage.data();
  }
}

// Source and target usually overlap, so this depends on the overlap-safe move. Callers may pass a
// count of 0 or less, which does nothing.
template <class T>
void DataTailT<T>::MoveWithin(int count, int from, int to) {
  if (count <= 0) return;
  for (int ch = 0; ch < channelCount_; ++ch) {
    MoveSamples(count, channelPointers_[ch] + from, channelPointers_[ch] + to);
  }
}

template <class T>
void DataTailT<T>::ZeroRange(int first, int count) {
  if (count <= 0) return;
  for (int ch = 0; ch < channelCount_; ++ch)
    ZeroSamples(count, channelPointers_[ch] + first);
}

// The header declares these two extern, so the member definitions are instantiated here. Another
// sample type needs a line here and its own MoveSamples, SetSamples and ZeroSamples overloads.
template class DataTailT<float>;
template class DataTailT<double>;

}  // namespace DSP
