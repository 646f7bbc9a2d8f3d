#pragma once

#include <algorithm>
#include <cassert>
#include <vector>

namespace vmOskel_v1_2 {

// The median of the last few pitch estimates (Hz), a steadier guess than any
// one of them. The history is a ring, so adding a value moves nothing; the
// median is the element at size / 2 of the sorted history.
class MedianHistory {
 public:
  // size copies of value; allocates.
  void Reset(unsigned size, float value) {
    assert(size >= 1);
    values_.assign(size, value);
    scratch_.resize(size);
    oldest_ = 0;
  }

  // Replaces the oldest value with `value` and returns the new median.
  float Push(float value) {
    values_[oldest_] = value;
    oldest_ = (oldest_ + 1) % values_.size();
    std::copy(values_.begin(), values_.end(), scratch_.begin());
    const auto middle = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    return *middle;
  }

  std::size_t Size() const { return values_.size(); }

 private:
  std::vector<float> values_;
  std::vector<float> scratch_;
  std::size_t oldest_ = 0;
};

}  // namespace vmOskel_v1_2
