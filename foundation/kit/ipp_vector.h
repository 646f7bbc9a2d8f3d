#pragma once

#include <climits>
#include <cstddef>
#include <new>
#include <vector>

#include "foundation/kit/aligned_memory.h"

// Standard allocator over the kit's aligned blocks, so that every sample buffer
// starts on the kit's alignment. The kit counts in int, so a request whose byte
// count does not fit an int is refused with std::bad_alloc, as is any failure.
template <class T>
class IppAllocator {
  static_assert(alignof(T) <= IPP::kBlockAlignment, "the kit's blocks cannot align this type");

 public:
  using value_type = T;

  IppAllocator() noexcept = default;
  template <class U>
  IppAllocator(const IppAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) {
    if (count == 0) return nullptr;
    if (count > static_cast<std::size_t>(INT_MAX) / sizeof(T)) throw std::bad_alloc();
    void* block = IPP::Malloc_Byte(static_cast<int>(count * sizeof(T)));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t /*count*/) noexcept { IPP::Free_Byte(block); }

  template <class U>
  bool operator==(const IppAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// A standard vector whose storage is one aligned kit block. Nested vectors
// (IppVector<IppVector<float>>) hold one aligned block per channel.
template <class T>
using IppVector = std::vector<T, IppAllocator<T>>;
