#pragma once

#include <cassert>
#include <new>

#include "dsp/design/providers.h"
#include "foundation/kit/ipp_vector.h"

namespace DSP {

// An array of `count` values of T for the length of one call: taken from the
// memory provider when there is one (and given back to it on destruction),
// otherwise from the kit's aligned allocator. The values start undefined.
template <class T>
class ScratchArray {
 public:
  ScratchArray(MemoryProvider* provider, int count) : provider_(provider) {
    assert(count >= 0);
    if (count == 0) return;
    if (provider_ != nullptr) {
      bytes_ = static_cast<unsigned>(count) * sizeof(T);
      data_ = static_cast<T*>(provider_->Allocate(bytes_));
      if (data_ == nullptr) throw std::bad_alloc();
    } else {
      own_.resize(static_cast<std::size_t>(count));
      data_ = own_.data();
    }
  }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() {
    if (provider_ != nullptr && data_ != nullptr) provider_->Free(data_, bytes_);
  }

  T* data() const { return data_; }

 private:
  MemoryProvider* provider_;
  T* data_ = nullptr;
  unsigned bytes_ = 0;
  IppVector<T> own_;
};

}  // namespace DSP
