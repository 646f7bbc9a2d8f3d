// The micro-transience kernels on every instruction set, against the scalar
// formula.
#include "vocoder/micro_transience_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

class MicroTransienceKernels : public EveryTarget {};

INSTANTIATE_TEST_SUITE_P(AllTargets, MicroTransienceKernels,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// Every count from 0 to past two of the widest vectors, so that whole vectors
// and the remainder are both covered, on powers of every size, 0 and the
// largest float included: the bits equal those of two std::sqrt calls.
TEST_P(MicroTransienceKernels, FourthRootsEqualTwoSquareRoots) {
  std::vector<float> power(40);
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < power.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    power[i] = std::ldexp(static_cast<float>(state >> 8), static_cast<int>(i % 60) - 70);
  }
  power[3] = 0.0f;
  power[17] = std::numeric_limits<float>::max();
  power[21] = std::numeric_limits<float>::denorm_min();
  for (std::size_t count = 0; count <= power.size(); ++count) {
    std::vector<float> roots(count + 1, -1.0f);
    micro_transience::FourthRoots(count, power.data(), roots.data());
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_EQ(roots[i], std::sqrt(std::sqrt(power[i]))) << "count " << count << " at " << i;
    EXPECT_EQ(roots[count], -1.0f) << "wrote past " << count;
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
