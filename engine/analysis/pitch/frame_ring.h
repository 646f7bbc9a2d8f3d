#pragma once

#include <algorithm>
#include <cassert>
#include <vector>

#include "engine/analysis/pitch/frame_source.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {

// The most recent input of a stream, up to `span` samples, kept in a ring so
// that dropping the oldest samples moves nothing. It holds what the pitch
// detector analyses, the sum of the first two channels (the only one for mono
// input), formed once as the samples arrive. Positions count from the oldest
// sample held.
class FrameRing {
 public:
  // Empties the ring and then holds `silence` zeros (silence <= span); allocates.
  void Setup(unsigned channels, unsigned span, unsigned silence) {
    assert(span >= 1 && silence <= span);
    mixed_ = std::min(channels, 2u);
    span_ = span;
    ring_.assign(span, 0.0f);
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
    AppendRun(in, offset, first, end);
    AppendRun(in, offset + first, n - first, 0);
    filled_ += n;
  }

  // Drops the oldest n <= held samples.
  void Pop(unsigned n) {
    assert(n <= filled_);
    oldest_ = (oldest_ + n) % span_;
    filled_ -= n;
  }

  // The held samples as a ring source (no channels for input without any),
  // and the ring index of the sample `position` after the oldest.
  // The source stays valid until the ring is changed, copied or moved.
  FrameSource Source() {
    channel_ = ring_.data();
    return {&channel_, mixed_ > 0 ? 1u : 0u, span_, true};
  }
  int RingIndex(unsigned position) const { return static_cast<int>((oldest_ + position) % span_); }

 private:
  void AppendRun(const float* const* in, unsigned offset, unsigned count, unsigned at) {
    const int n = static_cast<int>(count);
    if (mixed_ >= 1) IPP::Copy_Float(n, in[0] + offset, ring_.data() + at);
    if (mixed_ >= 2) IPP::AddInPlace_Float(n, in[1] + offset, ring_.data() + at);
  }

  std::vector<float> ring_;
  const float* channel_ = nullptr;  // ring_ as the source's one channel, set by Source()
  unsigned mixed_ = 0;              // channels summed: 0, 1 or 2
  unsigned span_ = 0;
  unsigned oldest_ = 0;  // ring index of the oldest sample held
  unsigned filled_ = 0;  // samples held
};

}  // namespace vmOskel_v1_2
