#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/kit/aligned_memory.h"
#include "foundation/kit/transforms/fft_kind.h"

namespace IPP {

// A real transform set-up of the kit with its own work buffer, sized by a
// requested size: the transform has N = 2^order points, order the smallest
// k >= 1 with 2^k >= size, so sizes up to 2 give 2 points and other sizes are
// rounded up to a power of two; size 0 means no set-up. Copies get set-ups of
// their own. One thread at a time uses a holder (its work buffer is private).
template <class State>
class SizedFFT {
 public:
  SizedFFT() = default;
  explicit SizedFFT(int size) { SetSize(size); }
  SizedFFT(const SizedFFT& other) { SetSize(other.size_); }
  SizedFFT(SizedFFT&& other) noexcept
      : size_(std::exchange(other.size_, 0)),
        points_(std::exchange(other.points_, 0)),
        setUp_(std::exchange(other.setUp_, nullptr)),
        workBuffer_(std::exchange(other.workBuffer_, nullptr)) {}
  SizedFFT& operator=(const SizedFFT& other) {
    if (this != &other && other.size_ != size_) SetSize(other.size_);
    return *this;
  }
  SizedFFT& operator=(SizedFFT&& other) noexcept {
    if (this != &other) {
      Release();
      size_ = std::exchange(other.size_, 0);
      points_ = std::exchange(other.points_, 0);
      setUp_ = std::exchange(other.setUp_, nullptr);
      workBuffer_ = std::exchange(other.workBuffer_, nullptr);
    }
    return *this;
  }
  ~SizedFFT() { Release(); }

  // Makes the set-up for `size` (0: none); the same size keeps the current one.
  // Sizes above 2^kMaxFFTOrder make none. Allocation failure throws
  // std::bad_alloc and leaves no set-up.
  void SetSize(int size) {
    assert(size >= 0);
    if (size == size_) return;
    Release();
    size_ = size;
    if (size <= 0) return;
    int order = 1;
    long long points = 2;
    while (points < size) {
      points *= 2;
      ++order;
    }
    RealFFTKind<State>::InitAlloc(&setUp_, order);
    if (setUp_ == nullptr) return;
    points_ = static_cast<int>(points);
    int bytes = 0;
    RealFFTKind<State>::GetBufSize(setUp_, &bytes);
    workBuffer_ = Malloc_Byte(bytes);
    if (workBuffer_ == nullptr && bytes > 0) {
      // Without its buffer the transform would allocate on every call.
      Release();
      size_ = 0;
      throw std::bad_alloc();
    }
  }

  // The size requested last and the points of the transform (0 without a set-up).
  int Size() const { return size_; }
  int Points() const { return points_; }

 protected:
  const State* SetUp() const {
    assert(setUp_ != nullptr);
    return setUp_;
  }
  std::uint8_t* WorkBuffer() { return workBuffer_; }

 private:
  void Release() {
    if (setUp_ != nullptr) {
      Free_Byte(workBuffer_);
      RealFFTKind<State>::Free(setUp_);
    }
    setUp_ = nullptr;
    workBuffer_ = nullptr;
    points_ = 0;
  }

  int size_ = 0;
  int points_ = 0;
  State* setUp_ = nullptr;
  std::uint8_t* workBuffer_ = nullptr;
};

// The real float transform that analysis components embed by value. Forward
// takes N samples to the N + 2 packed values of bins 0 .. N/2 (unscaled); Inverse
// takes them back, divided by N, without reading the imaginary parts of bins 0
// and N/2. src may be dst.
class FFTHolder : public SizedFFT<FFTState_Float> {
 public:
  using SizedFFT::SizedFFT;

  void Forward(const float* src, float* dst) { FFTForward_Float(src, dst, SetUp(), WorkBuffer()); }
  void Inverse(const float* src, float* dst) { FFTInverse_Float(src, dst, SetUp(), WorkBuffer()); }
};

// The same on 16-bit integers: results multiplied by 2^(-scale), rounded to the
// nearest integer (ties to even) and saturated.
class FFTHolderShort : public SizedFFT<FFTState_Short> {
 public:
  using SizedFFT::SizedFFT;

  void Forward(const std::int16_t* src, std::int16_t* dst, int scale) {
    FFTForward_Short(src, dst, SetUp(), WorkBuffer(), scale);
  }
  void Inverse(const std::int16_t* src, std::int16_t* dst, int scale) {
    FFTInverse_Short(src, dst, SetUp(), WorkBuffer(), scale);
  }
};

}  // namespace IPP
