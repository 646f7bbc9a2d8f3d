#pragma once

#include "foundation/buffers/data_tail_t.h"

namespace DSP {

// The multichannel float history buffer of the block-based components. It is
// DataTailT<float>, except that a resize to fewer channels keeps the storage of
// the channels it drops, so that a stream changing its channel count back and
// forth allocates only once.
class DataTail : public DataTailT<float> {
 public:
  DataTail() : DataTailT(SpareChannels::kKeep) {}
  // channels of blockLength samples with tailLength samples of history before
  // them, cleared (writePos = tailLength).
  DataTail(int channels, int blockLength, int tailLength = 0) : DataTailT(SpareChannels::kKeep) {
    Resize(channels, 0, blockLength, tailLength, true);
  }
};

// A DataTail used as a ring: its copies take every sample of the ring, not
// only those below the write position.
class DataTailCirc : public DataTail {
 public:
  using DataTail::DataTail;
  DataTailCirc() = default;
  // A ring copy takes the whole storage, so it starts empty rather than from
  // DataTail's copy of the valid samples.
  // NOLINTNEXTLINE(bugprone-copy-constructor-init)
  DataTailCirc(const DataTailCirc& other) : DataTail() { CopyFrom(other, other.GetTotalLength()); }
  DataTailCirc& operator=(const DataTailCirc& other) {
    if (this != &other) CopyFrom(other, other.GetTotalLength());
    return *this;
  }
  DataTailCirc(DataTailCirc&& other) noexcept = default;
  DataTailCirc& operator=(DataTailCirc&& other) noexcept = default;
  ~DataTailCirc() override = default;
};

// The single-channel form: one row of tailLength + blockLength floats with its
// own write position, used as per-frame scratch and history. Copies take every
// sample.
class DataTail1D : private DataTailT<float> {
 public:
  DataTail1D() { DataTailT::Resize(1, 0, 0, 0, true); }
  // blockLength zeros and no history.
  explicit DataTail1D(int blockLength) { DataTailT::Resize(1, 0, blockLength, 0, true); }
  // NOLINTNEXTLINE(bugprone-copy-constructor-init): copies take every sample, see above.
  DataTail1D(const DataTail1D& other) : DataTailT() { CopyFrom(other, other.GetTotalLength()); }
  DataTail1D& operator=(const DataTail1D& other) {
    if (this != &other) CopyFrom(other, other.GetTotalLength());
    return *this;
  }
  DataTail1D(DataTail1D&& other) noexcept = default;
  DataTail1D& operator=(DataTail1D&& other) noexcept = default;
  ~DataTail1D() override = default;

  void Resize(int blockLength, int tailLength, bool clear) {
    DataTailT::Resize(1, 0, blockLength, tailLength, clear);
  }
  void Reserve(int samples) { DataTailT::Reserve(1, samples); }
  void Append(const float* src, int n, int srcOffset) { DataTailT::Append(&src, n, srcOffset); }

  using DataTailT::Advance;
  using DataTailT::Clear;
  using DataTailT::Fill;
  using DataTailT::GetBlockLength;
  using DataTailT::GetTailLength;
  using DataTailT::GetTotalLength;
  using DataTailT::GetWritePos;
  using DataTailT::Pop;
  using DataTailT::SetBlockLength;
  using DataTailT::SetWritePos;

  // The samples; null while the buffer holds none (or after a move).
  float* Data() const { return GetChannelCount() > 0 ? Channel(0) : nullptr; }
};

}  // namespace DSP
