#include "foundation/platform/denormal_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

namespace Util {
namespace {

// The register's rounding control (bits 13 and 14): 3 rounds toward zero.
constexpr unsigned kRoundTowardZero = 0x6000u;
// The control bits other than the two flushing ones: exception masks (7 to
// 12) and rounding. Bits 0 to 5 record exceptions raised, not a mode.
constexpr unsigned kOtherControls = 0x7F80u;

// Restores the test thread's register whatever a test leaves behind.
class DenormalGuardTest : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    original_ = _mm_getcsr();
    _mm_setcsr(GetParam());
  }
  void TearDown() override { _mm_setcsr(original_); }

 private:
  unsigned original_ = 0;
};

// A subnormal value the compiler cannot fold away.
float Subnormal() {
  volatile float smallest = std::numeric_limits<float>::min();
  return smallest / 4.0f;
}

bool FlushesBothWays() {
  volatile float tiny = Subnormal();
  volatile float normal = std::numeric_limits<float>::min();
  const float product = normal * 0.25f;  // a subnormal result
  const float sum = tiny + 0.0f;         // a subnormal operand
  return product == 0.0f && sum == 0.0f;
}

TEST_P(DenormalGuardTest, FlushesInsideAndRestoresTheExactRegister) {
  const unsigned before = _mm_getcsr();
  {
    const DenormalGuard guard;
    EXPECT_TRUE(FlushesBothWays());
    // The host's rounding and exception masks stay in force inside.
    EXPECT_EQ(_mm_getcsr() & kOtherControls, before & kOtherControls);
  }
  EXPECT_EQ(_mm_getcsr(), before);
}

TEST_P(DenormalGuardTest, RestoresWhenAnExceptionLeavesTheScope) {
  const unsigned before = _mm_getcsr();
  EXPECT_THROW(
      {
        const DenormalGuard guard;
        throw std::runtime_error("thrown while guarded");
      },
      std::runtime_error);
  EXPECT_EQ(_mm_getcsr(), before);
}

TEST_P(DenormalGuardTest, NestedGuardsUnwindToTheHostsMode) {
  const unsigned before = _mm_getcsr();
  {
    const DenormalGuard outer;
    const unsigned inside = _mm_getcsr();
    {
      const DenormalGuard inner;
      EXPECT_TRUE(FlushesBothWays());
    }
    EXPECT_EQ(_mm_getcsr(), inside);
    EXPECT_TRUE(FlushesBothWays());
  }
  EXPECT_EQ(_mm_getcsr(), before);
}

// The host's mode: the default (all exceptions masked, nothing flushed), one
// flushing bit each, both, and a different rounding mode.
INSTANTIATE_TEST_SUITE_P(HostModes, DenormalGuardTest,
                         ::testing::Values(0x1F80u, 0x1F80u | kFlushToZeroBit,
                                           0x1F80u | kDenormalsAreZeroBit,
                                           0x1F80u | kFlushToZeroBit | kDenormalsAreZeroBit,
                                           0x1F80u | kRoundTowardZero));

TEST(DenormalGuardSelfCheck, SubnormalsSurviveWithoutTheGuard) {
  const unsigned original = _mm_getcsr();
  _mm_setcsr(0x1F80u);
  const bool flushed = FlushesBothWays();
  _mm_setcsr(original);
  EXPECT_FALSE(flushed);
}

}  // namespace
}  // namespace Util
#endif
