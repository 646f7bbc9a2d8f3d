#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "foundation/kit/ipp_vector.h"

// An array of `count` elements starting `offset` elements past an aligned
// block, with guard elements on both sides that must survive every operation.
template <class T>
class GuardedArray {
 public:
  static constexpr std::size_t kGuard = 24;

  GuardedArray(std::size_t count, std::size_t offset)
      : count_(count), offset_(offset), storage_(count + offset + 2 * kGuard) {
    for (T& value : storage_)
      value = Sentinel();
  }

  T* data() { return storage_.data() + kGuard + offset_; }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return data()[i]; }
  int count() const { return static_cast<int>(count_); }

  // True when every element outside [data(), data() + size()) is still the sentinel.
  bool GuardsIntact() const {
    const T sentinel = Sentinel();
    for (std::size_t i = 0; i < storage_.size(); ++i) {
      const bool inside = i >= kGuard + offset_ && i < kGuard + offset_ + count_;
      if (!inside && storage_[i] != sentinel) return false;
    }
    return true;
  }

  static T Sentinel() { return T(-12345.0f); }

 private:
  std::size_t count_;
  std::size_t offset_;
  IppVector<T> storage_;
};

// Uniform values in [low, high], the same sequence for the same seed.
template <class T>
void FillUniform(T* values, std::size_t count, double low, double high, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> distribution(low, high);
  for (std::size_t i = 0; i < count; ++i)
    values[i] = static_cast<T>(distribution(generator));
}
