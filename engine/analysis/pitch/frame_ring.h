#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

#include "engine/analysis/pitch/frame_source.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {

// The most recent input of a stream, up to `span` samples, kept in rings so
// that dropping the oldest samples moves nothing. Only the first two channels
// are kept: they are all the pitch detector reads. Positions count from the
// oldest sample held.
class FrameRing {
 public:
  // Empties the ring and then holds `silence` zeros (silence <= span); allocates.
  void Setup(unsigned channels, unsigned span, unsigned silence) {
    assert(span >= 1 && silence <= span);
    kept_ = std::min(channels, 2u);
    span_ = span;
    for (unsigned ch = 0; ch < kept_; ++ch) {
      rings_[ch].assign(span, 0.0f);
      pointers_[ch] = rings_[ch].data();
    }
    oldest_ = 0;
    filled_ = silence;
  }

  unsigned Span() const { return span_; }
  unsigned Room() const { return span_ - filled_; }

  // Appends n <= Room() samples of each channel from in[ch] + offset.
  void Append(const float* const* in, unsigned n, unsigned offset) {
    assert(n <= Room());
    const unsigned end = (oldest_ + filled_) % span_;
    const unsigned first = std::min(n, span_ - end);
    for (unsigned ch = 0; ch < kept_; ++ch) {
      const float* src = in[ch] + offset;
      IPP::Copy_Float(static_cast<int>(first), src, rings_[ch].data() + end);
      IPP::Copy_Float(static_cast<int>(n - first), src + first, rings_[ch].data());
    }
    filled_ += n;
  }

  // Drops the oldest n <= held samples.
  void Pop(unsigned n) {
    assert(n <= filled_);
    oldest_ = (oldest_ + n) % span_;
    filled_ -= n;
  }

  // The held samples as a ring source, and the ring index of the sample
  // `position` after the oldest.
  FrameSource Source() const { return {pointers_.data(), kept_, span_, true}; }
  int RingIndex(unsigned position) const { return static_cast<int>((oldest_ + position) % span_); }

 private:
  std::array<std::vector<float>, 2> rings_;
  std::array<const float*, 2> pointers_{};
  unsigned kept_ = 0;
  unsigned span_ = 0;
  unsigned oldest_ = 0;  // ring index of the oldest sample held
  unsigned filled_ = 0;  // samples held
};

}  // namespace vmOskel_v1_2
