#include "foundation/kit/transforms/real_float_fft.h"

#include <array>

#include "foundation/kit/transforms/work_space.h"

namespace IPP::detail {

RealFloatFft::RealFloatFft(int order) : order_(order) {
  if (order > kMaxStackOrder) {
    const RealFftKernels kernels = ChooseRealFftKernels();
    plan_ = MakeRealFftPlan(order, kernels.maxLanes);
    if (plan_) {
      forward_ = kernels.select(*plan_, true);
      inverse_ = kernels.select(*plan_, false);
    }
  }
  if (!plan_) plain_.emplace(order);
}

std::size_t RealFloatFft::ScratchBytes() const {
  if (order_ <= kMaxStackOrder) return 0;
  const std::size_t floats = plan_ ? plan_->ScratchFloats() : plain_->ScratchElements();
  return floats * sizeof(float);
}

void RealFloatFft::Forward(const float* src, float* dst, std::uint8_t* buffer) const {
  if (order_ <= kMaxStackOrder) {
    std::array<float, kStackFloats> scratch;
    plain_->Forward(src, dst, scratch.data());
  } else if (plan_ && buffer != nullptr) {
    forward_(*plan_, src, dst, WorkSpace::Aligned<float>(buffer));
  } else {
    const WorkSpace work(buffer, ScratchBytes());
    if (plan_) {
      forward_(*plan_, src, dst, work.As<float>());
    } else {
      plain_->Forward(src, dst, work.As<float>());
    }
  }
}

void RealFloatFft::Inverse(const float* src, float* dst, std::uint8_t* buffer) const {
  if (order_ <= kMaxStackOrder) {
    std::array<float, kStackFloats> scratch;
    plain_->Inverse(src, dst, scratch.data());
  } else if (plan_ && buffer != nullptr) {
    inverse_(*plan_, src, dst, WorkSpace::Aligned<float>(buffer));
  } else {
    const WorkSpace work(buffer, ScratchBytes());
    if (plan_) {
      inverse_(*plan_, src, dst, work.As<float>());
    } else {
      plain_->Inverse(src, dst, work.As<float>());
    }
  }
}

}  // namespace IPP::detail
