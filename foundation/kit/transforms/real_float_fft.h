#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/kit/transforms/plain_fft.h"
#include "foundation/kit/transforms/real_fft_plan.h"

namespace IPP::detail {

// The real float transform of 2^order points: the vector kernels of the
// processor's best instruction set where they have a plan, the plain transform
// elsewhere. Orders up to kMaxStackOrder work in stack scratch and need no work
// buffer. Read-only once made.
class RealFloatFft {
 public:
  explicit RealFloatFft(int order);

  // Bytes of aligned scratch a transform needs (0: none).
  std::size_t ScratchBytes() const;

  void Forward(const float* src, float* dst, std::uint8_t* buffer) const;
  void Inverse(const float* src, float* dst, std::uint8_t* buffer) const;

 private:
  static constexpr int kMaxStackOrder = 4;
  static constexpr std::size_t kStackFloats = std::size_t{2} << kMaxStackOrder;

  int order_;
  std::unique_ptr<RealFftPlan> plan_;
  RealFftKernel forward_ = nullptr;
  RealFftKernel inverse_ = nullptr;
  std::optional<RealFftPlain<float>> plain_;
};

}  // namespace IPP::detail
