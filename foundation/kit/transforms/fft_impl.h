#pragma once

#include <cassert>
#include <cstdint>
#include <new>

#include "foundation/kit/aligned_memory.h"
#include "foundation/kit/transforms/fft_kind.h"

namespace IPP {

// A base that forbids copies.
class noncopyable {  // NOLINT(readability-identifier-naming): the kit's name
 protected:
  noncopyable() = default;
  ~noncopyable() = default;

 public:
  noncopyable(const noncopyable&) = delete;
  noncopyable& operator=(const noncopyable&) = delete;
};

// A real transform of 2^order points with its own work buffer, held through
// shared pointers: FFTImpl<FFTState_Float, float> and FFTImpl<FFTState_Double,
// double>. Forward gives the N + 2 packed values, unscaled; Inverse divides by N.
// One thread at a time transforms with one object.
template <class State, typename T>
class FFTImpl : noncopyable {
 public:
  // With size 0 the order is taken as given; otherwise it is the smallest k >= 0
  // with 2^k >= size. An order the kit refuses leaves no set-up;
  // allocation failure throws std::bad_alloc.
  FFTImpl(int order, int size) : order_(size == 0 ? order : OrderFor(size)) {
    RealFFTKind<State>::InitAlloc(&setUp_, order_);
    if (setUp_ == nullptr) return;
    int bytes = 0;
    RealFFTKind<State>::GetBufSize(setUp_, &bytes);
    workBuffer_ = Malloc_Byte(bytes);
    if (workBuffer_ == nullptr && bytes > 0) {
      // Without its buffer the transform would allocate on every call.
      RealFFTKind<State>::Free(setUp_);
      throw std::bad_alloc();
    }
  }
  virtual ~FFTImpl() {
    if (setUp_ != nullptr) RealFFTKind<State>::Free(setUp_);
    Free_Byte(workBuffer_);
  }

  int Order() const { return order_; }
  bool IsValid() const { return setUp_ != nullptr; }

  void Forward(const T* src, T* dst) {
    assert(setUp_ != nullptr);
    RealFFTKind<State>::Forward(src, dst, setUp_, workBuffer_);
  }
  void Inverse(const T* src, T* dst) {
    assert(setUp_ != nullptr);
    RealFFTKind<State>::Inverse(src, dst, setUp_, workBuffer_);
  }

 private:
  static int OrderFor(int size) {
    int order = 0;
    while ((1LL << order) < size)
      ++order;
    return order;
  }

  int order_;
  State* setUp_ = nullptr;
  std::uint8_t* workBuffer_ = nullptr;
};

}  // namespace IPP
