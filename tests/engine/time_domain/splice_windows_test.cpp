#include "engine/time_domain/splice_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/math/window_functions.h"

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

}  // namespace
}  // namespace vmOskel_v1_2
