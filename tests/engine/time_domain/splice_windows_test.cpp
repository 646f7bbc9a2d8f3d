/*
 * Pins the crossfade windows and the kernel that applies them to reference results computed in the
 * tests. One test rebuilds each window with DSP::HannPowerWindow, the other runs seeded
 * pseudo-random signals from Values through splice_kernels::Crossfade. Both compare for exact
 * equality, so even a change in rounding fails them.
 */
#include "engine/time_domain/splice_windows.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <vector>

#include "engine/time_domain/splice_kernels.h"
#include "foundation/math/window_functions.h"
#include "tests/support/every_target.h"

namespace vmOskel_v1_2 {
namespace {

// Every window, of every length and shape, is the unnormalised Hann window
// raised to its shape's power, point for point.
TEST(SpliceWindows, AreHannWindowsRaisedToTheirShapesPower) {
  struct Case {
    unsigned crossfade;
    bool fine;
  };
  for (const Case c : {Case{4408, false}, Case{4408, true}, Case{800, false}, Case{8, true}}) {
    SpliceWindows windows;
    windows.Init(c.crossfade, c.fine);
    EXPECT_EQ(windows.Length(SpliceWindows::kLengthCount - 1), c.crossfade);
    for (unsigned k = 0; k < SpliceWindows::kLengthCount; ++k) {
      const unsigned n = windows.Length(k);
      for (unsigned shape = 0; shape <= SpliceWindows::kPlainShape; ++shape) {
        // Shapes below kPlainShape take the middle of an eighth-wide step above 0.5: shape 0 gives
        // 0.5625, shape 1 gives 0.6875. kPlainShape itself is the plain Hann window, power 1.
        const float power = shape == SpliceWindows::kPlainShape
                                ? 1.0f
                                : 0.5f + (static_cast<float>(shape) + 0.5f) / 8.0f;
        std::vector<float> wanted(n);
        DSP::HannPowerWindow(wanted.data(), static_cast<int>(n), DSP::kWindowNormNone, power);
        const float* window = windows.Window(shape, k);
        ASSERT_EQ(std::vector<float>(window, window + n), wanted)
            << "crossfade " << c.crossfade << ", length " << n << ", shape " << shape;
      }
    }
  }
}

std::vector<float> Values(std::size_t count, std::uint32_t seed) {
  std::vector<float> v(count);
  for (auto& x : v) {
    // The unsigned product wraps modulo 2^32, so a seed gives the same sequence on every platform.
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 maps them to [-1,
    // 1).
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

// The crossfade on every instruction set and every remainder of a vector,
// against the formula in double.
TEST(SpliceWindows, CrossfadeMatchesThePlainFormula) {
  OnEveryInstructionSet([] {
    for (const std::size_t count : {1u, 3u, 7u, 8u, 17u, 441u}) {
      const std::vector<float> incoming = Values(count, 1), fadeIn = Values(count, 2),
                               fadeOut = Values(count, 3), before = Values(count, 4);
      // Crossfade mixes into its last argument, so `before` keeps the old samples for the formula.
      std::vector<float> mixed = before;
      splice_kernels::Crossfade(count, incoming.data(), fadeIn.data(), fadeOut.data(),
                                mixed.data());
      for (std::size_t k = 0; k < count; ++k) {
        // A product of two floats is exact in double, leaving only the sum and the narrowing to
        // round.
        const auto wanted = static_cast<float>(static_cast<double>(incoming[k]) * fadeIn[k] +
                                               static_cast<double>(before[k]) * fadeOut[k]);
        ASSERT_EQ(mixed[k], wanted) << count << " frames, frame " << k;
      }
    }
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
